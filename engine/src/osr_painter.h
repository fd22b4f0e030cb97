// The picture of an off-screen browser: the page's display list painted
// with GDI into a 32-bit top-down DIB section, and what changed since the
// last picture. Engine UI thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "engine/page/display_list.h"
#include "engine/page/scoped_win.h"
#include "include/internal/cef_types.h"

namespace engine {

class OsrPainter {
 public:
  OsrPainter() = default;
  OsrPainter(const OsrPainter&) = delete;
  OsrPainter& operator=(const OsrPainter&) = delete;

  // Paints |list| for a view of |view_width| x |view_height| view pixels at
  // |scale| device pixels per view pixel; the picture has at most
  // kMaxViewSide device pixels a side. |dirty| gets the changed area in
  // device pixels: the whole picture when |whole| or the size changed,
  // nothing when no pixel changed. False when the picture cannot be made.
  bool Paint(const page::DisplayList& list, uint32_t background, int view_width, int view_height, float scale,
             bool whole, std::vector<CefRect>* dirty);

  // BGRA pixels, top row first, width * 4 bytes a row.
  const void* pixels() const { return pixels_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  bool Resize(int width, int height);
  void Release();

  // In this order, so that the bitmap is unselected first, then the DC
  // goes, then the bitmap.
  page::ScopedBitmap bitmap_;
  page::ScopedMemoryDC dc_;
  page::ScopedSelectObject selection_;
  uint32_t* pixels_ = nullptr;  // owned by bitmap_
  int width_ = 0;
  int height_ = 0;
  std::vector<uint32_t> previous_;
};

}  // namespace engine
