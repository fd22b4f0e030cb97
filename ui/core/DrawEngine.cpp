/*
 * Draws onto a GDI device context: bitmaps cut into nine pieces, plain and gradient fills, lines
 * and outlines, rectangular and rounded clips, and an HSL colour shift. Colours are passed as
 * 0xAARRGGBB, while GDI keeps red in the lowest byte, so the GDI paths swap red and blue.
 * Translucent bitmaps and gradients end in one blend helper, which calls msimg32 or a fallback. A
 * ClipRegion carries the clip state between calls: a Clip function fills it, the Use functions
 * switch between its two regions, and its destructor puts the old one back.
 */
#include "ui/core/DrawEngine.h"

#include <algorithm>

#include <gdiplus.h>
#include <math.h>

#include <mutex>

#include "base/debug_print.h"
#include "base/scoped_gdi.h"
#include "ui/core/DrawFallbacks.h"

namespace Dovra {
namespace {

typedef BOOL(WINAPI* AlphaBlendFunction)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
typedef BOOL(WINAPI* GradientFillFunction)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);

// Either pointer may be null on its own, so callers test the one they need before using it.
struct BlendFunctions {
  AlphaBlendFunction alphaBlend = nullptr;
  GradientFillFunction gradientFill = nullptr;
};

// Looked up once from the msimg32.dll that the paint manager loaded; when it
// is not loaded the engine's own fallbacks are used.
const BlendFunctions& GetBlendFunctions() {
  // The lookup runs once and its result is final, so msimg32.dll must be loaded before the first
  // blend or gradient. GetModuleHandleW adds no reference, so the module must also stay loaded
  // while these pointers are in use.
  static BlendFunctions functions;
  static std::once_flag once;
  std::call_once(once, [] {
    HMODULE module = GetModuleHandleW(L"msimg32.dll");
    if (!module) return;
    functions.alphaBlend =
        reinterpret_cast<AlphaBlendFunction>(reinterpret_cast<void*>(GetProcAddress(module, "AlphaBlend")));
    functions.gradientFill = reinterpret_cast<GradientFillFunction>(
        reinterpret_cast<void*>(GetProcAddress(module, "GradientFill")));
  });
  return functions;
}

bool Blend(HDC dst, int dx, int dy, int dw, int dh, HDC src, int sx, int sy, int sw, int sh, BYTE alpha) {
  const BlendFunctions& functions = GetBlendFunctions();
  if (functions.alphaBlend) {
    // AC_SRC_ALPHA makes the source's own alpha bytes count, which requires a 32-bit source with
    // premultiplied colours. The constant alpha is multiplied on top, with 255 leaving the source
    // as it is.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
    return functions.alphaBlend(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, blend) != FALSE;
  }
  return AlphaBlendFallback(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, alpha);
}

// GetBValue reads bits 16 to 23, which hold red in an ARGB value, hence the crossed accessors.
// 0xFF112233 gives RGB(0x11, 0x22, 0x33); the alpha byte is dropped.
COLORREF ToColorRef(DWORD argb) { return RGB(GetBValue(argb), GetGValue(argb), GetRValue(argb)); }

// Rectangles that merely share an edge do not overlap: {0,0,10,10} and {10,0,20,10} give false, as
// does an empty rectangle.
bool Overlaps(const RECT& a, const RECT& b) {
  RECT unused;
  return IntersectRect(&unused, &a, &b) != FALSE;
}

// The pieces of one BlitImage call: one memory DC holding the bitmap.
class Blitter {
 public:
  Blitter(HDC dc, HDC source, const RECT& paint, bool blend, BYTE fade)
      : dc_(dc), source_(source), paint_(paint), blend_(blend), fade_(fade) {}

  // Draws source part s into destination part d; pieces of no extent and
  // pieces outside the paint rectangle are skipped.
  void Piece(int dl, int dt, int dr, int db, int sl, int st, int sr, int sb) const {
    if (dr <= dl || db <= dt || sr <= sl || sb <= st) return;
    RECT piece = {dl, dt, dr, db};
    if (!Overlaps(piece, paint_)) return;
    const int dw = dr - dl, dh = db - dt, sw = sr - sl, sh = sb - st;
    // Blending handles scaling itself. Without it, equal sizes take the plain copy, and a stretch
    // is used just for pieces whose size changes.
    if (blend_) {
      Blend(dc_, dl, dt, dw, dh, source_, sl, st, sw, sh, fade_);
    } else if (dw == sw && dh == sh) {
      BitBlt(dc_, dl, dt, dw, dh, source_, sl, st, SRCCOPY);
    } else {
      StretchBlt(dc_, dl, dt, dw, dh, source_, sl, st, sw, sh, SRCCOPY);
    }
  }

