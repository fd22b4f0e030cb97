/*
 * Blends bitmaps and paints gradients with ordinary GDI calls. The blend stretches the source into
 * one memory bitmap, copies the destination into another, computes the result there pixel by pixel
 * and writes it back in a single blit. The gradient is laid down as solid bands, starting at the
 * bottom or right edge. The two functions share no state.
 */
#include "ui/core/DrawFallbacks.h"

#include <memory>

#include "base/scoped_gdi.h"

namespace Dovra {

bool AlphaBlendFallback(HDC dst, int dx, int dy, int dw, int dh, HDC src, int sx, int sy, int sw, int sh,
                        BYTE constantAlpha) {
  if (dw <= 0 || dh <= 0) return true;
  ppx::base::ScopedDibDC source(dst, dw, dh);
  ppx::base::ScopedDibDC target(dst, dw, dh);
  if (!source.ok() || !target.ok()) return false;
  // This mode drops or repeats whole pixels instead of averaging them, so colour and alpha of a
  // pixel stay together.
  SetStretchBltMode(source.dc(), COLORONCOLOR);
  StretchBlt(source.dc(), 0, 0, dw, dh, src, sx, sy, sw, sh, SRCCOPY);
  BitBlt(target.dc(), 0, 0, dw, dh, dst, dx, dy, SRCCOPY);

  const double scale = constantAlpha / 255.0;
  const BYTE* in = source.pixels();
  BYTE* out = target.pixels();
  const size_t count = static_cast<size_t>(dw) * static_cast<size_t>(dh);
  for (size_t i = 0; i < count; ++i, in += 4, out += 4) {
    double coverage = in[3] * scale / 255.0;
    if (coverage < 0) coverage = 0;
    // The source is premultiplied: its channels already carry its own alpha,
    // so only the constant alpha scales them (as AlphaBlend does).
    for (int c = 0; c < 4; ++c) {
      // With source 100, alpha 128, constant alpha 128 and destination 200, scale is 0.502 and
      // coverage 0.252, so the sum is 50.2 + 149.6, stored as 199. The alpha byte runs through the
      // same formula.
      double value = in[c] * scale + out[c] * (1.0 - coverage);
      out[c] = static_cast<BYTE>(value > 255.0 ? 255.0 : value);
    }
  }
  BitBlt(dst, dx, dy, dw, dh, target.dc(), 0, 0, SRCCOPY);
  return true;
}

void FillGradientBands(HDC dc, const RECT& rc, DWORD first, DWORD second, bool vertical, int steps) {
  int shift = 6;
  if (steps < 4) {
    shift = 1;
  } else if (steps < 8) {
    shift = 2;
  } else if (steps < 16) {
    shift = 3;
  } else if (steps < 32) {
    shift = 4;
  } else if (steps < 64) {
    shift = 5;
  }
  const int bands = 1 << shift;
  const int extent = vertical ? rc.bottom - rc.top : rc.right - rc.left;
  const int end = vertical ? rc.bottom : rc.right;
  if (extent <= 0) return;
  for (int i = 0; i < bands; ++i) {
    auto mix = [&](int bit) -> BYTE {
      int a = (first >> bit) & 0xFF;
      int b = (second >> bit) & 0xFF;
      // Band 0 is purely the second colour; the last one still holds 1/bands of it.
      return static_cast<BYTE>((b * (bands - i) + a * i) / bands);
    };
    // Neighbouring bands compute their common edge from the same product, so no gap opens. With 8
    // bands over 0 to 100, the first two are 88-100 and 75-88. When there are more bands than
    // pixels, some come out empty and are skipped.
    const int from = end - (((i + 1) * extent) >> shift);
    const int to = end - ((i * extent) >> shift);
    if (from >= to) continue;
    RECT band = rc;
    if (vertical) {
      band.top = from;
      band.bottom = to;
    } else {
      band.left = from;
      band.right = to;
    }
    const ppx::base::ScopedBrush brush(CreateSolidBrush(RGB(mix(16), mix(8), mix(0))));
    FillRect(dc, &band, brush.Get());
  }
}

}  // namespace Dovra
