/*
 * Shows the selected item's text in a closed box and drops the items down in a popup window. The
 * box's constructor makes the CComboBoxWnd and that makes its list, so items can be added before a
 * window exists; OnInitialize creates the window later. Activate shows it, and it hides on losing
 * the focus, which Return, Escape and a click on an item imitate with a posted WM_KILLFOCUS. The
 * popup has its own paint manager, so Notify relays list events to the box's manager. Either side
 * may go first: Detach and OnWindowDestroyed cut the link between them.
 */
#include "ui/controls/ComboBoxUI.h"

#include <algorithm>

#include "ui/controls/ListHeaderUI.h"
#include "ui/core/AttributeValue.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/ShadowUI.h"
#include "ui/core/TextStyleAttributes.h"
#include "ui/core/VerticalLayoutUI.h"

namespace Dovra {

namespace {

bool Is(const StringW& name, const wchar_t* literal) { return name.CompareNoCase(literal) == 0; }

// The values equal the kButton bits of the button controls; PaintStatusImage gives the word to
// StateImages::Pick.
enum : UINT {
  kFocused = 0x01,
  kDisabled = 0x04,
  kHot = 0x08,
  kPushed = 0x10,
  kCaptured = 0x40,
};

// The control or its nearest ancestor that is a list item.
CControlUI* ListItemOf(CControlUI* control) {
  // A click may come from a control nested inside an item, so the search climbs the parents.
  for (CControlUI* c = control; c != nullptr; c = c->GetParent()) {
    if (c->GetInterfaceByName(L"ListItem") != nullptr) return c;
  }
  return nullptr;
}

}  // namespace

// ---- CComboBoxWnd ----

CComboBoxWnd::CComboBoxWnd() : list_(new CListUI) { list_->SetManager(&manager_, nullptr, false); }

CComboBoxWnd::~CComboBoxWnd() {
  // Until OnCreate has added the list to the root, nothing else owns it, so it is deleted here.
  if (!listInstalled_) delete list_;
}

const wchar_t* CComboBoxWnd::WindowClassName() const { return L"ComboWnd"; }

UINT CComboBoxWnd::WindowClassStyle() const {
  // The system's drop shadow is left out when the box shows a shadow of its own, or there would be
  // two.
  return owner_ != nullptr && owner_->IsShowShadow() ? 0u : static_cast<UINT>(CS_DROPSHADOW);
}

void CComboBoxWnd::Init(CComboBoxUI* owner) {
  // Must come before Create: WM_CREATE arrives during that call, and OnCreate reads the owner's
  // attributes, shadow and DPI.
  owner_ = owner;
  CPaintManagerUI* ownerManager = owner->GetManager();
  HWND parent = ownerManager != nullptr ? ownerManager->GetHostWindow() : nullptr;
  if (Create(parent, nullptr, WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0) == nullptr) return;
  HWND top = parent != nullptr ? ::GetAncestor(parent, GA_ROOT) : nullptr;
  // WM_NCACTIVATE with TRUE makes the top-level window draw its caption as active.
  if (top != nullptr) ::SendMessageW(top, WM_NCACTIVATE, TRUE, 0);
}

LRESULT CComboBoxWnd::OnCreate() {
  manager_.BindWindow(window_);
  root_ = new CVerticalLayoutUI;
  root_->SetManager(&manager_, nullptr, true);
  // These are defaults; the owner's drop box attributes are applied after them and so can override
  // them.
  list_->SetInset(RECT{1, 1, 1, 1});
  list_->SetBkColor(0xFFFFFFFF);
  list_->SetBorderColor(0xFFC6C7D2);
  list_->SetBorderSize(RECT{1, 1, 1, 1});
  list_->EnableScrollBar(true, true);
  if (list_->GetHeader() != nullptr) list_->GetHeader()->SetVisible(false);
  if (owner_ != nullptr && !owner_->GetDropBoxAttributeList().IsEmpty()) {
    list_->ApplyAttributeList(owner_->GetDropBoxAttributeList());
  }
  root_->Add(list_);
  listInstalled_ = true;

  CPaintManagerUI* ownerManager = owner_ != nullptr ? owner_->GetManager() : nullptr;
  if (ownerManager != nullptr && ownerManager->GetShadow() != nullptr && manager_.GetShadow() != nullptr) {
    ownerManager->GetShadow()->CopyTo(manager_.GetShadow());
    manager_.GetShadow()->EnableShadow(owner_->IsShowShadow());
  }
  manager_.SetRootControl(root_);
  manager_.AddNotifyListener(this);
  // This manager does not share the box's scaler, and DropDown scales the drop size with it, so it
  // needs the same DPI.
  if (ownerManager != nullptr) manager_.ChangeDpi(ownerManager->GetDpiScaler()->GetDpi());
  return 0;
}

void CComboBoxWnd::DropDown(bool show) {
  if (window_ == nullptr) return;
  if (!show) {
    ::ShowWindow(window_, SW_HIDE);
    return;
  }
  if (owner_ == nullptr || owner_->GetManager() == nullptr) return;
  const SIZE drop = manager_.GetDpiScaler()->ScaleSize(owner_->GetDropBoxSize());
  const CUiRect& box = owner_->GetPos();
  HWND ownerWindow = owner_->GetManager()->GetHostWindow();
  HWND top = ::GetAncestor(ownerWindow, GA_ROOT);
  POINT origin = {box.left, box.bottom};
  ::ClientToScreen(top != nullptr ? top : ownerWindow, &origin);
  // A drop width of 0 means as wide as the box.
  const int width = drop.cx > 0 ? drop.cx : box.GetWidth();
  int height = 0;
  for (int i = 0; i < list_->GetCount(); ++i) {
    CControlUI* item = list_->GetItemAt(i);
    // Hidden items take no room in the list.
    if (item->IsVisible()) height += item->MeasureSize(CUiSize(width, 0)).cy;
  }
  const CUiRect inset = list_->GetInset();
  // The drop height is an upper limit: five items of 24 with insets of 1 and 1 need 122, which a
  // limit of 150 leaves alone, while ten need 242 and are cut to 150.
  height = std::min<int>(height + inset.top + inset.bottom, drop.cy);

  // Near the bottom of the work area the list opens above the box instead
  // of running off the screen.
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  if (::GetMonitorInfoW(::MonitorFromWindow(ownerWindow, MONITOR_DEFAULTTONEAREST), &monitor) &&
      origin.y + height > monitor.rcWork.bottom) {
    // The origin is the box's bottom edge, so both heights are taken off. With a box from 900 to
    // 924 and a list 150 high, 924 - 174 = 750, and the list ends at 900, the box's top.
    origin.y -= box.GetHeight() + height;
  }
  ::SetWindowPos(window_, HWND_TOPMOST, origin.x, origin.y, width, height, SWP_SHOWWINDOW);
  ::SetFocus(window_);
  // The window holds the keyboard focus from here on, and losing it is what closes the list again.
  list_->SetFocus();
}

void CComboBoxWnd::Detach() {
  // Cleared first, so that neither OnWindowDestroyed nor Notify reaches into a box that is being
  // destroyed. With a window, OnWindowDestroyed deletes this object; without one it is deleted
  // below. Either way the caller must not use it again.
  owner_ = nullptr;
  if (window_ != nullptr && ::IsWindow(window_)) {
    // Callers under way keep this object: its deletion waits for them.
    ::DestroyWindow(window_);
  } else {
    delete this;
  }
}

bool CComboBoxWnd::IsOnItem(POINT point) const {
  CControlUI* control = manager_.FindControlAt(point);
  // Using the scroll bar must not count as choosing an item, as that would close the list.
  if (control == nullptr || control->GetInterfaceByName(L"ScrollBar") != nullptr) return false;
  return ListItemOf(control) != nullptr;
}

LRESULT CComboBoxWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate();
    case WM_KILLFOCUS:
      // wParam is the window that gets the focus. The posted messages below carry 0, which differs
      // from window_, so they hide the list too.
      if (reinterpret_cast<HWND>(wParam) != window_) Show(false);
      break;
    case WM_KEYDOWN:
      // Posted, not handled at once, so that the list receives this key before the window hides.
      if (wParam == VK_RETURN || wParam == VK_ESCAPE) ::PostMessageW(window_, WM_KILLFOCUS, 0, 0);
      break;
    case WM_LBUTTONDOWN: {
      // The casts keep the sign, since a captured mouse can lie outside the window: 0xFFFB is -5,
      // not 65531.
      const POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      pressedOnItem_ = IsOnItem(point);
      break;
    }
    case WM_LBUTTONUP: {
      const POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      // Press and release must both be on an item, so a drag that starts on the scroll bar leaves
      // the list open. Posting lets the release reach the list first.
      if (pressedOnItem_ && IsOnItem(point)) ::PostMessageW(window_, WM_KILLFOCUS, 0, 0);
      pressedOnItem_ = false;
      break;
    }
    case WM_CLOSE:
      if (owner_ != nullptr) {
        owner_->SetManager(owner_->GetManager(), owner_->GetParent(), false);
        // The qualified calls go to the container base whatever the box overrides, so they reach
        // the box's own children.
        for (int i = 0; i < owner_->CContainerUI::GetCount(); ++i) {
          owner_->CContainerUI::GetItemAt(i)->SetPos(RECT{0, 0, 0, 0});
        }
        owner_->SetFocus();
      }
      break;
    default:
      break;
  }
  LRESULT result = 0;
  // Apart from WM_CREATE, the cases above only add to the normal handling: the message still goes
  // to the manager, then to the window base.
  if (manager_.HandleWindowMessage(message, wParam, lParam, result)) return result;
  return CWindowWnd::ProcessMessage(message, wParam, lParam);
}

