/*
 * Turns mouse, keyboard and focus events into a push button that reports clicks and paints itself
 * by state. Event handling records hover, press and capture as bits in buttonState_, and a release
 * inside the item or a Space or Enter key leads to Activate, which sends "click" and then switches
 * the bound tab page. The paint steps read the same bits to choose colours, images and fonts,
 * falling back to the base look where a state has nothing of its own. The focus and disabled bits
 * are not kept by the event code: RefreshStateBits derives them during painting.
 */
#include "ui/controls/ButtonUI.h"

#include "ui/core/AttributeValue.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/TabLayoutUI.h"

namespace Dovra {
namespace {

// Ignores case, so attribute and interface names match however a layout spells them.
bool Is(const StringW& name, const wchar_t* expected) { return name.CompareNoCase(StringW(expected)) == 0; }

}  // namespace

// DT_VCENTER has an effect only together with DT_SINGLELINE, so a change to multi-line text also
// loses the vertical centring.
CButtonUI::CButtonUI() { textStyle_ = DT_CENTER | DT_VCENTER | DT_SINGLELINE; }

CButtonUI::~CButtonUI() = default;

StringW CButtonUI::GetClassName() const { return L"Button"; }

void* CButtonUI::GetInterfaceByName(const StringW& name) {
  // The pointer leaves as void*, so a caller must cast it back to CButtonUI* and to no other type.
  if (Is(name, L"Button")) return this;
  return CLabelUI::GetInterfaceByName(name);
}

UINT CButtonUI::GetControlFlags() const {
  return (IsEnabled() ? UINT{kControlFlagSetCursor} : 0u) |
         (IsKeyboardEnabled() ? UINT{kControlFlagTabStop} : 0u);
}

// False means that the base refused or that the button died during the click. After a false result
// the caller must not touch the button's members.
bool CButtonUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (manager_) {
    // The click's handler may delete this button, or close the window and
    // take the whole tree with it.
    ControlLifeGuard guard(this);
    manager_->SendNotification(this, L"click", 0, 0);
    if (!guard.IsAlive()) return false;
    // Runs after the "click" listeners, so they still see the old page. The -1 asks for the page
    // set by SetBindTabIndex.
    SelectBoundTabPage(-1);
  }
  return true;
}

void CButtonUI::SetEnabled(bool enable) {
  CControlUI::SetEnabled(enable);
  // Drops hover, press and capture at once, so a button disabled in mid-press does not click when
  // the mouse is released. The disabled bit itself comes back in RefreshStateBits.
  if (!IsEnabled()) buttonState_ = 0;
}

void CButtonUI::HandleEvent(ControlEvent& event) {
  if (HandOnMouseEvent(event, parent_, [&] { CLabelUI::HandleEvent(event); })) return;
  const bool inside = PtInRect(&itemRect_, event.mouse) != FALSE;
  switch (event.type) {
    case kEventSetFocus:
    case kEventKillFocus:
      Invalidate();
      break;
    case kEventKeyDown:
      // A key that activates ends here and is not passed to the base, since the button may already
      // be deleted by then. Other keys go on to the base.
      if (IsKeyboardEnabled() && (event.key == VK_SPACE || event.key == VK_RETURN)) {
        Activate();
        return;
      }
      break;
    case kEventButtonDown:
    // A double click counts as a press, because Windows sends it in place of the second
    // button-down; without it the second of two quick clicks would be lost.
    case kEventDblClick:
      if (inside && IsEnabled()) {
        // Captured means that a press began here and lasts until release; pushed means that the
        // cursor is also inside now. Both start together and then part when the mouse is dragged
        // out.
        buttonState_ |= kButtonPushed | kButtonCaptured;
        Invalidate();
      }
      return;
    case kEventMouseMove:
      // Dragging out clears only pushed, so the button looks released but springs back when the
      // cursor returns. Moves without a captured press change nothing.
      if (buttonState_ & kButtonCaptured) {
        if (inside) {
          buttonState_ |= kButtonPushed;
        } else {
          buttonState_ &= ~kButtonPushed;
        }
        Invalidate();
      }
      return;
    case kEventButtonUp:
      if (buttonState_ & kButtonCaptured) {
        // The bits are cleared before Activate because the click may delete the button; afterwards
        // only the local result of the hit test is used. Press inside, drag out and release:
        // capture ends and no click is sent.
        buttonState_ &= ~(kButtonPushed | kButtonCaptured);
        Invalidate();
        if (inside) Activate();
      }
      return;
    case kEventContextMenu:
      if (IsContextMenuUsed() && manager_)
        manager_->SendNotification(this, L"menu", event.wParam, event.lParam);
      return;
    case kEventMouseEnter:
      if (IsEnabled()) {
        buttonState_ |= kButtonHot;
        Invalidate();
      }
      break;
    case kEventMouseLeave:
      if (IsEnabled()) {
        buttonState_ &= ~kButtonHot;
        Invalidate();
      }
      // A leave while a press is held means the press was taken away (a
      // drag of the control started): no release will come to end it.
      if (buttonState_ & kButtonCaptured) {
        buttonState_ &= ~(kButtonPushed | kButtonCaptured);
        Invalidate();
      }
      break;
    default:
      break;
  }
  CLabelUI::HandleEvent(event);
}

