// The framework's drawing library: every control paints through these static
// operations. Images are decoded once into premultiplied 32-bit DIB sections,
// so drawing a piece is one AlphaBlend or BitBlt; solid fills, outlines and
// layered text go through GDI+, everything else through GDI.
//
// Colours are 0xAARRGGBB. GDI calls receive the RGB part (alpha dropped),
// GDI+ calls the full ARGB value.
//
// All operations run on the UI thread of the window they paint; the only
// process state is the one-time lookup of AlphaBlend and GradientFill.
#pragma once

#include <windows.h>

#include <vector>

#include "base/scoped_gdi.h"
#include "base/string_w.h"

namespace Gdiplus {
class Image;
}

namespace Dovra {

using ppx::base::StringW;

class CPaintManagerUI;
class CControlUI;
struct ImageSpec;

// A loaded image. Owned by the paint manager's image tables; freed with
// CDrawEngine::FreeImage.
struct ImageData {
  ppx::base::ScopedBitmap bitmap;  // Top-down 32-bit DIB section, premultiplied BGRA.
  BYTE* bits = nullptr;            // The DIB's pixels (owned by the bitmap).
  int width = 0;
  int height = 0;
  // Some pixel is not fully opaque, or the mask colour was found.
  bool hasAlpha = false;
  // Filled by the paint manager: how the image was loaded.
  StringW resType;
  DWORD mask = 0;
  bool useHsl = false;
  // With HSL: a copy of the original pixels, re-coloured from on each change.
  std::vector<BYTE> srcBits;
};

// A painting scope that narrows the DC's clip. Filled by CDrawEngine::ClipRect
// or ClipRoundRect; the destructor selects the clip that was in force before
// and frees both regions.
class ClipRegion {
 public:
  ClipRegion() = default;
  ClipRegion(const ClipRegion&) = delete;
  ClipRegion& operator=(const ClipRegion&) = delete;
  ~ClipRegion();

  RECT rect = {0, 0, 0, 0};
  HDC dc = nullptr;
  ppx::base::ScopedRegion newRegion;  // The scope's clip.
  ppx::base::ScopedRegion oldRegion;  // The clip box before the scope.
};

class CDrawEngine {
 public:
  // ---- Images ----

  // Loads an image file, the entry of the resource zip, or (with a type) the
  // module resource of that name and type, into premultiplied pixels. A pixel
  // equal to mask (alpha included) becomes transparent. Null when nothing
  // could be read or decoded. module null: the framework's resource module.
  static ImageData* LoadImage(const StringW& name, const wchar_t* type = nullptr, DWORD mask = 0,
                              HINSTANCE module = nullptr);
  // The same with a numeric resource name.
  static ImageData* LoadImageById(WORD id, const wchar_t* type, DWORD mask = 0, HINSTANCE module = nullptr);
  // Without a type, the name is first replaced by its image alias from the
  // resource catalog when it has one.
  static ImageData* LoadImageByName(const StringW& name, const wchar_t* type = nullptr, DWORD mask = 0,
                                    HINSTANCE module = nullptr);
  // Deletes the bitmap and, with deleteRecord, the record itself.
  static void FreeImage(ImageData* image, bool deleteRecord = true);
  // A GDI+ image of a file or zip entry (for animated images); null on
  // failure and for a picture that claims more than 64 Mpixel. The caller
  // deletes it.
  static Gdiplus::Image* LoadGdiplusImage(const StringW& name);

