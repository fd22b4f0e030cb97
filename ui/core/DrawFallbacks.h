// The render engine's own versions of the msimg32 blending calls, used when
// that library's functions cannot be found. Internal to the render engine;
// declared here so that they can be exercised directly.
#pragma once

#include <windows.h>

namespace Dovra {

// Stretches the source part to the destination size and blends it over the
// destination like AlphaBlend with AC_SRC_ALPHA: the source pixels are
// premultiplied, scaled by the constant alpha and laid over the destination
// weighted by (1 - source alpha x constant alpha). False when a work bitmap
// cannot be made (the destination is then unchanged).
bool AlphaBlendFallback(HDC dst, int dx, int dy, int dw, int dh, HDC src, int sx, int sy, int sw, int sh,
                        BYTE constantAlpha);

// A gradient as 2^k solid bands (k from 1 for fewer than 4 steps up to 6 for
// 64 and more). The second colour lies at the bottom (vertical) or right;
// alpha is ignored.
void FillGradientBands(HDC dc, const RECT& rc, DWORD first, DWORD second, bool vertical, int steps);

}  // namespace Dovra
