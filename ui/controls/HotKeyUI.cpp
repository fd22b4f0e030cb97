/*
 * Implements a hot-key input that looks like a label until it gets the focus and then opens the
 * system hot-key window over itself. CHotKeyUI keeps the key, the modifiers and the text;
 * OpenNativeWindow creates a CHotKeyWnd, whose Init hands the combination to the system window.
 * Each change comes back through OnChange, which updates the owner and reports "textchanged". Loss
 * of the focus posts WM_CLOSE, and OnWindowDestroyed clears the owner's pointer and deletes the
 * window object.
 */
#include "ui/controls/HotKeyUI.h"

#include <commctrl.h>

#include "base/scoped_gdi.h"
#include "ui/controls/ButtonUI.h"
#include "ui/controls/NativeWindowPos.h"
#include "ui/core/AttributeValue.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/WindowMessages.h"
#include "ui/core/WindowWnd.h"

namespace Dovra {
namespace {

COLORREF ToColorRef(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

// The keyboard layout's name of a virtual key.
StringW KeyName(UINT virtualKey) {
  LONG scan = static_cast<LONG>(::MapVirtualKeyExW(virtualKey, MAPVK_VK_TO_VSC, ::GetKeyboardLayout(0)));
  // Page Up to the arrows, Insert and Delete share scan codes with the
  // number pad: only the extended bit names them apart.
  if ((virtualKey >= VK_PRIOR && virtualKey <= VK_DOWN) || virtualKey == VK_INSERT ||
      virtualKey == VK_DELETE) {
    // GetKeyNameTextW expects the layout of a key message's lParam, with the scan code from bit 16
    // and the extended flag at bit 24. Bit 0x100 lands there after the shift: Delete has scan code
    // 0x53, becomes 0x153 and is passed as 0x1530000.
    scan |= 0x100;
  }
  wchar_t name[260] = {};
  const int length = ::GetKeyNameTextW(scan << 16, name, 260);
  // A key without a name gives length 0 and so an empty string.
  return StringW(name, length > 0 ? length : 0);
}

}  // namespace

// The system hot-key window ("msctls_hotkey32") over a CHotKeyUI.
class CHotKeyWnd : public CWindowWnd {
 public:
  explicit CHotKeyWnd(CHotKeyUI* owner) : owner_(owner) {}

  // Creates the window over the owner and focuses it; false on failure.
  bool Init();
  void Detach() { owner_ = nullptr; }
  // "Ctrl + Shift + F5" of the window's combination; empty when none.
  StringW GetHotKeyName() const;

  const wchar_t* WindowClassName() const override { return L"HotKeyClass"; }
  const wchar_t* SuperclassName() const override { return HOTKEY_CLASSW; }
  LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnWindowDestroyed(HWND window) override;

 private:
  ~CHotKeyWnd() override = default;
  friend class CHotKeyUI;

  void OnPaint();
  void OnChange();

  // Null after Detach; the message handlers test it before use.
  CHotKeyUI* owner_;
  // Set at the end of Init; until then OnChange ignores notifications.
  bool initialised_ = false;
  bool created_ = false;  // A failed creation leaves the deletion to the owner.
};

bool CHotKeyWnd::Init() {
  CPaintManagerUI* manager = owner_->GetManager();
  if (manager == nullptr || manager->GetHostWindow() == nullptr) return false;
  FontEntry* font = manager->GetFontEntryById(owner_->GetFont());
  const RECT rc = PaddedToFont(owner_->GetPos(), owner_->GetTextPadding(), font->metrics.tmHeight);
  if (CreateInRect(manager->GetHostWindow(), nullptr, WS_CHILD | ES_AUTOHSCROLL, 0, rc) == nullptr)
    return false;
  created_ = true;
  SendToWindow(WM_SETFONT, reinterpret_cast<WPARAM>(font->font.Get()), TRUE);
  // The key goes in the low byte and the modifiers in the high byte. Ctrl + Shift + F5 is key 0x74
  // with modifiers 2 + 1, so 0x0374.
  SendToWindow(HKM_SETHOTKEY, MAKEWORD(owner_->virtualKey_, owner_->modifiers_));
  // Written straight into the field: SetText would write it back into this window, and opening it
  // is not a change to report.
  owner_->text_ = GetHotKeyName();
  ::EnableWindow(window_, owner_->IsEnabled());
  ::ShowWindow(window_, SW_SHOWNOACTIVATE);
  ::SetFocus(window_);
  initialised_ = true;
  return true;
}

StringW CHotKeyWnd::GetHotKeyName() const {
  const WORD hotKey = static_cast<WORD>(::SendMessageW(window_, HKM_GETHOTKEY, 0, 0));
  const BYTE key = LOBYTE(hotKey);
  const BYTE modifiers = HIBYTE(hotKey);
  // Both bytes must be zero for an empty name; modifiers held without a key still get one.
  if (key == 0 && modifiers == 0) return StringW();
  StringW name;
  if (modifiers & HOTKEYF_CONTROL) name += KeyName(VK_CONTROL) + L" + ";
  if (modifiers & HOTKEYF_SHIFT) name += KeyName(VK_SHIFT) + L" + ";
  if (modifiers & HOTKEYF_ALT) name += KeyName(VK_MENU) + L" + ";
  name += KeyName(key);
  return name;
}

LRESULT CHotKeyWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KILLFOCUS: {
      const LRESULT result = ::DefWindowProcW(window_, message, wParam, lParam);
      // Posted: destroying the window inside its own focus change would
      // tear it down under the system's feet.
      PostToWindow(WM_CLOSE);
      return result;
    }
    case WM_PAINT:
      // Replaces the system control's own drawing, so that the owner's colours and the names from
      // GetHotKeyName appear.
      OnPaint();
      return 0;
    case WM_KEYDOWN:
      // Return is reported to the owner and kept from the system control, so it cannot become the
      // hot key.
      if (wParam == VK_RETURN) {
        if (owner_ != nullptr && owner_->GetManager() != nullptr) {
          owner_->GetManager()->SendNotification(owner_, L"return");
        }
        return 0;
      }
      break;
    case WM_REFLECT_COMMAND:
      if (HIWORD(wParam) == EN_CHANGE) {
        OnChange();
      } else if (HIWORD(wParam) == EN_UPDATE) {
        ::InvalidateRect(window_, nullptr, FALSE);
      }
      return 0;
    // Answering 0 to WM_NCCALCSIZE makes the client area cover the whole window, which leaves no
    // room for a system border.
    case WM_NCCALCSIZE:
    case WM_NCACTIVATE:
      return 0;
    default:
      break;
  }
  return CWindowWnd::ProcessMessage(message, wParam, lParam);
}