 private:
  HDC dc_;
  HDC source_;
  RECT paint_;
  bool blend_;
  BYTE fade_;
};

// Whether the DC draws into a 32-bit DIB section.
bool IsArgbDibSection(HDC dc) {
  // GetObjectW fills a whole DIBSECTION only for a bitmap made as a DIB section; for a
  // device-dependent bitmap it returns the smaller BITMAP size. The size comparison is therefore
  // the actual test.
  HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
  DIBSECTION section = {};
  return bitmap != nullptr && GetObjectW(bitmap, sizeof(section), &section) == sizeof(section) &&
         section.dsBm.bmBitsPixel == 32;
}

}  // namespace

// Runs before the members are destroyed, so oldRegion is still a live handle here. The DC must
// still be valid at this point, so the ClipRegion has to go out of scope before its DC is
// released. A ClipRegion that was never filled does nothing.
ClipRegion::~ClipRegion() {
  if (dc && oldRegion) SelectClipRgn(dc, oldRegion.Get());
}

// With deleteRecord false the record survives with no bitmap and null bits and can be filled
// again. With true it must have been allocated with new, and the caller's pointer is dangling
// afterwards.
void CDrawEngine::FreeImage(ImageData* image, bool deleteRecord) {
  if (!image) return;
  image->bitmap.Reset();
  image->bits = nullptr;
  if (deleteRecord) delete image;
}