void CComboBoxWnd::OnWindowDestroyed(HWND /*window*/) {
  // An owner is still set only when the window goes before the box. The box must be told before
  // the delete, as its destructor would otherwise call Detach on a dead object.
  if (owner_ != nullptr) {
    owner_->ForgetDropWindow();
    owner_->ClearPushed();
    owner_->Invalidate();
    owner_ = nullptr;
  }
  delete this;
}

void CComboBoxWnd::Notify(Notification& msg) {
  if (owner_ == nullptr) return;
  // The owner's handlers run from here and may take the owner out: nothing
  // of it is touched after they return.
  if (msg.type == StringW(L"click")) {
    // The sender can be a part of the item, while the text wanted is the item's.
    CControlUI* item = ListItemOf(msg.sender);
    if (item != nullptr) owner_->SetText(item->GetText());
    if (owner_->GetManager() != nullptr) owner_->GetManager()->SendNotification(msg.sender, L"click");
  } else if (msg.type == StringW(L"itemselect")) {
    // For "itemselect" wParam is the index of the item in the list.
    CControlUI* item = list_->GetItemAt(static_cast<int>(msg.wParam));
    if (item != nullptr) owner_->SetText(item->GetText());
    if (owner_->GetManager() != nullptr) owner_->GetManager()->DispatchNotification(msg, false);
  }
}

