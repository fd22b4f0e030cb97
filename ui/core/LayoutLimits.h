// Bounds of the lengths and offsets that layouts compute with. A value read
// from a layout (inset, padding, size, position, separator) that no screen
// could show is cut to kMaxLayoutValue, so that sums over many of them,
// scaled for the DPI, still fit an int; positions computed from such sums
// saturate at kMaxLayoutCoordinate instead of wrapping around.
#pragma once

#include <windows.h>

namespace Dovra {

// Design units; a thousand screens wide.
constexpr int kMaxLayoutValue = 1 << 20;
// Pixels; far beyond any value above, scaled and summed, and small enough
// that the distance between two such coordinates, plus a page, fits an int.
constexpr int kMaxLayoutCoordinate = 1 << 28;

// The value cut into -kMaxLayoutValue..kMaxLayoutValue; a cut is logged
// with what names the value ("inset", "width").
int ClampLayoutValue(int value, const wchar_t* what);
// Each edge cut the same way.
RECT ClampLayoutRect(const RECT& rect, const wchar_t* what);
// The value saturated into -kMaxLayoutCoordinate..kMaxLayoutCoordinate.
int SaturateCoordinate(long long value);

}  // namespace Dovra