// The corners margins cut both source and dest into a 3 by 3 grid whose pieces are matched one to
// one. With margins of 10, a 30x30 source and a 100x40 destination, the 10x10 source middle covers
// an 80x20 area, while the four corners stay 10x10. hole leaves out the middle but still draws the
// borders.
void CDrawEngine::BlitImage(HDC dc, HBITMAP bitmap, const RECT& dest, const RECT& paint, const RECT& source,
                            const RECT& corners, bool alpha, BYTE fade, bool hole, bool xTiled, bool yTiled) {
  if (!dc || !bitmap) return;
  ppx::base::ScopedCreateDC memoryDc(CreateCompatibleDC(dc));
  if (!memoryDc) return;
  const HDC memory = memoryDc.Get();
  // Declared after the memory DC so that the bitmap is deselected before the DC is deleted.
  ppx::base::ScopedSelectObject selectBitmap(memory, bitmap);
  POINT oldOrigin;
  // HALFTONE averages source pixels when scaling, and GDI expects the brush origin to be set after
  // choosing it. The former origin is kept and put back at the end.
  SetStretchBltMode(dc, HALFTONE);
  SetBrushOrgEx(dc, 0, 0, &oldOrigin);

  // A fade below 255 needs blending even when the bitmap has no alpha of its own; an opaque bitmap
  // at 255 takes the cheaper copy.
  const Blitter blit(dc, memory, paint, alpha || fade < 255, fade);
  const int cl = corners.left, ct = corners.top, cr = corners.right, cb = corners.bottom;

  // Middle.
  if (!hole) {
    const RECT d = {dest.left + cl, dest.top + ct, dest.right - cr, dest.bottom - cb};
    const RECT s = {source.left + cl, source.top + ct, source.right - cr, source.bottom - cb};
    const int tileW = s.right - s.left, tileH = s.bottom - s.top;
    // A middle without extent in the destination or the source has nothing
    // to draw and no tile size to step by.
    if (d.right > d.left && d.bottom > d.top && tileW > 0 && tileH > 0 && Overlaps(d, paint)) {
      if (!xTiled && !yTiled) {
        blit.Piece(d.left, d.top, d.right, d.bottom, s.left, s.top, s.right, s.bottom);
      } else {
        // Only the tiles that meet the paint rectangle are visited: a wide
        // destination of narrow tiles costs nothing where it is not shown.
        // 64-bit steps, so that the last tile never overflows.
        const long long stepW = xTiled ? tileW : static_cast<long long>(d.right) - d.left;
        const long long stepH = yTiled ? tileH : static_cast<long long>(d.bottom) - d.top;
        // Start of the tile that contains the paint edge, counted from the destination edge so
        // that the pattern does not shift with the painted area. With from 0, paintFrom 25 and
        // step 10 it gives 20. The step is positive because of the extent checks above.
        auto first = [](long long from, long long paintFrom, long long step) {
          return paintFrom > from ? from + (paintFrom - from) / step * step : from;
        };
        const long long right = paint.right < d.right ? paint.right : d.right;
        const long long bottom = paint.bottom < d.bottom ? paint.bottom : d.bottom;
        for (long long y = first(d.top, paint.top, stepH); y < bottom; y += stepH) {
          // The last tile is cut, not squeezed: with a bottom of 25 and a step of 10, the tile at
          // 20 gets h 5 and takes 5 source rows. On an untiled axis the step is the whole extent,
          // so the loop runs once.
          const int h = static_cast<int>(y + stepH <= d.bottom ? stepH : d.bottom - y);
          for (long long x = first(d.left, paint.left, stepW); x < right; x += stepW) {
            const int w = static_cast<int>(x + stepW <= d.right ? stepW : d.right - x);
            // Stretched along an axis that is not tiled.
            blit.Piece(static_cast<int>(x), static_cast<int>(y), static_cast<int>(x) + w,
                       static_cast<int>(y) + h, s.left, s.top, xTiled ? s.left + w : s.right,
                       yTiled ? s.top + h : s.bottom);
          }
        }
      }
    }
  }

  // Borders: corners at their size, edges stretched along the edge.
  if (cl > 0 && ct > 0) {
    blit.Piece(dest.left, dest.top, dest.left + cl, dest.top + ct, source.left, source.top, source.left + cl,
               source.top + ct);
  }
  // Edges run between the corners, so only their length is scaled; their thickness is the margin
  // in both source and destination. An edge left without length is dropped by Piece.
  if (ct > 0) {
    blit.Piece(dest.left + cl, dest.top, dest.right - cr, dest.top + ct, source.left + cl, source.top,
               source.right - cr, source.top + ct);
  }
  if (cr > 0 && ct > 0) {
    blit.Piece(dest.right - cr, dest.top, dest.right, dest.top + ct, source.right - cr, source.top,
               source.right, source.top + ct);
  }
  if (cl > 0) {
    blit.Piece(dest.left, dest.top + ct, dest.left + cl, dest.bottom - cb, source.left, source.top + ct,
               source.left + cl, source.bottom - cb);
  }
  if (cr > 0) {
    blit.Piece(dest.right - cr, dest.top + ct, dest.right, dest.bottom - cb, source.right - cr,
               source.top + ct, source.right, source.bottom - cb);
  }
  if (cl > 0 && cb > 0) {
    blit.Piece(dest.left, dest.bottom - cb, dest.left + cl, dest.bottom, source.left, source.bottom - cb,
               source.left + cl, source.bottom);
  }
  if (cb > 0) {
    blit.Piece(dest.left + cl, dest.bottom - cb, dest.right - cr, dest.bottom, source.left + cl,
               source.bottom - cb, source.right - cr, source.bottom);
  }
  if (cr > 0 && cb > 0) {
    blit.Piece(dest.right - cr, dest.bottom - cb, dest.right, dest.bottom, source.right - cr,
               source.bottom - cb, source.right, source.bottom);
  }

  SetBrushOrgEx(dc, oldOrigin.x, oldOrigin.y, nullptr);
}

