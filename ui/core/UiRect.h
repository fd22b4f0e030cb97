// Rectangle and size value types of the framework. CUiRect is a Win32 RECT
// (the same four edges and nothing else) and CUiSize a SIZE, so both pass
// wherever the Win32 types are expected.
#pragma once

#include <windows.h>

namespace Dovra {

class CUiRect : public RECT {
 public:
  CUiRect() : RECT{0, 0, 0, 0} {}
  CUiRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
  CUiRect(const RECT& rc) : RECT(rc) {}  // NOLINT: converts implicitly by design.

  // No clamping: an inverted rectangle gives a negative extent.
  int GetWidth() const { return right - left; }
  int GetHeight() const { return bottom - top; }

  void Offset(int dx, int dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
  // Moves left and top to 0, keeping width and height.
  void MoveToOrigin() { Offset(-left, -top); }
  // Moves left and right inwards by dx, top and bottom by dy (negative
  // values inflate).
  void Deflate(int dx, int dy) {
    left += dx;
    right -= dx;
    top += dy;
    bottom -= dy;
  }
  // The smaller left and top, the larger right and bottom. An empty operand
  // still widens the result: there is no empty-rectangle test.
  void Union(const RECT& other) {
    if (other.left < left) left = other.left;
    if (other.top < top) top = other.top;
    if (other.right > right) right = other.right;
    if (other.bottom > bottom) bottom = other.bottom;
  }

  bool operator==(const RECT& other) const {
    return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
  }
  bool operator!=(const RECT& other) const { return !(*this == other); }
};

class CUiSize : public SIZE {
 public:
  CUiSize() : SIZE{0, 0} {}
  CUiSize(LONG x, LONG y) : SIZE{x, y} {}
  CUiSize(const SIZE& size) : SIZE(size) {}  // NOLINT: converts implicitly by design.

  bool operator==(const SIZE& other) const { return cx == other.cx && cy == other.cy; }
  bool operator!=(const SIZE& other) const { return !(*this == other); }
};

}  // namespace Dovra
