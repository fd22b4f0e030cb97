#include "ui/core/MemorySurface.h"

#include "ui/core/DrawEngine.h"

namespace Dovra {

bool CMemorySurface::Create(HDC reference, int width, int height) {
  Reset();
  if (width <= 0 || height <= 0) return false;
  dc_ = ::CreateCompatibleDC(reference);
  BYTE* bits = nullptr;
  bitmap_ = CDrawEngine::CreateARGB32Bitmap(reference, width, height, &bits);
  if (dc_ == nullptr || bitmap_ == nullptr || bits == nullptr) {
    const DWORD error = ::GetLastError();
    Reset();
    ::SetLastError(error);
    return false;
  }
  oldBitmap_ = ::SelectObject(dc_, bitmap_);
  bits_ = bits;
  size_ = SIZE{width, height};
  return true;
}

void CMemorySurface::Reset() {
  if (dc_ != nullptr) {
    if (oldBitmap_ != nullptr) ::SelectObject(dc_, oldBitmap_);
    ::DeleteDC(dc_);
  }
  if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
  dc_ = nullptr;
  bitmap_ = nullptr;
  oldBitmap_ = nullptr;
  bits_ = nullptr;
  size_ = SIZE{0, 0};
}

}  // namespace Dovra
