// Plain text and control snapshots of the render engine.
#include <windows.h>

#include <gdiplus.h>

#include "base/scoped_gdi.h"
#include "ui/core/ControlUI.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {
namespace {

// A COLORREF keeps red in its low byte and ARGB keeps blue there, so the Get macros pick the
// swapped bytes: GetBValue reads bits 16-23, which are red in ARGB. 0xFF112233 becomes 0x00332211.
COLORREF ToColorRef(DWORD argb) { return RGB(GetBValue(argb), GetGValue(argb), GetRValue(argb)); }

}  // namespace

void CDrawEngine::DrawText(HDC dc, CPaintManagerUI* manager, RECT& rc, const StringW& text, DWORD color,
                           int font, UINT style) {
  if (!manager || text.IsEmpty() || !dc) return;
  HFONT handle = manager->GetFontById(font);
  // Layered windows and managers set to GDI+ text take this branch, where "&#x" references are not
  // interpreted; the GDI branch below handles them.
  if (manager->IsLayered() || manager->IsGdiplusText()) {
    HGDIOBJ oldFont = SelectObject(dc, handle);
    {
      Gdiplus::Graphics graphics(dc);
      Gdiplus::Font gdiplusFont(dc, handle);
      const int hint = manager->GetTextRenderingHint();
      // Only 1 to 5 are passed on as a rendering hint; other values become 0, the system default.
      graphics.SetTextRenderingHint(
          static_cast<Gdiplus::TextRenderingHint>(hint >= 1 && hint <= 5 ? hint : 0));
      graphics.SetSmoothingMode(static_cast<Gdiplus::SmoothingMode>(2));
      graphics.SetInterpolationMode(static_cast<Gdiplus::InterpolationMode>(7));
      // The alpha of the given colour is replaced by 0xFE, so translucent text colours draw like
      // nearly opaque ones.
      Gdiplus::SolidBrush brush(Gdiplus::Color((0xFEu << 24) | (color & 0x00FFFFFF)));
      // GenericTypographic returns a shared object; the copy lets the trimming, flags and
      // alignment change for this call alone. Its own flags are kept, and the DT_ ones are added
      // to them.
      Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
      if (style & DT_END_ELLIPSIS) format.SetTrimming(Gdiplus::StringTrimmingEllipsisCharacter);
      INT flags = format.GetFormatFlags();
      if (style & DT_NOCLIP) flags |= Gdiplus::StringFormatFlagsNoClip;
      if (style & DT_SINGLELINE) flags |= Gdiplus::StringFormatFlagsNoWrap;
      format.SetFormatFlags(flags);
      // Centring is tested first, so it wins when the far-edge flag is set too; the same holds for
      // the vertical pair below.
      format.SetAlignment((style & DT_CENTER)  ? Gdiplus::StringAlignmentCenter
                          : (style & DT_RIGHT) ? Gdiplus::StringAlignmentFar
                                               : Gdiplus::StringAlignmentNear);
      format.SetLineAlignment((style & DT_VCENTER)  ? Gdiplus::StringAlignmentCenter
                              : (style & DT_BOTTOM) ? Gdiplus::StringAlignmentFar
                                                    : Gdiplus::StringAlignmentNear);
      const Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(rc.left), static_cast<Gdiplus::REAL>(rc.top),
                                  static_cast<Gdiplus::REAL>(rc.right - rc.left),
                                  static_cast<Gdiplus::REAL>(rc.bottom - rc.top));
      if (style & DT_CALCRECT) {
        Gdiplus::RectF bounds;
        graphics.MeasureString(text.GetData(), -1, &gdiplusFont, layout, &format, &bounds);
        // The cast drops the fraction and the added 1 makes up for it: a measured width of 40.2
        // gives 41, and one of exactly 40 also gives 41. The top left corner stays where it was.
        rc.bottom = rc.top + static_cast<LONG>(bounds.Height) + 1;
        rc.right = rc.left + static_cast<LONG>(bounds.Width) + 1;
      } else {
        graphics.DrawString(text.GetData(), -1, &gdiplusFont, layout, &format, &brush);
      }
    }
    SelectObject(dc, oldFont);
    return;
  }

  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ToColorRef(color));
  HGDIOBJ oldFont = SelectObject(dc, handle);
  const int glyph = text.Find(StringW(L"&#x"));
  if (glyph >= 0) {
    // An icon-font glyph written as a character reference: only it is drawn.
    wchar_t digits[5] = {};
    int count = 0;
    // Starts behind the three characters of "&#x" and takes at most four, so the fifth element of
    // digits stays the terminator. "&#x41;" collects "41" and draws "A".
    for (int i = glyph + 3; i < text.GetLength() && count < 4; ++i) {
      const wchar_t ch = text.GetAt(i);
      if (ch == L';') break;  // a shorter code ends at its semicolon
      if (ch == L' ') continue;
      digits[count++] = ch;
    }
    // wcstoul stops at the first character that is no hex digit, so whatever follows the code
    // without a semicolon does no harm if it is not hex itself.
    const wchar_t ch = static_cast<wchar_t>(wcstoul(digits, nullptr, 16));
    ::DrawTextW(dc, &ch, 1, &rc, style);
  } else {
    ::DrawTextW(dc, text.GetData(), -1, &rc, style);
  }
  SelectObject(dc, oldFont);
}

