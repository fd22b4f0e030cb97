/*
 * Draws text, as markup with links if wanted, and reports clicks on those links. PaintText has the
 * draw engine fill links_ and linkCount_; the cursor flag, LinkAt and the mouse handling read them
 * afterwards, so a link reacts only once it has been painted. MeasureSize can fit the control's
 * width to its text.
 */
#include "ui/controls/TextUI.h"

#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

CTextUI::CTextUI() {
  textPadding_ = RECT{2, 0, 2, 0};
  textStyle_ = DT_WORDBREAK;
}

CTextUI::~CTextUI() = default;

StringW CTextUI::GetClassName() const { return L"Text"; }

void* CTextUI::GetInterfaceByName(const StringW& name) {
  if (name.CompareNoCase(StringW(L"Text")) == 0) return this;
  return CLabelUI::GetInterfaceByName(name);
}

UINT CTextUI::GetControlFlags() const {
  return IsEnabled() && linkCount_ > 0 ? UINT{kControlFlagSetCursor} : 0u;
}

int CTextUI::LinkAt(POINT point) const {
  // The second bound keeps the reads inside links_ whatever the count says. Where rectangles
  // overlap, the lowest index wins.
  for (int i = 0; i < linkCount_ && i < kMaxLinks; ++i) {
    if (PtInRect(&links_[i], point)) return i;
  }
  return -1;
}

void CTextUI::HandleEvent(ControlEvent& event) {
  if (HandOnMouseEvent(event, parent_, [&] { CLabelUI::HandleEvent(event); })) return;
  const int link = LinkAt(event.mouse);
  switch (event.type) {
    case kEventSetCursor:
      if (link >= 0) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        return;
      }
      break;
    case kEventButtonDown:
    case kEventDblClick:
      if (link >= 0 && (event.type == kEventButtonDown || IsEnabled())) {
        Invalidate();
        return;
      }
      break;
    case kEventButtonUp:
      if (link >= 0 && IsEnabled()) {
        // The receiver gets the link's index in links_, not its target.
        if (manager_) manager_->SendNotification(this, L"link", static_cast<WPARAM>(link), 0);
        return;
      }
      break;
    case kEventContextMenu:
      return;
    case kEventMouseMove:
      // Repaints only when the link under the mouse changes; moving off a link counts, as link is
      // then -1.
      if (linkCount_ > 0 && IsEnabled() && link != hoveredLink_) {
        hoveredLink_ = link;
        Invalidate();
        return;
      }
      break;
    case kEventMouseLeave:
      if (linkCount_ > 0 && IsEnabled() && hoveredLink_ != -1) {
        hoveredLink_ = -1;
        Invalidate();
      }
      break;
    default:
      break;
  }
  CLabelUI::HandleEvent(event);
}

CUiSize CTextUI::MeasureSize(SIZE available) {
  if (autoCalcWidth_ && manager_) {
    // The wide rectangle keeps the text from wrapping at the present width. With a padding of 2 on
    // both sides it starts as 2 to 9997; if the text measures 60, the width becomes 2 + 2 + 60 =
    // 64.
    RECT rc = {textPadding_.left, 0, 9999 - textPadding_.right, 9999};
    MeasureText(rc);
    const int width = textPadding_.left + textPadding_.right + (rc.right - rc.left);
    // Stored unscaled, as a layout would write it.
    fixedWidth_ = manager_->GetDpiScaler()->Unscale(width);
  }
  return CControlUI::MeasureSize(available);
}

void CTextUI::PaintText(HDC dc) {
  if (!manager_) return;
  const StringW text = GetText();
  if (text.IsEmpty()) {
    // Otherwise the rectangles of the previous text would still answer the mouse.
    linkCount_ = 0;
    return;
  }
  if (textColor_ == 0) textColor_ = manager_->GetDefaultTextColor();
  if (disabledTextColor_ == 0) disabledTextColor_ = manager_->GetDisabledTextColor();
  RECT rc = itemRect_;
  rc.left += textPadding_.left;
  rc.top += textPadding_.top;
  rc.right -= textPadding_.right;
  rc.bottom -= textPadding_.bottom;
  const DWORD color = IsEnabled() ? textColor_ : disabledTextColor_;
  if (showHtml_) {
    // Goes in as the room in links_ and linkTargets_, so it must be set again before each markup
    // draw.
    linkCount_ = kMaxLinks;
    CDrawEngine::DrawMarkupText(dc, manager_, rc, text, color, links_, linkTargets_, linkCount_, font_,
                                textStyle_);
  } else {
    CDrawEngine::DrawText(dc, manager_, rc, text, color, font_, textStyle_);
  }
}

}  // namespace Dovra
