/*
 * Measures and paints a text and keeps the measured size between layouts. The setters for text,
 * font, padding and markup raise one flag; MeasureSize computes anew when that flag is up or the
 * offered size differs, and otherwise returns the stored result. MeasureText and PaintText share
 * the font, the style word and the choice between plain and markup drawing, so a change to one
 * usually needs the same change in the other.
 */
#include "ui/controls/LabelUI.h"

#include "base/scoped_gdi.h"
#include "ui/core/AttributeValue.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/TextStyleAttributes.h"

namespace Dovra {
namespace {

bool Is(const StringW& name, const wchar_t* expected) { return name.CompareNoCase(StringW(expected)) == 0; }

}  // namespace

CLabelUI::CLabelUI() = default;
CLabelUI::~CLabelUI() = default;

StringW CLabelUI::GetClassName() const { return L"Label"; }

void* CLabelUI::GetInterfaceByName(const StringW& name) {
  if (Is(name, L"Label")) return this;
  return CControlUI::GetInterfaceByName(name);
}

UINT CLabelUI::GetControlFlags() const { return IsEnabled() ? UINT{kControlFlagSetCursor} : 0u; }

void CLabelUI::SetText(const StringW& text) {
  const StringW before = text_;
  CControlUI::SetText(text);
  // A new text needs a new size; the cache alone would keep the old one.
  if (text_ != before) measureNeeded_ = true;
  // Without automatic sizing the measured size does not depend on the text, so no new layout is
  // asked for.
  if (autoCalcWidth_ || autoCalcHeight_) RequestParentLayout();
}

void CLabelUI::HandleEvent(ControlEvent& event) {
  // Focus events end here and do not reach CControlUI, so a derived class that hands them on gets
  // just the flag.
  if (event.type == kEventSetFocus) {
    focused_ = true;
    return;
  }
  if (event.type == kEventKillFocus) {
    focused_ = false;
    return;
  }
  CControlUI::HandleEvent(event);
}

void CLabelUI::SetAttribute(const StringW& name, const StringW& value) {
  // Tried first; a name it accepts ends the chain, so the empty branch is the handled case.
  if (ApplyTextStyleAttribute(textStyle_, name, value, kLabelTextStyle)) {
    // "align", "valign", "endellipsis", "wordbreak", "noprefix".
  } else if (Is(name, L"font")) {
    SetFont(ParseIntValue(value.GetData()));
  } else if (Is(name, L"textcolor")) {
    SetTextColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"disabledtextcolor")) {
    SetDisabledTextColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"textpadding")) {
    SetTextPadding(ParseRectValue(value.GetData()));
  } else if (Is(name, L"showhtml")) {
    SetShowHtml(ParseBoolValue(value));
  } else if (Is(name, L"autocalcwidth")) {
    SetAutoCalcWidth(ParseBoolValue(value));
  } else if (Is(name, L"autocalcheight")) {
    SetAutoCalcHeight(ParseBoolValue(value));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

bool CLabelUI::GetAutoCalcWidth() const { return autoCalcWidth_; }
void CLabelUI::SetAutoCalcWidth(bool autoCalc) { autoCalcWidth_ = autoCalc; }
bool CLabelUI::GetAutoCalcHeight() const { return autoCalcHeight_; }
void CLabelUI::SetAutoCalcHeight(bool autoCalc) { autoCalcHeight_ = autoCalc; }

// Colours do not enter the measured size, so a repaint is enough; font, padding and markup also
// void the stored size.
void CLabelUI::SetTextColor(DWORD color) {
  textColor_ = color;
  Invalidate();
}

void CLabelUI::SetDisabledTextColor(DWORD color) {
  disabledTextColor_ = color;
  Invalidate();
}

void CLabelUI::SetFont(int font) {
  font_ = font;
  measureNeeded_ = true;
  Invalidate();
}

void CLabelUI::SetTextPadding(const RECT& padding) {
  textPadding_ = padding;
  measureNeeded_ = true;
  Invalidate();
}

void CLabelUI::SetShowHtml(bool showHtml) {
  if (showHtml_ == showHtml) return;
  showHtml_ = showHtml;
  measureNeeded_ = true;
  Invalidate();
}

// On entry rc gives the limits, on return the extent of the text. An empty text or a missing
// manager gives a zero size at rc's top left corner.
void CLabelUI::MeasureText(RECT& rc) {
  const StringW text = GetText();
  if (text.IsEmpty() || !manager_) {
    rc.right = rc.left;
    rc.bottom = rc.top;
    return;
  }
  HDC dc = manager_->GetDrawDC();
  // Owns the fallback memory DC and deletes it on return; a DC taken from the manager is not
  // released here.
  ppx::base::ScopedCreateDC own;
  if (!dc) {
    own.Reset(CreateCompatibleDC(nullptr));
    dc = own.Get();
  }
  // DT_CALCRECT asks for the extent in rc instead of drawing, which is why colour 0 will do below.
  // Horizontal alignment has no bearing on the size and is left out.
  const UINT style = (textStyle_ & ~(DT_CENTER | DT_RIGHT)) | DT_CALCRECT;
  if (showHtml_) {
    int none = 0;
    CDrawEngine::DrawMarkupText(dc, manager_, rc, text, 0, nullptr, nullptr, none, font_, style);
  } else {
    CDrawEngine::DrawText(dc, manager_, rc, text, 0, font_, style);
  }
}

CUiSize CLabelUI::MeasureSize(SIZE available) {
  // With both axes fixed the size is not limited by the space offered. With one axis fixed the
  // branches below do limit it: at scale 1, a fixed width of 400 in a space of 300 gives 300.
  if (fixedWidth_ > 0 && fixedHeight_ > 0) return CUiSize(Scale(fixedWidth_), Scale(fixedHeight_));
  if (!manager_) return CControlUI::MeasureSize(available);
  if (available.cx != lastAvailable_.cx || available.cy != lastAvailable_.cy) measureNeeded_ = true;
  if (!measureNeeded_) return lastMeasured_;
  measureNeeded_ = false;
  lastAvailable_ = available;
  CUiSize measured(fixedWidth_, fixedHeight_);
  if (textStyle_ & DT_SINGLELINE) {
    if (fixedHeight_ > 0) {
      measured.cy = Scale(fixedHeight_) < available.cy ? Scale(fixedHeight_) : available.cy;
    } else {
      const FontEntry* font = manager_->GetFontEntryById(font_);
      // At scale 1, a font height of 16 with padding 2 above and 2 below gives 16 + 8 + 4 = 28.
      // Neither the text nor the automatic height flag plays a part for a single line.
      measured.cy = (font ? font->metrics.tmHeight : 0) + 8 + Scale(textPadding_.top + textPadding_.bottom);
    }
    if (fixedWidth_ > 0) {
      measured.cx = Scale(fixedWidth_) < available.cx ? Scale(fixedWidth_) : available.cx;
    } else if (autoCalcWidth_) {
      // 9999 leaves the width practically open, so that the text's own width comes back.
      RECT rc = {0, 0, 9999, measured.cy};
      MeasureText(rc);
      measured.cx = rc.right - rc.left + Scale(textPadding_.left + textPadding_.right);
    } else {
      measured.cx = available.cx;
    }
  } else {
    if (fixedWidth_ > 0) {
      measured.cx = Scale(fixedWidth_) < available.cx ? Scale(fixedWidth_) : available.cx;
    } else {
      measured.cx = available.cx;
    }
    if (fixedHeight_ > 0) {
      measured.cy = Scale(fixedHeight_) < available.cy ? Scale(fixedHeight_) : available.cy;
    } else if (!autoCalcHeight_) {
      measured.cy = available.cy;
    } else {
      RECT rc = {textPadding_.left, 0, measured.cx - textPadding_.right, 9999};
      MeasureText(rc);
      measured.cy = rc.bottom - rc.top + Scale(textPadding_.top + textPadding_.bottom);
    }
  }
  lastMeasured_ = measured;
  return measured;
}

void CLabelUI::PaintText(HDC dc) {
  if (!manager_) return;
  // The default is written into the field, so once it is a nonzero colour, a later change of the
  // manager's default no longer reaches this label. This happens before the test for an empty
  // text, so an empty label takes it too.
  if (textColor_ == 0) textColor_ = manager_->GetDefaultTextColor();
  if (disabledTextColor_ == 0) disabledTextColor_ = manager_->GetDisabledTextColor();
  const StringW text = GetText();
  if (text.IsEmpty()) return;
  const CUiRect padding = ScaleRect(textPadding_);
  RECT rc = itemRect_;
  rc.left += padding.left;
  rc.top += padding.top;
  rc.right -= padding.right;
  rc.bottom -= padding.bottom;
  const DWORD color = IsEnabled() ? textColor_ : disabledTextColor_;
  if (showHtml_) {
    int none = 0;
    CDrawEngine::DrawMarkupText(dc, manager_, rc, text, color, nullptr, nullptr, none, font_, textStyle_);
  } else {
    CDrawEngine::DrawText(dc, manager_, rc, text, color, font_, textStyle_);
  }
}

}  // namespace Dovra
