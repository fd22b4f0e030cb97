/*
 * Builds the DC, bitmap and selection as one unit, so that a surface is either complete or empty.
 */
#include "ui/core/MemorySurface.h"

#include "ui/core/DrawEngine.h"

namespace Dovra {

bool CMemorySurface::Create(HDC reference, int width, int height) {
  Reset();
  if (width <= 0 || height <= 0) return false;
  dc_.Reset(::CreateCompatibleDC(reference));
  BYTE* bits = nullptr;
  bitmap_.Reset(CDrawEngine::CreateARGB32Bitmap(reference, width, height, &bits));
  if (!dc_.IsValid() || !bitmap_.IsValid() || bits == nullptr) {
    // Read before Reset, whose GDI calls could overwrite the error code.
    const DWORD error = ::GetLastError();
    Reset();
    ::SetLastError(error);
    return false;
  }
  selection_.emplace(dc_.Get(), bitmap_.Get());
  bits_ = bits;
  size_ = SIZE{width, height};
  return true;
}

void CMemorySurface::Reset() {
  // GDI will not delete a bitmap that is still selected into a DC.
  selection_.reset();
  dc_.Reset();
  bitmap_.Reset();
  bits_ = nullptr;
  size_ = SIZE{0, 0};
}

}  // namespace Dovra