void CHotKeyWnd::OnPaint() {
  const ppx::base::ScopedPaint paint(window_);
  HDC dc = paint.dc();
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(window_, &client);
  if (owner_ != nullptr) {
    {
      const ppx::base::ScopedBrush brush(::CreateSolidBrush(ToColorRef(owner_->nativeBkColor_)));
      ::FillRect(dc, &client, brush.Get());
    }
    const StringW name = GetHotKeyName();
    // A paint context starts with the system font, so the one set in Init has to be selected for
    // both the drawing and the measuring below.
    const ppx::base::ScopedSelectObject selectFont(
        dc, reinterpret_cast<HFONT>(::SendMessageW(window_, WM_GETFONT, 0, 0)));
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ToColorRef(owner_->GetTextColor()));
    RECT rc = client;
    ::DrawTextW(dc, name.GetData(), name.GetLength(), &rc, DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE);
    SIZE extent = {0, 0};
    ::GetTextExtentPoint32W(dc, name.GetData(), name.GetLength(), &extent);
    ::SetCaretPos(extent.cx, 0);
  }
}

void CHotKeyWnd::OnChange() {
  if (!initialised_ || owner_ == nullptr) return;
  const WORD hotKey = static_cast<WORD>(SendToWindow(HKM_GETHOTKEY));
  owner_->virtualKey_ = LOBYTE(hotKey);
  owner_->modifiers_ = HIBYTE(hotKey);
  // Modifiers alone are no hot key. A value of 0x0300 is stored as 0 and 0 with the fixed text,
  // while 0x0374 is stored as key 0x74 and modifiers 3.
  if (owner_->virtualKey_ == 0) {
    owner_->modifiers_ = 0;
    owner_->text_ = L"无";
  } else {
    owner_->text_ = GetHotKeyName();
  }
  owner_->Invalidate();
  // Sent last, when key, modifiers and text agree, so that a handler reads the new state.
  if (CPaintManagerUI* manager = owner_->GetManager()) manager->SendNotification(owner_, L"textchanged");
}

void CHotKeyWnd::OnWindowDestroyed(HWND /*window*/) {
  if (!created_) return;
  if (owner_ != nullptr) {
    owner_->window_ = nullptr;
    // Has the label painted again where the window was.
    owner_->Invalidate();
  }
  delete this;
}

CHotKeyUI::CHotKeyUI() {
  textPadding_ = RECT{4, 3, 4, 3};
  SetBkColor(0xFFFFFFFF);
}

CHotKeyUI::~CHotKeyUI() { CloseDetached(window_); }

StringW CHotKeyUI::GetClassName() const { return L"HotKey"; }

void* CHotKeyUI::GetInterfaceByName(const StringW& name) {
  if (name == StringW(L"HotKey")) return this;
  return CLabelUI::GetInterfaceByName(name);
}

UINT CHotKeyUI::GetControlFlags() const {
  return IsEnabled() ? UINT{kControlFlagTabStop | kControlFlagSetCursor} : 0u;
}

HWND CHotKeyUI::GetNativeWindow() const { return window_ != nullptr ? window_->GetHWND() : nullptr; }

void CHotKeyUI::SetEnabled(bool enable) {
  CLabelUI::SetEnabled(enable);
  // Asks for the resulting state instead of trusting the argument, and drops the hot bit so that
  // it does not show again after re-enabling.
  if (!IsEnabled()) buttonState_ = 0;
}