void CDrawEngine::FillColor(HDC dc, const RECT& rc, DWORD color) {
  // Such a colour is only reported, not corrected: it goes on to the GDI+ brush, which paints
  // nothing at alpha 0. The value 0 is exempt from the message.
  if (color != 0 && (color >> 24) == 0) {
    ppx::base::DebugPrintW(L"Warnning: Dovra: forecolor/bkcolor Alpha value is 0, color=0x%X.\n", color);
  }
  if ((color >> 24) == 0xFF && IsArgbDibSection(dc)) {
    // An opaque fill of a 32-bit DIB section (the off-screen and layered
    // images) is one pixel stretched over the rectangle: the same pixels as
    // a GDI+ brush, alpha byte included (a GDI brush would leave it 0 and
    // make a layered window transparent there), at a fraction of the cost.
    // The stretch mode is set so that no halftoning touches it.
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    // StretchDIBits would mirror the image for a negative extent, so an inverted rectangle must
    // stop here.
    if (width <= 0 || height <= 0) return;
    const BITMAPINFO info = ppx::base::Dib32Info(1, 1);
    // A 32-bit DIB pixel read as a DWORD is already 0xAARRGGBB, so no channel swap is needed here.
    const DWORD pixel = color;
    const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, rc.left, rc.top, width, height, 0, 0, 1, 1, &pixel, &info, DIB_RGB_COLORS, SRCCOPY);
    if (oldMode != 0) SetStretchBltMode(dc, oldMode);
    return;
  }
  // Other cases go through GDI+, which blends the colour by its alpha.
  Gdiplus::Graphics graphics(dc);
  Gdiplus::SolidBrush brush{Gdiplus::Color(color)};
  graphics.FillRectangle(&brush, static_cast<INT>(rc.left), static_cast<INT>(rc.top),
                         static_cast<INT>(rc.right - rc.left), static_cast<INT>(rc.bottom - rc.top));
}

