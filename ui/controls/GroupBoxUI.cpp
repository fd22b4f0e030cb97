/*
 * Draws a group box: a border ring with a gap where the caption sits. PaintText and PaintBorder
 * both shrink the item's rectangle by 5 and pass it to CaptionRect, so the text and the gap share
 * one position. The border then moves its top edge down to the middle of the caption. Whoever
 * changes the shrinking in one of them must change it in the other.
 */
#include "ui/controls/GroupBoxUI.h"

#include <algorithm>

#include "base/scoped_gdi.h"
#include "ui/core/AttributeValue.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {
namespace {

bool Is(const StringW& name, const wchar_t* expected) { return name.CompareNoCase(StringW(expected)) == 0; }

// A region over rc, rounded when round is set. CreateRoundRectRgn stops one
// pixel short of CreateRectRgn's right and bottom edges.
HRGN RoundRegion(const RECT& rc, SIZE round) {
  if (round.cx > 0 || round.cy > 0) {
    return ::CreateRoundRectRgn(rc.left, rc.top, rc.right + 1, rc.bottom + 1, round.cx, round.cy);
  }
  return ::CreateRectRgn(rc.left, rc.top, rc.right, rc.bottom);
}

}  // namespace

// The larger top inset leaves room for the caption: shrunk by 5, a caption 20 high covers 5 to 25,
// and the children start at 25.
CGroupBoxUI::CGroupBoxUI() { SetInset(RECT{20, 25, 20, 20}); }

CGroupBoxUI::~CGroupBoxUI() = default;

StringW CGroupBoxUI::GetClassName() const { return L"GroupBox"; }

void* CGroupBoxUI::GetInterfaceByName(const StringW& name) {
  if (Is(name, L"GroupBox")) return static_cast<CGroupBoxUI*>(this);
  return CVerticalLayoutUI::GetInterfaceByName(name);
}

void CGroupBoxUI::SetAttribute(const StringW& name, const StringW& value) {
  if (Is(name, L"textcolor")) {
    SetTextColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"disabledtextcolor")) {
    SetDisabledTextColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"font")) {
    SetFont(ParseIntValue(value.GetData()));
  } else if (Is(name, L"textpadding")) {
    SetTextPadding(ParseRectValue(value.GetData()));
  }
  CVerticalLayoutUI::SetAttribute(name, value);
}

void CGroupBoxUI::SetTextColor(DWORD color) {
  textColor_ = color;
  Invalidate();
}

void CGroupBoxUI::SetDisabledTextColor(DWORD color) {
  disabledTextColor_ = color;
  Invalidate();
}

void CGroupBoxUI::SetFont(int font) {
  font_ = font;
  Invalidate();
}

CUiRect CGroupBoxUI::CaptionRect(const RECT& rc) const {
  int fontHeight = 20;
  if (manager_ != nullptr) {
    LOGFONTW font = {};
    HFONT handle = manager_->GetFontById(font_);
    if (handle != nullptr && ::GetObjectW(handle, sizeof(font), &font) == sizeof(font)) {
      // A font made by character height has a negative lfHeight, so -12 gives 12.
      fontHeight = -font.lfHeight;
    }
  }
  RECT measured = {0, 0, std::max<int>(GetFixedXY().cx, rc.right - rc.left), fontHeight};
  // DT_CALCRECT draws nothing and only fits the rectangle to the text. Without a drawing context
  // the starting size stays, and the caption is at least as wide as the frame.
  if (manager_ != nullptr && manager_->GetDrawDC() != nullptr) {
    CDrawEngine::DrawText(manager_->GetDrawDC(), manager_, measured, GetText(), 0, font_,
                          textStyle_ | DT_CALCRECT);
  }
  CUiRect caption;
  // With rc at (5, 5), a text of 60 by 16 and padding 4, 2, 4, 2, the caption is (24, 3, 88, 21).
  // The top padding lifts both the top and the bottom edge.
  caption.left = rc.left + 15 + textPadding_.left;
  caption.top = rc.top - textPadding_.top;
  caption.right = caption.left + (measured.right - measured.left) + textPadding_.right;
  caption.bottom = rc.top + (measured.bottom - measured.top) + textPadding_.bottom - textPadding_.top;
  return caption;
}

void CGroupBoxUI::PaintText(HDC dc) {
  const StringW text = GetText();
  if (text.IsEmpty() || manager_ == nullptr) return;
  // Zero stands for unset. The default is stored back, so a later change of the manager's default
  // does not reach this box.
  if (textColor_ == 0) textColor_ = manager_->GetDefaultTextColor();
  if (disabledTextColor_ == 0) disabledTextColor_ = manager_->GetDisabledTextColor();
  CUiRect frame = itemRect_;
  frame.Deflate(5, 5);
  RECT caption = CaptionRect(frame);
  CDrawEngine::DrawText(dc, manager_, caption, text, IsEnabled() ? textColor_ : disabledTextColor_, font_,
                        textStyle_);
}

void CGroupBoxUI::PaintBorder(HDC dc) {
  // The left width serves for all four sides.
  const int width = GetBorderSize().left;
  if (width <= 0) return;
  CUiRect frame = itemRect_;
  frame.Deflate(5, 5);
  const CUiRect caption = CaptionRect(frame);
  // With the frame's top at 5 and a caption 16 high, the line runs from 13. The caption is
  // computed first, because it depends on the unmoved top.
  frame.top += caption.GetHeight() / 2;
  CUiRect inner = frame;
  inner.Deflate(width, width);
  const SIZE round = GetBorderRound();

  const ppx::base::ScopedRegion region(RoundRegion(frame, round));
  const ppx::base::ScopedRegion hole(RoundRegion(inner, round));
  const ppx::base::ScopedRegion gap(
      ::CreateRectRgn(caption.left, caption.top, caption.right, caption.bottom));
  // The outer shape less the inner one leaves a ring as wide as the border; taking the caption out
  // of it opens the gap. If one of the regions could not be made, no border is drawn.
  if (region && hole && gap) {
    ::CombineRgn(region.Get(), region.Get(), hole.Get(), RGN_DIFF);
    ::CombineRgn(region.Get(), region.Get(), gap.Get(), RGN_DIFF);
    // The focus colour counts only when it is set; zero keeps the normal border colour.
    const DWORD color = IsFocused() && focusBorderColor_ != 0 ? focusBorderColor_ : borderColor_;
    const ppx::base::ScopedBrush brush(
        ::CreateSolidBrush(RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF)));
    if (brush) ::FillRgn(dc, region.Get(), brush.Get());
  }
}

}  // namespace Dovra