void CHotKeyUI::SetText(const StringW& text) {
  // Changes only the shown text, not the stored combination. Opening the window or a change in it
  // replaces this text with the combination's name.
  text_ = text;
  measureNeeded_ = true;
  if (window_ != nullptr) ::SetWindowTextW(window_->GetHWND(), text_.GetData());
  Invalidate();
}

void CHotKeyUI::SetVisible(bool visible) {
  // Hiding may take the focus, and "killfocus" handlers may delete this.
  ControlLifeGuard alive(this);
  CLabelUI::SetVisible(visible);
  if (!alive.IsAlive()) return;
  // The window is not destroyed here: once it loses the keyboard focus it closes itself.
  if (!IsVisible() && window_ != nullptr && manager_ != nullptr) manager_->SetFocusControl(nullptr);
}

void CHotKeyUI::SetParentVisible(bool visible) {
  ControlLifeGuard alive(this);
  CLabelUI::SetParentVisible(visible);
  if (!alive.IsAlive()) return;
  if (!IsVisible() && window_ != nullptr && manager_ != nullptr) manager_->SetFocusControl(nullptr);
}

void CHotKeyUI::SetHotKey(WORD virtualKey, WORD modifiers) {
  virtualKey_ = virtualKey;
  modifiers_ = modifiers;
  // Only the low byte of each value is passed on. With no window open the pair is just stored, and
  // Init hands it over later.
  if (window_ != nullptr) window_->SendToWindow(HKM_SETHOTKEY, MAKEWORD(virtualKey_, modifiers_));
}

void CHotKeyUI::SetNormalImage(const StringW& image) {
  images_.normal = image;
  Invalidate();
}

void CHotKeyUI::SetHotImage(const StringW& image) {
  images_.hot = image;
  Invalidate();
}

void CHotKeyUI::SetFocusedImage(const StringW& image) {
  images_.focused = image;
  Invalidate();
}

void CHotKeyUI::SetDisabledImage(const StringW& image) {
  images_.disabled = image;
  Invalidate();
}

void CHotKeyUI::OpenNativeWindow() {
  // Overwrites the pointer, so this may run only while no window is open.
  window_ = new CHotKeyWnd(this);
  if (!window_->Init()) {
    // A failed Init has not set created_, so the object has not deleted itself and is freed here.
    delete window_;
    window_ = nullptr;
  }
  Invalidate();
}

bool CHotKeyUI::HasNativeWindow() const { return window_ != nullptr; }

void CHotKeyUI::OpenOnFocus() { OpenNativeWindow(); }

void CHotKeyUI::OnPress(const ControlEvent& /*event*/) {
  // Covers a control that still has the focus although its window has closed: pressing it opens
  // the window again.
  if (IsFocused() && window_ == nullptr) OpenNativeWindow();
}

bool CHotKeyUI::OnHover(const ControlEvent& event, bool enabled) {
  if (!enabled) return true;
  if (event.type == kEventMouseEnter) {
    buttonState_ |= kButtonHot;
  } else {
    // Anything that is not a mouse enter counts as a leave.
    buttonState_ &= ~UINT{kButtonHot};
  }
  Invalidate();
  return true;
}

void CHotKeyUI::SetAttribute(const StringW& name, const StringW& value) {
  // Matched with case, unlike most controls' attributes.
  if (StringW* image = images_.Find(name, kInputImages, L"", true)) {
    *image = value;
    Invalidate();
  } else if (name == StringW(L"nativebkcolor")) {
    SetNativeBkColor(ParseColorValue(value.GetData()));
  } else {
    CLabelUI::SetAttribute(name, value);
  }
}

CUiSize CHotKeyUI::MeasureSize(SIZE available) {
  if (fixedHeight_ > 0 || manager_ == nullptr) return CControlUI::MeasureSize(available);
  // Leaves 3 pixels each above and below the text, matching the default padding: a font 16 high
  // gives 22.
  return CUiSize(fixedWidth_, manager_->GetFontEntryById(font_)->metrics.tmHeight + 6);
}

void CHotKeyUI::PaintStatusImage(HDC dc) { PaintStateImage(dc, buttonState_, images_); }

void CHotKeyUI::PaintText(HDC dc) {
  if (manager_ == nullptr) return;
  // Resolved before the test for empty text, because the native window paints with GetTextColor
  // and needs the default even when the label has nothing to draw.
  if (textColor_ == 0) textColor_ = manager_->GetDefaultTextColor();
  if (disabledTextColor_ == 0) disabledTextColor_ = manager_->GetDisabledTextColor();
  if (text_.IsEmpty()) return;
  RECT rc = itemRect_;
  rc.left += textPadding_.left;
  rc.top += textPadding_.top;
  rc.right -= textPadding_.right;
  rc.bottom -= textPadding_.bottom;
  CDrawEngine::DrawText(dc, manager_, rc, text_, IsEnabled() ? textColor_ : disabledTextColor_, font_,
                        textStyle_ | DT_SINGLELINE);
}

}  // namespace Dovra
