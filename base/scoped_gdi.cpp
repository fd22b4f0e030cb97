/*
 * Creates 32-bit bitmaps whose pixels can be accessed directly: one function fills the header, the
 * next creates the section, and the constructor selects it into a memory DC.
 */
#include "base/scoped_gdi.h"

namespace ppx {
namespace base {

BITMAPINFO Dib32Info(int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

HBITMAP CreateDib32(HDC reference, int width, int height, void** bits) {
  if (bits != nullptr) *bits = nullptr;
  if (width <= 0 || height <= 0) return nullptr;
  // Negated for top-down rows: with width 64, pixel (3, 2) starts at byte (2 * 64 + 3) * 4 = 524.
  const BITMAPINFO info = Dib32Info(width, -height);
  void* pixels = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(reference, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (bitmap != nullptr && bits != nullptr) *bits = pixels;
  return bitmap;
}

ScopedDibDC::ScopedDibDC(HDC reference, int width, int height) {
  void* pixels = nullptr;
  bitmap_.Reset(CreateDib32(reference, width, height, &pixels));
  if (!bitmap_) return;
  dc_.Reset(::CreateCompatibleDC(reference));
  if (!dc_) return;
  selection_.dc = dc_.Get();
  selection_.old = ::SelectObject(dc_.Get(), bitmap_.Get());
  // Set last, so ok() stays false after either early return.
  pixels_ = static_cast<BYTE*>(pixels);
}

}  // namespace base
}  // namespace ppx
