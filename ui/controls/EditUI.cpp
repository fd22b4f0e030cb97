/*
 * Paints a one-line text field and lays a native edit window over it while the user types. The
 * control holds the settings: setters store the value first and, where the window has a matching
 * message, pass it on if one is open. A null window_ means closed, so it is tested before each
 * use. Focus or a press opens the window, and SetPos and Move keep it over the control. Painting
 * picks an image from buttonState_ and then draws the text, its mask or the tip.
 */
#include "ui/controls/EditUI.h"

#include "ui/controls/ButtonUI.h"
#include "ui/controls/EditWnd.h"
#include "ui/core/AttributeValue.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ResourceCatalog.h"

namespace Dovra {
namespace {

bool Is(const StringW& name, const wchar_t* expected) { return name.CompareNoCase(StringW(expected)) == 0; }

}  // namespace

CEditUI::CEditUI() {
  textPadding_ = RECT{4, 3, 4, 3};
  SetBkColor(0xFFFFFFFF);
}

CEditUI::~CEditUI() { CloseDetached(window_); }

StringW CEditUI::GetClassName() const { return L"Edit"; }

void* CEditUI::GetInterfaceByName(const StringW& name) {
  if (Is(name, L"Edit")) return this;
  return CLabelUI::GetInterfaceByName(name);
}

// A disabled edit reports no flags, so it is neither a tab stop nor asks to set the cursor.
UINT CEditUI::GetControlFlags() const {
  return IsEnabled() ? UINT{kControlFlagTabStop | kControlFlagSetCursor} : 0u;
}

HWND CEditUI::GetNativeWindow() const { return window_ != nullptr ? window_->GetHWND() : nullptr; }

// The text is stored even when no window is open, and measureNeeded_ is set because the stored
// text has changed.
void CEditUI::SetText(const StringW& text) {
  text_ = text;
  measureNeeded_ = true;
  if (window_ != nullptr) ::SetWindowTextW(window_->GetHWND(), text_.GetData());
  Invalidate();
}

void CEditUI::SetMaxChar(UINT count) {
  maxChar_ = count;
  // EM_LIMITTEXT limits what the user can enter; it does not shorten text already there or text
  // put in by SetText.
  if (window_ != nullptr) window_->SendToWindow(EM_LIMITTEXT, maxChar_);
}

void CEditUI::SetReadOnly(bool readOnly) {
  if (readOnly_ == readOnly) return;
  readOnly_ = readOnly;
  if (window_ != nullptr) window_->SendToWindow(EM_SETREADONLY, readOnly_);
  Invalidate();
}

void CEditUI::SetPasswordChar(wchar_t ch) {
  if (passwordChar_ == ch) return;
  passwordChar_ = ch;
  // Sent only in password mode, because a non-zero character would make a plain edit start
  // masking.
  if (window_ != nullptr && password_) window_->SendToWindow(EM_SETPASSWORDCHAR, passwordChar_);
  Invalidate();
}

void CEditUI::SetPassword(bool password) {
  if (password_ == password) return;
  password_ = password;
  Invalidate();
  if (window_ == nullptr) return;
  // The style bit alone does not change how an existing edit draws: the
  // password character does, and it keeps the style in step.
  HWND native = window_->GetHWND();
  const LONG_PTR style = ::GetWindowLongPtrW(native, GWL_STYLE);
  ::SetWindowLongPtrW(native, GWL_STYLE,
                      password_ ? (style | ES_PASSWORD) : (style & ~LONG_PTR{ES_PASSWORD}));
  // Zero switches the masking off, so the edit draws its real characters again.
  window_->SendToWindow(EM_SETPASSWORDCHAR, password_ ? passwordChar_ : 0);
  ::InvalidateRect(native, nullptr, TRUE);
}

// Only the stored style bits change; unlike SetReadOnly, this sends nothing to an open window.
void CEditUI::SetNumberOnly(bool numberOnly) {
  if (numberOnly) {
    extraStyles_ |= ES_NUMBER;
  } else {
    extraStyles_ &= ~UINT{ES_NUMBER};
  }
}

void CEditUI::SetNormalImage(const StringW& image) {
  images_.normal = image;
  Invalidate();
}

void CEditUI::SetHotImage(const StringW& image) {
  images_.hot = image;
  Invalidate();
}

void CEditUI::SetFocusedImage(const StringW& image) {
  images_.focused = image;
  Invalidate();
}

void CEditUI::SetDisabledImage(const StringW& image) {
  images_.disabled = image;
  Invalidate();
}

// For resource text, tipValue_ is the key and the catalog is asked on every call, so a changed
// catalog entry shows at the next paint.
StringW CEditUI::GetTipValue() const {
  if (!IsResourceText()) return tipValue_;
  return CResourceCatalog::GetInstance()->GetText(tipValue_.GetData());
}

void CEditUI::SetEnabled(bool enable) {
  CLabelUI::SetEnabled(enable);
  // The hot bit has to go here: OnHover leaves buttonState_ alone while the control is disabled,
  // so the bit would still be set on enabling again.
  if (!IsEnabled()) buttonState_ = 0;
}

void CEditUI::SetVisible(bool visible) {
  // Hiding may take the focus, and "killfocus" handlers may delete this.
  ControlLifeGuard alive(this);
  CLabelUI::SetVisible(visible);
  if (!alive.IsAlive()) return;
  // An edit that is now hidden must not keep its native window in use, so the focus is given up.
  // This stays the last statement because focus handlers may delete the control.
  if (!IsVisible() && window_ != nullptr && manager_ != nullptr) manager_->SetFocusControl(nullptr);
}

void CEditUI::SetParentVisible(bool visible) {
  // Needed for the same reason as in SetVisible: the base call can run handlers that delete this
  // control.
  ControlLifeGuard alive(this);
  CLabelUI::SetParentVisible(visible);
  if (!alive.IsAlive()) return;
  if (!IsVisible() && window_ != nullptr && manager_ != nullptr) manager_->SetFocusControl(nullptr);
}

void CEditUI::SetPos(const RECT& rc, bool invalidate) {
  // The base class goes first so that the control has its new rectangle before CalcPos works out
  // the window's place.
  CLabelUI::SetPos(rc, invalidate);
  if (window_ == nullptr) return;
  const RECT pos = window_->CalcPos();
  ::SetWindowPos(window_->GetHWND(), nullptr, pos.left, pos.top, pos.right - pos.left, pos.bottom - pos.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void CEditUI::Move(int dx, int dy, bool invalidate) {
  CLabelUI::Move(dx, dy, invalidate);
  if (window_ == nullptr) return;
  const RECT pos = window_->CalcPos();
  ::SetWindowPos(window_->GetHWND(), nullptr, pos.left, pos.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CEditUI::OpenNativeWindow() {
  window_ = CEditWnd::Open(this);
  Invalidate();
  return window_ != nullptr;
}

bool CEditUI::HasNativeWindow() const { return window_ != nullptr; }

void CEditUI::OpenOnFocus() { OpenNativeWindow(); }

// A press on a focused edit without a window opens one and stops there; the press itself is not
// passed on. With a window already open, the press places the caret, unless autoSelAll_ is set,
// which leaves the selection as it is. Without focus or window nothing happens here.
void CEditUI::OnPress(const ControlEvent& event) {
  if (IsFocused() && window_ == nullptr) {
    if (OpenNativeWindow() && ::PtInRect(&itemRect_, event.mouse)) {
      const int length = ::GetWindowTextLengthW(window_->GetHWND());
      // Selects the whole text: "abc" gives the range 0 to 3. For an empty text the range 0 to 1
      // selects nothing.
      window_->SendToWindow(EM_SETSEL, 0, length == 0 ? 1 : length);
    }
    return;
  }
  if (window_ != nullptr && !autoSelAll_) {
    // The caret goes where the press was.
    const POINT at = {event.mouse.x - itemRect_.left - textPadding_.left,
                      event.mouse.y - itemRect_.top - textPadding_.top};
    // Drops the old selection before the press is replayed. The point is relative to the padded
    // text area: with the box's left edge at 100 and a padding of 4, a press at 120 arrives as x =
    // 16.
    window_->SendToWindow(EM_SETSEL, 0, 0);
    window_->SendToWindow(WM_LBUTTONDOWN, event.wParam, MAKELPARAM(at.x, at.y));
  }
}

// An event other than kEventMouseEnter is treated as the mouse leaving. The result tells the
// caller whether the event is dealt with: false for an enter, true for a leave.
bool CEditUI::OnHover(const ControlEvent& event, bool enabled) {
  if (event.type == kEventMouseEnter) {
    // The test of the hot bit saves a repaint when the edit is already hot.
    if (enabled && ::PtInRect(&itemRect_, event.mouse) && !(buttonState_ & kButtonHot)) {
      buttonState_ |= kButtonHot;
      Invalidate();
    }
    return false;  // The label sees the enter too.
  }
  if (enabled) {
    buttonState_ &= ~UINT{kButtonHot};
    Invalidate();
  }
  return true;
}

void CEditUI::SetAttribute(const StringW& name, const StringW& value) {
  if (Is(name, L"readonly")) {
    SetReadOnly(ParseBoolValue(value));
  } else if (Is(name, L"numberonly")) {
    SetNumberOnly(ParseBoolValue(value));
  } else if (name == StringW(L"autoselall")) {
    // Matched with case, value included, unlike the other switches.
    SetAutoSelAll(value == StringW(L"true"));
  } else if (Is(name, L"password")) {
    SetPassword(ParseBoolValue(value));
  } else if (Is(name, L"passwordchar")) {
    // Only the first character of the value counts; an empty value stores zero.
    SetPasswordChar(value.IsEmpty() ? L'\0' : value.GetAt(0));
  } else if (Is(name, L"maxchar")) {
    SetMaxChar(static_cast<UINT>(ParseIntValue(value.GetData())));
  } else if (StringW* image = images_.Find(name, kInputImages)) {
    *image = value;
    // Find returned the image slot itself, and writing through it bypasses the image setters, so
    // the repaint they would ask for is made here.
    Invalidate();
  } else if (Is(name, L"tipvalue")) {
    SetTipValue(value);
  } else if (Is(name, L"tipvaluecolor")) {
    SetTipValueColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"nativetextcolor")) {
    SetNativeEditTextColor(ParseColorValue(value.GetData()));
  } else if (Is(name, L"nativebkcolor")) {
    SetNativeEditBkColor(ParseColorValue(value.GetData()));
  } else {
    // Names not matched above go to the label, so a name handled in this chain never reaches it.
    CLabelUI::SetAttribute(name, value);
  }
}

CUiSize CEditUI::MeasureSize(SIZE available) {
  // A fixed height, or no manager to ask for a font, leaves the measuring to the base control.
  if (fixedHeight_ > 0 || manager_ == nullptr) return CControlUI::MeasureSize(available);
  // With a font 16 high the edit asks for 22. The extra 6 is constant and does not follow
  // textPadding_.
  return CUiSize(Scale(fixedWidth_), manager_->GetFontEntryById(font_)->metrics.tmHeight + 6);
}

void CEditUI::PaintStatusImage(HDC dc) { PaintStateImage(dc, buttonState_, images_); }

void CEditUI::PaintText(HDC dc) {
  if (manager_ == nullptr) return;
  // Zero stands for "not set". The manager's colour is stored at the first paint, so a later
  // change of its default does not reach this control.
  if (textColor_ == 0) textColor_ = manager_->GetDefaultTextColor();
  if (disabledTextColor_ == 0) disabledTextColor_ = manager_->GetDisabledTextColor();
  const StringW text = GetText();
  const StringW tip = GetTipValue();
  StringW shown;
  DWORD color = textColor_;
  // Text equal to the tip is drawn as the tip. This comes before the password case so that the tip
  // stays readable.
  if (text.IsEmpty() || text == tip) {
    shown = tip;
    color = tipValueColor_;
  } else if (password_) {
    // One mask character per character step, surrogate pairs included.
    for (const wchar_t* p = text.GetData(); *p != L'\0'; p = ::CharNextW(p)) shown += StringW(passwordChar_);
  } else {
    shown = text;
  }
  if (shown.IsEmpty()) return;
  RECT rc = itemRect_;
  // With the constructor's padding of 4, 3, 4, 3 a box of 100 by 24 leaves 92 by 18 for the text.
  rc.left += textPadding_.left;
  rc.top += textPadding_.top;
  rc.right -= textPadding_.right;
  rc.bottom -= textPadding_.bottom;
  // The disabled colour replaces the tip's colour too. DT_SINGLELINE is added here, so the text
  // stays on one line even if textStyle_ lacks it.
  CDrawEngine::DrawText(dc, manager_, rc, shown, IsEnabled() ? color : disabledTextColor_, font_,
                        textStyle_ | DT_SINGLELINE);
}

}  // namespace Dovra
