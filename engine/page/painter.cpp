/*
 * Replays a display list through GDI: PaintDisplayList clips the DC, fills the page background,
 * then hands each item to a fill, text or button helper. Items are painted in list order, so later
 * ones cover earlier ones. The helpers share a font cache that lives for one call, and the changes
 * to the DC lie between SaveDC and RestoreDC.
 */
#include "engine/page/painter.h"

#include "engine/page/scoped_win.h"
#include "engine/page/text_metrics.h"
#include "engine/page/utf.h"

namespace page {
namespace {

constexpr COLORREF kButtonBorder = RGB(0x76, 0x76, 0x76);

// A COLORREF holds red in its low byte and has no alpha: 0xFFFF8000 becomes 0x000080FF.
COLORREF ToColorRef(Argb color) { return RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF); }
// Alpha is only a switch here: 0 paints nothing, 1 to 255 all paint opaque.
bool Visible(Argb color) { return (color >> 24) != 0; }

RECT ToRect(const Rect& r) { return RECT{r.x, r.y, r.x + r.width, r.y + r.height}; }

bool Intersects(const RECT& a, const RECT& b) {
  // Right and bottom edges are exclusive, so rectangles that merely touch, such as 0..10 and
  // 10..20, do not intersect.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void Fill(HDC dc, const RECT& rect, Argb color) {
  if (!Visible(color)) return;
  // SetDCBrushColor/DC_BRUSH would be lighter, but a solid brush works on
  // every DC kind, metafiles included.
  ScopedBrush brush(CreateSolidBrush(ToColorRef(color)));
  if (!brush) return;
  FillRect(dc, &rect, brush.get());
}

// Text vertically centred in `rect`, starting at its left edge or centred.
void DrawTextLine(HDC dc, FontCache* fonts, const DrawItem& item, const RECT& rect, bool centre) {
  if (item.text.empty() || !Visible(item.foreground)) return;
  HFONT font = fonts->Get(item.font_px, item.font_flags);
  if (!font) return;
  ScopedSelectObject select(dc, font);
  const std::wstring text = Utf8ToWide(item.text);
  TEXTMETRICW metrics;
  const int text_height = GetTextMetricsW(dc, &metrics) ? metrics.tmHeight : item.font_px;
  int x = rect.left;
  if (centre) {
    SIZE size;
    if (GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size)) {
      x = rect.left + (rect.right - rect.left - size.cx) / 2;
    }
  }
  // Text 20 high in a rectangle 30 high starts 5 below the top. Taller text gets a negative
  // offset, and ETO_CLIPPED cuts it at both edges.
  const int y = rect.top + (rect.bottom - rect.top - text_height) / 2;
  SetTextColor(dc, ToColorRef(item.foreground));
  ExtTextOutW(dc, x, y, ETO_CLIPPED, &rect, text.c_str(), static_cast<UINT>(text.size()), nullptr);
}

void PaintButton(HDC dc, FontCache* fonts, const DrawItem& item) {
  RECT rect = ToRect(item.rect);
  Fill(dc, rect, item.background);
  {
    ScopedBrush border(CreateSolidBrush(kButtonBorder));
    if (border) FrameRect(dc, &rect, border.get());
  }
  // Keeps the label, which is clipped to this rectangle, off the one pixel border.
  InflateRect(&rect, -1, -1);
  DrawTextLine(dc, fonts, item, rect, true);
}

}  // namespace

void PaintDisplayList(HDC dc, const DisplayList& list, const RECT& clip) {
  if (!dc) return;
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);

  const RECT page = {0, 0, list.width, list.height};
  Fill(dc, page, list.background);
  FontCache fonts;
  for (const DrawItem& item : list.items) {
    const RECT rect = ToRect(item.rect);
    // Only saves work: the clip region set above already bounds what is drawn.
    if (!Intersects(rect, clip)) continue;
    switch (item.kind) {
      case DrawKind::kFill:
        Fill(dc, rect, item.background);
        break;
      case DrawKind::kText:
        DrawTextLine(dc, &fonts, item, rect, false);
        break;
      case DrawKind::kButton:
        PaintButton(dc, &fonts, item);
        break;
    }
  }
  // Restoring selects the DC's own font again before `fonts` deletes ours.
  if (saved) RestoreDC(dc, saved);
}

void PaintDisplayList(HDC dc, const DisplayList& list) {
  const RECT all = {0, 0, list.width, list.height};
  PaintDisplayList(dc, list, all);
}

}  // namespace page