void CDrawEngine::FillGradient(HDC dc, const RECT& rc, DWORD first, DWORD second, bool vertical, int steps) {
  // One alpha serves the whole rectangle, the mean of both ends: 0x80 and 0xFF give (128 + 255) /
  // 2 = 191. A gradient cannot fade from one alpha to another here.
  const int alpha = (static_cast<int>(first >> 24) + static_cast<int>(second >> 24)) / 2;
  if (alpha == 0) return;
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  if (width <= 0 || height <= 0) return;

  // Translucent: paint at the origin of a work bitmap, then blend it on.
  HDC target = dc;
  RECT area = rc;
  ppx::base::ScopedBitmap workBitmap;
  ppx::base::ScopedCreateDC workDc;
  BYTE* workBits = nullptr;
  if (alpha < 255) {
    workDc.Reset(CreateCompatibleDC(dc));
    workBitmap.Reset(CreateARGB32Bitmap(dc, width, height, &workBits));
    // If the work surface cannot be made, nothing is drawn.
    if (!workDc || !workBitmap) return;
  }
  const HDC work = workDc.Get();
  // Declared after the bitmap and its DC, so that it is undone first.
  ppx::base::ScopedSelectObject selectWork(work, workBitmap.Get());
  // work is null for an opaque gradient, which is then painted straight onto dc at rc. Otherwise
  // drawing moves to the work bitmap, whose origin is 0,0.
  if (work) {
    target = work;
    area = {0, 0, width, height};
  }

  const BlendFunctions& functions = GetBlendFunctions();
  if (functions.gradientFill) {
    TRIVERTEX vertices[2] = {};
    vertices[0].x = area.left;
    vertices[0].y = area.top;
    // TRIVERTEX channels are 16 bits wide with the value in the high byte, so 0x80 becomes 0x8000.
    // The accessors are crossed for the same reason as in ToColorRef.
    vertices[0].Red = static_cast<COLOR16>(GetBValue(first) << 8);
    vertices[0].Green = static_cast<COLOR16>(GetGValue(first) << 8);
    vertices[0].Blue = static_cast<COLOR16>(GetRValue(first) << 8);
    vertices[0].Alpha = 0xFF00;
    vertices[1].x = area.right;
    vertices[1].y = area.bottom;
    vertices[1].Red = static_cast<COLOR16>(GetBValue(second) << 8);
    vertices[1].Green = static_cast<COLOR16>(GetGValue(second) << 8);
    vertices[1].Blue = static_cast<COLOR16>(GetRValue(second) << 8);
    vertices[1].Alpha = 0xFF00;
    // Indices into vertices: the rectangle is spanned by its top-left and bottom-right corners.
    GRADIENT_RECT mesh = {0, 1};
    functions.gradientFill(target, vertices, 2, &mesh, 1,
                           vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
  } else {
    // steps matters to this fallback alone; GradientFill does not receive it.
    FillGradientBands(target, area, first, second, vertical, steps);
  }

  if (work) {
    // GDI leaves the alpha bytes undefined; the gradient itself is opaque
    // and only the constant alpha makes it translucent.
    for (int i = 0; i < width * height; ++i) workBits[i * 4 + 3] = 255;
    // With every alpha byte at 255 the colours count as premultiplied already, so the mean alpha
    // alone sets the translucency.
    Blend(dc, rc.left, rc.top, width, height, work, 0, 0, width, height, static_cast<BYTE>(alpha));
  }
}

// Draws from the rectangle's top-left to its bottom-right, so a horizontal line has equal top and
// bottom. LineTo leaves out the end pixel. The colour's alpha is ignored, and GDI's dashed and
// dotted styles show only at a width of 1 or less.
void CDrawEngine::DrawLine(HDC dc, const RECT& rc, int width, DWORD color, int penStyle) {
  ppx::base::ScopedPen pen(CreatePen(penStyle, (std::min)(width, kMaxLineWidth), ToColorRef(color)));
  if (!pen) return;
  ppx::base::ScopedSelectObject selectPen(dc, pen.Get());
  MoveToEx(dc, rc.left, rc.top, nullptr);
  LineTo(dc, rc.right, rc.bottom);
}

void CDrawEngine::DrawRect(HDC dc, const RECT& rc, int width, DWORD color) {
  Gdiplus::Graphics graphics(dc);
  Gdiplus::Pen pen{Gdiplus::Color(color), static_cast<Gdiplus::REAL>((std::min)(width, kMaxLineWidth))};
  // Inset keeps a thick outline inside rc; the default alignment would centre it on the edge and
  // spill outside.
  pen.SetAlignment(Gdiplus::PenAlignmentInset);
  graphics.DrawRectangle(&pen, static_cast<INT>(rc.left), static_cast<INT>(rc.top),
                         static_cast<INT>(rc.right - rc.left), static_cast<INT>(rc.bottom - rc.top));
}

// Narrows the clip to the part of rc inside the current clip box: a box of {0,0,100,100} and an rc
// of {50,50,150,150} leave {50,50,100,100}. Both regions stay owned by clip, since SelectClipRgn
// works on a copy, and clip must live as long as the narrowed clip is wanted.
void CDrawEngine::ClipRect(HDC dc, const RECT& rc, ClipRegion& clip) {
  RECT box = {0, 0, 0, 0};
  GetClipBox(dc, &box);
  clip.rect = rc;
  clip.dc = dc;
  clip.oldRegion.Reset(CreateRectRgnIndirect(&box));
  clip.newRegion.Reset(CreateRectRgnIndirect(&rc));
  if (clip.oldRegion && clip.newRegion) {
    CombineRgn(clip.newRegion.Get(), clip.newRegion.Get(), clip.oldRegion.Get(), RGN_AND);
  }
  SelectClipRgn(dc, clip.newRegion.Get());
}

// Three areas are intersected: rc, the rounded shape of item, and the clip box from before. item
// gives the shape and rc the part to show, so a partly painted item keeps its corners in place.
// width and height are those of the corner ellipse, not its radii.
void CDrawEngine::ClipRoundRect(HDC dc, const RECT& rc, const RECT& item, int width, int height,
                                ClipRegion& clip) {
  RECT box = {0, 0, 0, 0};
  GetClipBox(dc, &box);
  clip.rect = rc;
  clip.dc = dc;
  clip.oldRegion.Reset(CreateRectRgnIndirect(&box));
  clip.newRegion.Reset(CreateRectRgnIndirect(&rc));
  // CreateRoundRectRgn leaves out the right and bottom edges, so one is added to cover the item's
  // last column and row.
  const ppx::base::ScopedRegion round(
      CreateRoundRectRgn(item.left, item.top, item.right + 1, item.bottom + 1, width, height));
  const HRGN scope = clip.newRegion.Get();
  if (scope && round) CombineRgn(scope, scope, round.Get(), RGN_AND);
  if (scope && clip.oldRegion) CombineRgn(scope, scope, clip.oldRegion.Get(), RGN_AND);
  SelectClipRgn(dc, scope);
}

// Lifts the narrowed clip for a while without giving up either region; UseNewClip brings it back.
// clip must have been filled by ClipRect or ClipRoundRect first.
void CDrawEngine::UseOldClip(HDC dc, ClipRegion& clip) { SelectClipRgn(dc, clip.oldRegion.Get()); }

void CDrawEngine::UseNewClip(HDC dc, ClipRegion& clip) { SelectClipRgn(dc, clip.newRegion.Get()); }

// The caller owns the bitmap. The pixel memory belongs to it, so *bits is valid only until the
// bitmap is deleted, and it points at the bottom row. On failure the result is null.
HBITMAP CDrawEngine::CreateARGB32Bitmap(HDC dc, int width, int height, BYTE** bits) {
  BITMAPINFO info = ppx::base::Dib32Info(width, height);  // Bottom-up.
  info.bmiHeader.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(height) * 4;
  void* pixels = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (bits) *bits = static_cast<BYTE*>(pixels);
  return bitmap;
}

namespace {

// One channel of the HSL to RGB conversion, with t as a fraction of the colour circle. A single
// wrap is enough because the caller passes values from -1/3 to below 4/3. With p 0, q 1 and t 1/12
// the channel is on its rising slope at 0.5.
float HueToChannel(float p, float q, float t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0f / 6) return p + (q - p) * 6 * t;
  if (t < 1.0f / 2) return q;
  if (t < 2.0f / 3) return p + (q - p) * (2.0f / 3 - t) * 6;
  return p;
}

// Adding 0.5 rounds to nearest, so 0.5 becomes 128; the clamp catches small float overshoots.
BYTE ToByte(float value) {
  int v = static_cast<int>(value * 255.0f + 0.5f);
  if (v < 0) v = 0;
  if (v > 255) v = 255;
  return static_cast<BYTE>(v);
}

}  // namespace