// ---- CComboBoxUI ----

CComboBoxUI::CComboBoxUI() : popup_(new CComboBoxWnd) {}

CComboBoxUI::~CComboBoxUI() {
  // The popup window must not outlive the box it drops down from.
  if (popup_ != nullptr) {
    CComboBoxWnd* popup = popup_;
    // Cleared before Detach, so that a call arriving while the window is torn down finds no list.
    popup_ = nullptr;
    popup->Detach();
  }
}

StringW CComboBoxUI::GetClassName() const { return L"ComboBox"; }

void* CComboBoxUI::GetInterfaceByName(const StringW& name) {
  if (Is(name, L"ComboBox")) return static_cast<CComboBoxUI*>(this);
  if (Is(name, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
  return CContainerUI::GetInterfaceByName(name);
}

UINT CComboBoxUI::GetControlFlags() const { return kControlFlagTabStop | kControlFlagSetCursor; }

// Null once the popup is gone, so callers check the result.
CListUI* CComboBoxUI::GetList() const { return popup_ != nullptr ? popup_->GetList() : nullptr; }

bool CComboBoxUI::Activate() {
  if (!CControlUI::Activate()) return false;
  // A listener may take the box out or close its window: then nothing
  // drops down any more.
  ControlLifeGuard alive(this);
  // Sent before the list is measured, so a listener can still fill it and DropDown counts the new
  // items.
  if (manager_ != nullptr) manager_->SendNotification(this, L"predropdown");
  if (!alive.IsAlive()) return false;
  if (popup_ != nullptr) popup_->DropDown(true);
  if (manager_ != nullptr) manager_->SendNotification(this, L"dropdown");
  if (!alive.IsAlive()) return false;
  Invalidate();
  return true;
}

StringW CComboBoxUI::GetText() const {
  CListUI* list = GetList();
  if (list == nullptr) return StringW();
  // Read from the selection on each call, so PaintText follows it; without an item the text is
  // empty.
  CControlUI* item = list->GetItemAt(list->GetCurrentSelection());
  return item != nullptr ? item->GetText() : StringW();
}

void CComboBoxUI::SetPos(const RECT& rc, bool invalidate) {
  if (itemRect_ == rc) return;
  // The open list was placed by the old rectangle and would be left standing apart from the box.
  if (popup_ != nullptr && popup_->GetHWND() != nullptr) popup_->DropDown(false);
  CContainerUI::SetPos(rc, invalidate);
}

void CComboBoxUI::Move(int dx, int dy, bool invalidate) { CControlUI::Move(dx, dy, invalidate); }

void CComboBoxUI::SetEnabled(bool enable) {
  CContainerUI::SetEnabled(enable);
  // Drops hot and pushed bits that would otherwise still be set when the box is enabled again.
  if (!IsEnabled()) buttonState_ = 0;
}

void CComboBoxUI::OnInitialize() {
  // The window is made here because Init takes the manager's host window as parent; a second call
  // keeps the existing one.
  if (popup_ != nullptr && popup_->GetHWND() == nullptr) popup_->Init(this);
}

void CComboBoxUI::HandleEvent(ControlEvent& event) {
  if (HandOnMouseEvent(event, parent_, [&] { CContainerUI::HandleEvent(event); })) return;
  switch (event.type) {
    case kEventSetFocus:
    case kEventKillFocus:
      Invalidate();
      return;
    case kEventButtonDown:
      if (!IsEnabled()) return;
      Activate();
      buttonState_ |= kPushed | kCaptured;
      return;
    case kEventButtonUp:
      if ((buttonState_ & kCaptured) != 0) {
        buttonState_ &= ~kCaptured;
        Invalidate();
      }
      return;
    case kEventMouseMove:
    case kEventContextMenu:
      return;
    case kEventKeyDown:
      if (event.key == VK_F4) Activate();
      return;
    case kEventMouseEnter:
      if (PtInRect(&itemRect_, event.mouse)) {
        buttonState_ |= kHot;
        Invalidate();
      }
      return;
    case kEventMouseLeave:
      if ((buttonState_ & kHot) != 0) {
        buttonState_ &= ~kHot;
        Invalidate();
      }
      return;
    default:
      break;
  }
  // Goes to the control base, passing over the container's own event handling.
  CControlUI::HandleEvent(event);
}

void CComboBoxUI::SetAttribute(const StringW& name, const StringW& value) {
  const wchar_t* v = value.GetData();
  if (ApplyTextStyleAttribute(textStyle_, name, value, kComboTextStyle)) {
    // "align", "valign", "endellipsis", "wordbreak".
  } else if (Is(name, L"font")) {
    font_ = ParseIntValue(v);
    Invalidate();
  } else if (Is(name, L"textcolor")) {
    textColor_ = ParseColorValue(v);
    Invalidate();
  } else if (Is(name, L"disabledtextcolor")) {
    disabledTextColor_ = ParseColorValue(v);
    Invalidate();
  } else if (Is(name, L"textpadding")) {
    textPadding_ = ParseRectValue(v);
    Invalidate();
  } else if (Is(name, L"showhtml")) {
    showHtml_ = ParseBoolValue(value);
    Invalidate();
  } else if (Is(name, L"showshadow")) {
    showShadow_ = ParseBoolValue(value);
    Invalidate();
  } else if (StringW* image = images_.Find(name)) {
    *image = value;
    Invalidate();
  } else if (Is(name, L"dropboxattribute")) {
    // Only stored: OnCreate applies it when the popup window is made, so a later change does not
    // reach the list.
    dropBoxAttributes_ = value;
  } else if (Is(name, L"dropboxsize")) {
    // The width starts at 0, for which DropDown uses the box's width.
    int numbers[2] = {0, 0};
    ParseIntList(v, numbers, 2);
    dropBoxSize_ = SIZE{numbers[0], numbers[1]};
  } else if (StringW* image = arrowImages_.Find(name, StateImages::kAll, L"arrow")) {
    *image = value;
    // Names beginning with "item" belong to the list, so this test comes after the box's own
    // attributes; without a list they are dropped.
    Invalidate();
  } else if (name.GetLength() >= 4 && name.Left(4).CompareNoCase(L"item") == 0) {
    if (CListUI* list = GetList()) list->SetAttribute(name, value);
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

CUiSize CComboBoxUI::MeasureSize(SIZE available) {
  if (fixedHeight_ != 0) return CContainerUI::MeasureSize(available);
  int fontHeight = 0;
  if (manager_ != nullptr) {
    const FontEntry* font = manager_->GetDefaultFontEntry();
    if (font != nullptr) fontHeight = font->metrics.tmHeight;
  }
  // A font 15 high gives a box of 27; without a manager or font the height is 12.
  return CUiSize(GetFixedWidth(), fontHeight + 12);
}

bool CComboBoxUI::PaintContent(HDC dc, const RECT& paint, CControlUI* stop) {
  // Skips the container's painting of children, since the items are drawn in the popup.
  return CControlUI::PaintContent(dc, paint, stop);
}

void CComboBoxUI::PaintStatusImage(HDC dc) {
  // Focused and disabled are worked out anew at each paint, while hot and pushed come from the
  // events.
  if (IsFocused()) {
    buttonState_ |= kFocused;
  } else {
    buttonState_ &= ~kFocused;
  }
  if (!IsEnabled()) {
    buttonState_ |= kDisabled;
  } else {
    buttonState_ &= ~kDisabled;
  }
  // A state without an image of its own gives way to the next.
  for (const StateImages* images : {&images_, &arrowImages_}) {
    // The box's image is painted first, so the arrow lies on top of it.
    images->Paint(*this, dc, images->Pick(buttonState_, StateImages::Order::kPushedFirst, true));
  }
}

void CComboBoxUI::PaintText(HDC dc) {
  if (manager_ == nullptr) return;
  // 0 means not set. The manager's colour is then stored, so later changes of that default do not
  // reach this box.
  if (textColor_ == 0) textColor_ = manager_->GetDefaultTextColor();
  if (disabledTextColor_ == 0) disabledTextColor_ = manager_->GetDisabledTextColor();
  const StringW text = GetText();
  if (text.IsEmpty()) return;
  RECT rc = itemRect_;
  rc.left += textPadding_.left;
  rc.top += textPadding_.top;
  rc.right -= textPadding_.right;
  rc.bottom -= textPadding_.bottom;
  const DWORD color = IsEnabled() ? textColor_ : disabledTextColor_;
  if (showHtml_) {
    int none = 0;
    CDrawEngine::DrawMarkupText(dc, manager_, rc, text, color, nullptr, nullptr, none, font_, textStyle_);
  } else {
    CDrawEngine::DrawText(dc, manager_, rc, text, color, font_, textStyle_);
  }
}

bool CComboBoxUI::SetItemIndex(CControlUI* /*control*/, int /*index*/) { return true; }

bool CComboBoxUI::Add(CControlUI* control) {
  // Items must answer to "ListItem"; they join the popup's list, not the box's children.
  if (control == nullptr || control->GetInterfaceByName(L"ListItem") == nullptr) return false;
  CListUI* list = GetList();
  return list != nullptr && list->Add(control);
}

bool CComboBoxUI::AddAt(CControlUI* control, int index) {
  if (control == nullptr || control->GetInterfaceByName(L"ListItem") == nullptr) return false;
  CListUI* list = GetList();
  if (list == nullptr) return true;
  return list->AddAt(control, index);
}

bool CComboBoxUI::Remove(CControlUI* control) {
  if (control == nullptr || control->GetInterfaceByName(L"ListItem") == nullptr) return false;
  CListUI* list = GetList();
  return list != nullptr && list->Remove(control);
}

bool CComboBoxUI::RemoveAt(int index) {
  CListUI* list = GetList();
  return list != nullptr && list->RemoveItemAt(index, true);
}

void CComboBoxUI::RemoveAll() {
  if (CListUI* list = GetList()) list->RemoveAll();
}

int CComboBoxUI::GetListKind() const { return kListKindComboBox; }
// There is no list info to give, so callers must allow for null.
ListInfo* CComboBoxUI::GetListInfo() { return nullptr; }

int CComboBoxUI::GetCurSel() const {
  CListUI* list = GetList();
  return list != nullptr ? list->GetCurrentSelection() : -1;
}

// The owner interface's selection calls change nothing here; SelectPopupItem is what selects in
// the list.
bool CComboBoxUI::SelectItem(int /*index*/, bool /*takeFocus*/) { return true; }
bool CComboBoxUI::AddToSelection(int /*index*/, bool /*takeFocus*/) { return true; }
bool CComboBoxUI::DeselectItem(int /*index*/, bool /*others*/) { return false; }

bool CComboBoxUI::SelectPopupItem(int index) {
  CListUI* list = GetList();
  return list != nullptr && list->SelectItem(index, false);
}

}  // namespace Dovra