  // Draws the manager's cached descriptor of image + modify. False without a
  // manager or DC, or when the image is missing.
  static bool DrawImageString(HDC dc, CPaintManagerUI* manager, const RECT& item, const RECT& paint,
                              const StringW& image, const StringW& modify = StringW(),
                              HINSTANCE module = nullptr);
  static bool DrawImageSpec(HDC dc, CPaintManagerUI* manager, const RECT& item, const RECT& paint,
                            const ImageSpec* spec, HINSTANCE module = nullptr);
  // Nine-part blit: corners gives the border widths (left, top, right,
  // bottom) in both source and destination; the middle is stretched, or
  // tiled with xTiled/yTiled, and left out with hole. fade is a constant
  // alpha 0-255. Pieces outside paint are skipped; pieces of no extent too.
  static void BlitImage(HDC dc, HBITMAP bitmap, const RECT& dest, const RECT& paint, const RECT& source,
                        const RECT& corners, bool alpha, BYTE fade = 255, bool hole = false,
                        bool xTiled = false, bool yTiled = false);

  // ---- Fills and lines ----

  static void FillColor(HDC dc, const RECT& rc, DWORD color);
  // A gradient from first (top or left) to second; steps chooses the band
  // count when GradientFill is missing. Translucent colours are blended at
  // the mean alpha of the two.
  static void FillGradient(HDC dc, const RECT& rc, DWORD first, DWORD second, bool vertical, int steps);
  // Pen widths are cut to this: no window shows a wider line, and GDI takes
  // minutes over a pen millions of pixels wide.
  static constexpr int kMaxLineWidth = 4096;
  // From (left, top) to (right, bottom) with a GDI pen of that style.
  static void DrawLine(HDC dc, const RECT& rc, int width, DWORD color, int penStyle = PS_SOLID);
  static void DrawRect(HDC dc, const RECT& rc, int width, DWORD color);

  // ---- Text ----

  // Plain text with the manager's font of that id (-1: default font) and
  // DrawText flags. With DT_CALCRECT rc receives the measured size. A text
  // containing "&#x" draws only the one code unit written after it in hex.
  static void DrawText(HDC dc, CPaintManagerUI* manager, RECT& rc, const StringW& text, DWORD color, int font,
                       UINT style);
  // Text with inline tags ({a}, {b}, {c}, {f}, {i}, {n}, {p}, {r}, {s}, {u},
  // {x}, {y}; "<" works as "{"). Fills up to linkCount link rectangles and
  // targets (either array may be null when linkCount is 0) and sets linkCount
  // to the number filled. Honours DT_CALCRECT, DT_SINGLELINE, DT_CENTER,
  // DT_RIGHT, DT_VCENTER, DT_BOTTOM, DT_WORDBREAK and DT_END_ELLIPSIS.
  static void DrawMarkupText(HDC dc, CPaintManagerUI* manager, RECT& rc, const StringW& text, DWORD color,
                             RECT* links, StringW* linkTargets, int& linkCount, int font, UINT style);

  // ---- Clipping and bitmaps ----

  static void ClipRect(HDC dc, const RECT& rc, ClipRegion& clip);
  // rc intersected with a rounded rectangle over item.
  static void ClipRoundRect(HDC dc, const RECT& rc, const RECT& item, int width, int height,
                            ClipRegion& clip);
  static void UseOldClip(HDC dc, ClipRegion& clip);
  static void UseNewClip(HDC dc, ClipRegion& clip);

  // A bottom-up 32-bit DIB section; *bits receives its pixels.
  static HBITMAP CreateARGB32Bitmap(HDC dc, int width, int height, BYTE** bits);
  // The window's root painted (up to stop) and rc copied into a new 32-bit
  // DIB, washed over with filter when its alpha is not 0. The caller deletes
  // the bitmap.
  static HBITMAP GenerateBitmap(CPaintManagerUI* manager, const RECT& rc, CControlUI* stop = nullptr,
                                DWORD filter = 0);
  static HBITMAP GenerateControlBitmap(CPaintManagerUI* manager, CControlUI* control, const RECT& rc,
                                       DWORD filter = 0);

  // ---- Colour ----

  // hue in degrees (180 unchanged), saturation and lightness in percent
  // (100 unchanged). Alpha is kept.
  static DWORD AdjustColor(DWORD color, short hue, short saturation, short lightness);
};

}  // namespace Dovra