namespace {

// Paints the root (or one control) into a compatible bitmap of the window
// and copies rc into a new 32-bit DIB.
HBITMAP PaintToBitmap(CPaintManagerUI* manager, CControlUI* control, const RECT& rc, CControlUI* stop,
                      DWORD filter) {
  if (!manager || !control) return nullptr;
  const int width = rc.right - rc.left, height = rc.bottom - rc.top;
  // An empty or inverted rc has no picture, so null is returned before a GDI object is created.
  if (width <= 0 || height <= 0) return nullptr;
  HDC windowDc = manager->GetDrawDC();
  RECT client = {0, 0, 0, 0};
  GetClientRect(manager->GetHostWindow(), &client);
  // The canvas covers the client area and also rc where it reaches further, since painting uses
  // window coordinates. A client of 800 x 600 and rc (700, 500, 900, 650) give a canvas of 900 x
  // 650 and a clone of 200 x 150.
  const int canvasW = client.right > rc.right ? client.right : rc.right;
  const int canvasH = client.bottom > rc.bottom ? client.bottom : rc.bottom;
  if (canvasW <= 0 || canvasH <= 0) return nullptr;

  ppx::base::ScopedCreateDC paintDc(CreateCompatibleDC(windowDc));
  // The bitmap is made from the window's DC; a fresh memory DC holds a monochrome bitmap and would
  // yield another one.
  ppx::base::ScopedBitmap paintBitmap(CreateCompatibleBitmap(windowDc, canvasW, canvasH));
  ppx::base::ScopedCreateDC cloneDc(CreateCompatibleDC(windowDc));
  BYTE* bits = nullptr;
  ppx::base::ScopedBitmap clone(CDrawEngine::CreateARGB32Bitmap(windowDc, width, height, &bits));
  if (!paintDc || !paintBitmap || !cloneDc || !clone) return nullptr;
  {
    // Both selections end with this scope, as a bitmap must not be selected in a DC when it is
    // deleted or handed on.
    ppx::base::ScopedSelectObject selectPaint(paintDc.Get(), paintBitmap.Get());
    control->Paint(paintDc.Get(), rc, stop);
    ppx::base::ScopedSelectObject selectClone(cloneDc.Get(), clone.Get());
    BitBlt(cloneDc.Get(), 0, 0, width, height, paintDc.Get(), rc.left, rc.top, SRCCOPY);
    // A value above 0xFFFFFF has a non-zero alpha byte; a plain RGB filter therefore leaves the
    // picture as it is.
    if (filter > 0xFFFFFF) CDrawEngine::FillColor(cloneDc.Get(), RECT{0, 0, width, height}, filter);
  }
  // The clone is deselected above; the caller owns it from here.
  return clone.Release();
}

}  // namespace

HBITMAP CDrawEngine::GenerateBitmap(CPaintManagerUI* manager, const RECT& rc, CControlUI* stop,
                                    DWORD filter) {
  // The manager is tested here because GetRoot is called on it; a missing root is caught in
  // PaintToBitmap.
  return manager ? PaintToBitmap(manager, manager->GetRoot(), rc, stop, filter) : nullptr;
}

HBITMAP CDrawEngine::GenerateControlBitmap(CPaintManagerUI* manager, CControlUI* control, const RECT& rc,
                                           DWORD filter) {
  return PaintToBitmap(manager, control, rc, nullptr, filter);
}

}  // namespace Dovra