// Converts to HSL, applies the shifts and converts back. hue is an offset around 180 in degrees;
// saturation and lightness are percentages. 0xFFFF0000 with hue 300 and 100, 100 moves from 0 to
// 120 degrees and gives 0xFF00FF00.
DWORD CDrawEngine::AdjustColor(DWORD color, short hue, short saturation, short lightness) {
  // The neutral settings return the colour untouched, which also avoids rounding through floats.
  if (hue == 180 && saturation == 100 && lightness == 100) return color;
  const float r = ((color >> 16) & 0xFF) / 255.0f;
  const float g = ((color >> 8) & 0xFF) / 255.0f;
  const float b = (color & 0xFF) / 255.0f;
  const float high = r > g ? (r > b ? r : b) : (g > b ? g : b);
  const float low = r < g ? (r < b ? r : b) : (g < b ? g : b);
  float h = 0, s = 0, l = (high + low) / 2;
  if (high != low) {
    const float delta = high - low;
    // Neither divisor can be zero here: high differs from low, and both lie between 0 and 1.
    s = l > 0.5f ? delta / (2 - high - low) : delta / (high + low);
    if (high == r) {
      // Hue is counted in sixths of the circle from the strongest channel; adding 6 keeps the part
      // between magenta and red from going negative.
      h = (g - b) / delta + (g < b ? 6 : 0);
    } else if (high == g) {
      h = (b - r) / delta + 2;
    } else {
      h = (r - g) / delta + 4;
    }
    h *= 60;
  }
  h += hue - 180;
  // fmodf keeps the sign of its argument, so a negative hue needs the added turn: 60 with a hue
  // setting of 0 gives -120, then 240.
  h = fmodf(h, 360.0f);
  if (h < 0) h += 360.0f;
  s *= saturation / 100.0f;
  l *= lightness / 100.0f;
  // Percentages above 100 can push the values past 1, and negative ones below 0. The formulas
  // below need both within 0 to 1.
  if (s > 1) s = 1;
  if (l > 1) l = 1;
  if (s < 0) s = 0;
  if (l < 0) l = 0;
  // A grey has no hue, so without saturation the three channels equal the lightness.
  float nr = l, ng = l, nb = l;
  if (s > 0) {
    const float q = l < 0.5f ? l * (1 + s) : l + s - l * s;
    const float p = 2 * l - q;
    const float t = h / 360.0f;
    nr = HueToChannel(p, q, t + 1.0f / 3);
    ng = HueToChannel(p, q, t);
    nb = HueToChannel(p, q, t - 1.0f / 3);
  }
  // The alpha byte is carried over unchanged.
  return (color & 0xFF000000) | (static_cast<DWORD>(ToByte(nr)) << 16) |
         (static_cast<DWORD>(ToByte(ng)) << 8) | ToByte(nb);
}

}  // namespace Dovra