void CButtonUI::SetAttribute(const StringW& name, const StringW& value) {
  // Through the setters: a derived button may extend them.
  if (Is(name, L"normalimage")) {
    SetNormalImage(value);
  } else if (Is(name, L"hotimage")) {
    SetHotImage(value);
  } else if (Is(name, L"pushedimage")) {
    SetPushedImage(value);
  } else if (Is(name, L"focusedimage")) {
    SetFocusedImage(value);
  } else if (Is(name, L"disabledimage")) {
    SetDisabledImage(value);
  } else if (Is(name, L"hotforeimage")) {
    SetHotForeImage(value);
  } else if (Is(name, L"pushedforeimage")) {
    SetPushedForeImage(value);
  } else if (Is(name, L"focusedforeimage")) {
    SetFocusedForeImage(value);
  } else if (Is(name, L"disabledforeimage")) {
    SetDisabledForeImage(value);
  } else if (Is(name, L"bindtabindex")) {
    SetBindTabIndex(ParseIntValue(value.GetData()));
  } else if (Is(name, L"bindtablayoutname")) {
    SetBindTabLayoutName(value.GetData());
  } else if (Is(name, L"hotbkcolor")) {
    SetHotBkColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"pushedbkcolor")) {
    SetPushedBkColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"disabledbkcolor")) {
    SetDisabledBkColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"hottextcolor")) {
    SetHotTextColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"pushedtextcolor")) {
    SetPushedTextColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"focusedtextcolor")) {
    SetFocusedTextColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"hotfont")) {
    SetHotFont(ParseIntValue(value.GetData()));
  } else if (Is(name, L"pushedfont")) {
    SetPushedFont(ParseIntValue(value.GetData()));
  } else if (Is(name, L"focuedfont")) {  // spelled so in existing layouts
    SetFocusedFont(ParseIntValue(value.GetData()));
  } else if (Is(name, L"disabledfont")) {
    SetDisabledFont(ParseIntValue(value.GetData()));
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

StringW CButtonUI::GetNormalImage() const { return images_.normal; }
void CButtonUI::SetNormalImage(const StringW& image) {
  images_.normal = image;
  Invalidate();
}
StringW CButtonUI::GetHotImage() const { return images_.hot; }
void CButtonUI::SetHotImage(const StringW& image) {
  images_.hot = image;
  Invalidate();
}
StringW CButtonUI::GetPushedImage() const { return images_.pushed; }
void CButtonUI::SetPushedImage(const StringW& image) {
  images_.pushed = image;
  Invalidate();
}
StringW CButtonUI::GetFocusedImage() const { return images_.focused; }
void CButtonUI::SetFocusedImage(const StringW& image) {
  images_.focused = image;
  Invalidate();
}
StringW CButtonUI::GetDisabledImage() const { return images_.disabled; }
void CButtonUI::SetDisabledImage(const StringW& image) {
  images_.disabled = image;
  Invalidate();
}
StringW CButtonUI::GetHotForeImage() const { return hotForeImage_; }
void CButtonUI::SetHotForeImage(const StringW& image) {
  hotForeImage_ = image;
  Invalidate();
}
StringW CButtonUI::GetPushedForeImage() const { return pushedForeImage_; }
void CButtonUI::SetPushedForeImage(const StringW& image) {
  pushedForeImage_ = image;
  Invalidate();
}
StringW CButtonUI::GetFocusedForeImage() const { return focusedForeImage_; }
void CButtonUI::SetFocusedForeImage(const StringW& image) {
  focusedForeImage_ = image;
  Invalidate();
}
StringW CButtonUI::GetDisabledForeImage() const { return disabledForeImage_; }
void CButtonUI::SetDisabledForeImage(const StringW& image) {
  disabledForeImage_ = image;
  Invalidate();
}

void CButtonUI::SetHotFont(int font) {
  hotFont_ = font;
  Invalidate();
}
void CButtonUI::SetPushedFont(int font) {
  pushedFont_ = font;
  Invalidate();
}
void CButtonUI::SetFocusedFont(int font) {
  focusedFont_ = font;
  Invalidate();
}
void CButtonUI::SetDisabledFont(int font) {
  disabledFont_ = font;
  Invalidate();
}
void CButtonUI::SetHotBkColor(DWORD color) {
  hotBkColor_ = color;
  Invalidate();
}
void CButtonUI::SetPushedBkColor(DWORD color) {
  pushedBkColor_ = color;
  Invalidate();
}
void CButtonUI::SetDisabledBkColor(DWORD color) {
  disabledBkColor_ = color;
  Invalidate();
}

void CButtonUI::SetBindTabIndex(int index) {
  // A negative index is ignored and the earlier one stays, so a binding cannot be removed this
  // way.
  if (index >= 0) bindTabIndex_ = index;
}

void CButtonUI::SetBindTabLayoutName(const wchar_t* name) {
  if (name) bindTabLayoutName_ = name;
}

// An index of 0 or more overrides the bound one: with bindTabIndex_ 2, a call with -1 selects page
// 2 and a call with 0 selects page 0. Nothing happens without a layout name, a manager or a
// control that answers to "TabLayout".
void CButtonUI::SelectBoundTabPage(int index) {
  if (bindTabLayoutName_.IsEmpty() || (bindTabIndex_ < 0 && index < 0) || !manager_) return;
  CControlUI* control = manager_->FindControlByName(bindTabLayoutName_);
  if (!control) return;
  auto* tab = static_cast<CTabLayoutUI*>(control->GetInterfaceByName(L"TabLayout"));
  if (tab) tab->SelectItem(index < 0 ? bindTabIndex_ : index);
}

// Brings the focus and disabled bits in line with the control before they are read; hover and
// press bits are left as the events set them.
void CButtonUI::RefreshStateBits(bool withWindow) {
  if (IsFocused()) {
    buttonState_ |= kButtonFocused;
  } else {
    buttonState_ &= ~kButtonFocused;
  }
  if (IsEnabled()) {
    buttonState_ &= ~kButtonDisabled;
  } else {
    buttonState_ |= kButtonDisabled;
  }
  if (withWindow && manager_ && manager_->GetHostWindow() && !::IsWindowEnabled(manager_->GetHostWindow())) {
    // Keeps the disabled bit alone, so while the host window is disabled an enabled button loses
    // its hover, press, capture and focus bits and takes its normal look.
    buttonState_ &= kButtonDisabled;
  }
}

void CButtonUI::PaintBkColor(HDC dc) {
  // Zero stands for "no colour set". Only the strongest state is asked: a pushed button without a
  // pushed colour gets the base background, even if a hot colour exists.
  DWORD color = 0;
  if (buttonState_ & kButtonDisabled) {
    color = disabledBkColor_;
  } else if (buttonState_ & kButtonPushed) {
    color = pushedBkColor_;
  } else if (buttonState_ & kButtonHot) {
    color = hotBkColor_;
  }
  if (color != 0) {
    CDrawEngine::FillColor(dc, paintRect_, AdjustColorByHsl(color));
    return;
  }
  CControlUI::PaintBkColor(dc);
}

void CButtonUI::PaintStatusImage(HDC dc) {
  RefreshStateBits(true);
  images_.Paint(*this, dc, images_.Pick(buttonState_, StateImages::Order::kPushedFirst));
}

void CButtonUI::PaintForeImage(HDC dc) {
  RefreshStateBits(true);
  StringW image;
  if (buttonState_ & kButtonDisabled) {
    image = disabledForeImage_;
  } else if (buttonState_ & kButtonPushed) {
    image = pushedForeImage_;
  } else if (buttonState_ & kButtonHot) {
    image = hotForeImage_;
  } else if (buttonState_ & kButtonFocused) {
    image = focusedForeImage_;
  }
  // The base foreground image is painted when the state has no image and also when its image could
  // not be drawn.
  if (!image.IsEmpty() && DrawImage(dc, image)) return;
  CControlUI::PaintForeImage(dc);
}

void CButtonUI::DrawLabelText(HDC dc, DWORD color, int font) {
  const StringW text = GetText();
  if (text.IsEmpty() || !manager_) return;
  const CUiRect padding = ScaleRect(textPadding_);
  // Works on a copy, so the scaled padding narrows only the text area and not the item itself.
  RECT rc = itemRect_;
  rc.left += padding.left;
  rc.top += padding.top;
  rc.right -= padding.right;
  rc.bottom -= padding.bottom;
  if (showHtml_) {
    int none = 0;
    CDrawEngine::DrawMarkupText(dc, manager_, rc, text, color, nullptr, nullptr, none, font, textStyle_);
  } else {
    CDrawEngine::DrawText(dc, manager_, rc, text, color, font, textStyle_);
  }
}

void CButtonUI::PaintText(HDC dc) {
  // Without the window check, the focus bit follows IsFocused() here even while the host window is
  // disabled.
  RefreshStateBits(false);
  if (!manager_ || GetText().IsEmpty()) return;
  // The manager's default is stored in the member at the first paint with text, so a later change
  // of that default does not reach this button unless the colour is set to 0 again.
  if (textColor_ == 0) textColor_ = manager_->GetDefaultTextColor();
  if (disabledTextColor_ == 0) disabledTextColor_ = manager_->GetDisabledTextColor();
  DWORD color = IsEnabled() ? textColor_ : disabledTextColor_;
  // Unlike the background, an unset colour falls through to the next state: a button both hot and
  // focused, with hotTextColor_ 0, is drawn in focusedTextColor_.
  if ((buttonState_ & kButtonPushed) && pushedTextColor_ != 0) {
    color = pushedTextColor_;
  } else if ((buttonState_ & kButtonHot) && hotTextColor_ != 0) {
    color = hotTextColor_;
  } else if ((buttonState_ & kButtonFocused) && focusedTextColor_ != 0) {
    color = focusedTextColor_;
  }
  // For fonts -1 means unset, so 0 is a real choice. Unset state fonts fall through like the
  // colours, ending at font_; a disabled button considers only disabledFont_ and font_.
  int font = font_;
  if (IsEnabled()) {
    if ((buttonState_ & kButtonPushed) && pushedFont_ != -1) {
      font = pushedFont_;
    } else if ((buttonState_ & kButtonHot) && hotFont_ != -1) {
      font = hotFont_;
    } else if ((buttonState_ & kButtonFocused) && focusedFont_ != -1) {
      font = focusedFont_;
    }
  } else if (disabledFont_ != -1) {
    font = disabledFont_;
  }
  DrawLabelText(dc, color, font);
}

}  // namespace Dovra
