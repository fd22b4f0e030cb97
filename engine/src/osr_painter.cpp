/*
 * Paints a display list into a bitmap kept between calls and finds what changed by comparing it
 * with a copy of the last picture. Paint sizes the bitmap, draws, fixes the alpha bytes, works out
 * one dirty rectangle and then stores the copy for the next call. A new size replaces the bitmap,
 * so a pointer taken from pixels() before is no longer valid.
 */
#include "engine/src/osr_painter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/page/painter.h"
#include "engine/src/view_size.h"
#include "include/base/cef_logging.h"

namespace engine {

void OsrPainter::Release() {
  selection_.reset();
  dc_.reset();
  bitmap_.reset();
  pixels_ = nullptr;
  width_ = height_ = 0;
}

bool OsrPainter::Resize(int width, int height) {
  if (width == width_ && height == height_ && bitmap_) return true;
  Release();
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  dc_.reset(CreateCompatibleDC(nullptr));
  if (!bitmap_ || !dc_ || bits == nullptr) {
    LOG(ERROR) << "Off-screen picture of " << width << "x" << height << " cannot be made: " << GetLastError();
    // Sets the size back to 0, so the next Paint tries again.
    Release();
    return false;
  }
  selection_.select(dc_.get(), bitmap_.get());
  pixels_ = static_cast<uint32_t*>(bits);
  width_ = width;
  height_ = height;
  // Pictures of different shape can have equal pixel counts: 200x100 and 100x200 both have 20000.
  previous_.clear();
  return true;
}

bool OsrPainter::Paint(const page::DisplayList& list, uint32_t background, int view_width, int view_height,
                       float scale, bool whole, std::vector<CefRect>* dirty) {
  dirty->clear();
  if (scale <= 0.0f) scale = 1.0f;
  // A larger view is painted at the bound: its top left part.
  const float bound = static_cast<float>(kMaxViewSide);
  // Bounded while still a float, so a huge product cannot overflow the int. Fractions are cut: 101
  // at scale 1.25 gives 126.
  int width = static_cast<int>(std::min(std::floor(view_width * scale), bound));
  int height = static_cast<int>(std::min(std::floor(view_height * scale), bound));
  if (width <= 0 || height <= 0) return false;
  // Must be worked out before Resize, which updates the members compared here.
  bool resized = width != width_ || height != height_ || !bitmap_;
  if (!Resize(width, height)) return false;

  // In device pixels, so the fill has to come before the scaling transform is set.
  RECT all = {0, 0, width, height};
  {
    page::ScopedBrush brush(
        CreateSolidBrush(RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF)));
    FillRect(dc_.get(), &all, brush.get());
  }
  int old_mode = SetGraphicsMode(dc_.get(), GM_ADVANCED);
  XFORM transform = {scale, 0.0f, 0.0f, scale, 0.0f, 0.0f};
  SetWorldTransform(dc_.get(), &transform);
  RECT clip = {0, 0, std::min(view_width, kMaxViewSide), std::min(view_height, kMaxViewSide)};
  page::PaintDisplayList(dc_.get(), list, clip);
  // GDI refuses to leave GM_ADVANCED until the transform is the identity again.
  ModifyWorldTransform(dc_.get(), nullptr, MWT_IDENTITY);
  SetGraphicsMode(dc_.get(), old_mode);
  // GDI may batch its drawing; the pixels must not be read directly before it is flushed.
  GdiFlush();
  // GDI leaves the alpha byte undefined: the picture is opaque.
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i) pixels_[i] |= 0xFF000000u;

  if (whole || resized || previous_.size() != count) {
    dirty->push_back(CefRect(0, 0, width, height));
  } else {
    // Starts as an empty box that changed pixels widen; |bottom| stays -1 if there are none.
    // Changes at (3, 2) and (7, 5) give x 3, y 2, width 5, height 4.
    int top = height, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
      const uint32_t* row = pixels_ + static_cast<size_t>(y) * width;
      const uint32_t* old_row = previous_.data() + static_cast<size_t>(y) * width;
      if (std::memcmp(row, old_row, static_cast<size_t>(width) * sizeof(uint32_t)) == 0) continue;
      top = std::min(top, y);
      bottom = y;
      for (int x = 0; x < width; ++x) {
        if (row[x] != old_row[x]) {
          left = std::min(left, x);
          break;
        }
      }
      for (int x = width - 1; x >= 0; --x) {
        if (row[x] != old_row[x]) {
          right = std::max(right, x);
          break;
        }
      }
    }
    if (bottom >= 0) dirty->push_back(CefRect(left, top, right - left + 1, bottom - top + 1));
  }
  previous_.assign(pixels_, pixels_ + count);
  return true;
}

}  // namespace engine
