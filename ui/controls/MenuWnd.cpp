/*
 * Shows popup menus, each in a topmost window of its own, tied together by one shared hub.
 * OpenMenu allocates a window, Init registers it with the hub and creates it, and WM_CREATE fills
 * it: a root menu builds its layout, while a sub-menu borrows the items of its owner item. Closing
 * is posted: WM_CLOSE hands borrowed items back to the owner's manager, then OnWindowDestroyed
 * unregisters the menu and deletes it. The hub also keeps the owner manager and state map of the
 * open menus; these and the keyboard watch are dropped when the last receiver leaves.
 */
#include "ui/controls/MenuWnd.h"

#include <algorithm>

#include "base/debug_print.h"
#include "ui/controls/ListElementUI.h"
#include "ui/controls/MenuUI.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/ShadowUI.h"

namespace Dovra {

namespace {

// Also guards the casts below: a control that passes here answers the same interface query with a
// non-null pointer.
bool IsMenuElement(CControlUI* control) {
  return control != nullptr && control->GetInterfaceByName(L"MenuElement") != nullptr;
}

RECT WorkAreaOf(HWND window) {
  MONITORINFO info = {};
  // GetMonitorInfoW fails unless the size is filled in beforehand.
  info.cbSize = sizeof(info);
  ::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
  return info.rcWork;
}

// One axis of FitMenuToWorkArea.
void FitSpan(LONG* from, LONG* to, LONG anchor, LONG low, LONG high) {
  // A span that already fits is left exactly where the caller put it.
  if (*from >= low && *to <= high) return;
  const long long size = static_cast<long long>(*to) - *from;
  // The span reflected about the anchor, in 64 bits so that the doubling cannot overflow. With
  // 900..1100, anchor 900 and limits 0..1000 this gives 1800 - 1100 = 700, so the menu becomes
  // 700..900 and ends at the anchor instead of starting there.
  const long long mirrored = 2LL * anchor - *to;
  long long start = *from;
  if (mirrored >= low && mirrored + size <= high) {
    start = mirrored;
  } else {
    // Neither side of the anchor has room, so the span slides. The low edge is checked last and
    // wins: a span of 1200 within 0..1000 first gets start -200, then 0, which keeps its beginning
    // visible.
    if (start + size > high) start = high - size;
    if (start < low) start = low;
  }
  *from = static_cast<LONG>(start);
  *to = static_cast<LONG>(start + size);
}

// While menus are open, the session's keyboard is watched: a menu hears of
// keys only while it has the display's input focus, which a popup opened
// from another program's window (the tray) does not always get (Wine's X11
// driver leaves it where it was).
HHOOK g_keyboardHook = nullptr;
// The time stamp of the last Escape the watch closed a menu for. The same
// keystroke then reaches the focused window as WM_KEYDOWN with that time, by
// which point the closed menu's owner may hold the focus: it must not close
// a second level. The watch runs on the thread that set it, the UI thread.
DWORD g_escapeClosedAt = 0;
// Marks the time stamp as set, so that its initial 0 cannot match a message, and is cleared after
// one match.
bool g_escapeClosedValid = false;

// Sees key presses whichever window has the focus. It acts on Escape alone and passes every event
// on, so the Escape still reaches the focused window; EscapeClosedAMenuAlready deals with that
// second arrival.
LRESULT CALLBACK MenuKeyboardHook(int code, WPARAM wParam, LPARAM lParam) {
  // Alt combinations arrive as WM_SYSKEYDOWN. Only with HC_ACTION does lParam point to a key
  // record to read.
  if (code == HC_ACTION && (wParam == WM_KEYDOWN || wParam == WM_SYSKEYDOWN)) {
    const auto* key = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    MenuObserverImpl& hub = GetMenuHub();
    // Escape closes the menu with the focus (as its own key handling does),
    // else the newest one.
    if (key->vkCode == VK_ESCAPE && hub.GetReceiverCount() > 0) {
      CMenuWnd* newest = nullptr;
      // GetFocus knows only the calling thread's windows, so it gives null while another program
      // has the focus.
      HWND focus = ::GetFocus();
      for (int i = 0; i < hub.GetReceiverCount(); ++i) {
        auto* menu = dynamic_cast<CMenuWnd*>(hub.GetReceiverAt(i));
        if (menu == nullptr) continue;
        // Assigned before the focus test, so the break leaves the focused menu here; without a
        // match the loop ends on the last one registered.
        newest = menu;
        if (focus != nullptr && menu->GetHWND() == focus) break;
      }
      if (newest != nullptr) {
        newest->Close();
        g_escapeClosedAt = key->time;
        g_escapeClosedValid = true;
      }
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

// True when the keystroke of the message being handled is the Escape the
// keyboard watch has already closed a menu for.
bool EscapeClosedAMenuAlready() {
  // GetMessageTime returns a signed LONG, hence the cast before it is compared with the hook's
  // DWORD time.
  if (!g_escapeClosedValid || static_cast<DWORD>(::GetMessageTime()) != g_escapeClosedAt) return false;
  g_escapeClosedValid = false;
  return true;
}

// Can be called for every menu: a second "on" keeps the existing hook, and "off" without a hook
// does nothing. If the hook cannot be set, this is only logged, and Escape then works just through
// WM_KEYDOWN in a focused menu.
void WatchInput(bool on) {
  if (on && g_keyboardHook == nullptr) {
    g_keyboardHook = ::SetWindowsHookExW(WH_KEYBOARD_LL, MenuKeyboardHook, ::GetModuleHandleW(nullptr), 0);
    if (g_keyboardHook == nullptr) {
      ppx::base::DebugPrintW(L"Dovra: SetWindowsHookExW for the menus failed (error %lu).\n",
                             ::GetLastError());
    }
  } else if (!on && g_keyboardHook != nullptr) {
    ::UnhookWindowsHookEx(g_keyboardHook);
    // Must be reset, or the next menu would take the hook for still installed.
    g_keyboardHook = nullptr;
  }
}

}  // namespace

// The axes are fitted separately, so a menu near the bottom edge may flip upwards and still open
// to the right of the anchor.
RECT FitMenuToWorkArea(const RECT& wanted, POINT anchor, const RECT& work) {
  RECT rc = wanted;
  FitSpan(&rc.left, &rc.right, anchor.x, work.left, work.right);
  FitSpan(&rc.top, &rc.bottom, anchor.y, work.top, work.bottom);
  return rc;
}

// Takes the monitor nearest to the point, so a point outside every screen still gets a usable
// area. The primary monitor's work area is the fallback.
RECT MenuWorkAreaAt(POINT point) {
  MONITORINFO info = {};
  info.cbSize = sizeof(info);
  if (!::GetMonitorInfoW(::MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info)) {
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);
  }
  return info.rcWork;
}

// ---- MenuObserverImpl ----

MenuObserverImpl::MenuObserverImpl() : receivers_(new CPointerArray) {}
// Frees only the array; the menus listed in it delete themselves.
MenuObserverImpl::~MenuObserverImpl() { delete receivers_; }

// Links both sides: the hub needs the receiver for broadcasts, and the receiver needs the hub so
// that RemoveObserver can find it.
void MenuObserverImpl::AddReceiver(MenuReceiverImpl* receiver) {
  if (receiver == nullptr) return;
  receivers_->Add(receiver);
  receiver->AddObserver(this);
}

// Undoes the hub's side only and ignores a receiver that is not listed. The receiver's own list
// stays as it is, which lets RemoveObserver walk that list while calling this.
void MenuObserverImpl::RemoveReceiver(MenuReceiverImpl* receiver) {
  const int index = receivers_->IndexOf(receiver);
  if (index >= 0) receivers_->RemoveAt(index);
}

// Reaches the last registered receiver first and includes the sender. The receivers' results are
// ignored.
bool MenuObserverImpl::Broadcast(int kind, HWND window) {
  for (int i = receivers_->GetSize() - 1; i >= 0; --i) {
    // Receivers only post closes: none leaves the list during the walk.
    static_cast<MenuReceiverImpl*>(receivers_->GetAt(i))->Receive(kind, window);
  }
  return false;
}

// The manager and the map are only referenced, never freed here, so both must outlive the open
// menus.
void MenuObserverImpl::SetOwnerManager(CPaintManagerUI* manager) { ownerManager_ = manager; }
CPaintManagerUI* MenuObserverImpl::GetOwnerManager() const { return ownerManager_; }
void MenuObserverImpl::SetStateMap(CNamedPtrMap* map) { stateMap_ = map; }
CNamedPtrMap* MenuObserverImpl::GetStateMap() const { return stateMap_; }

MenuReceiverImpl* MenuObserverImpl::GetReceiverAt(int index) const {
  return static_cast<MenuReceiverImpl*>(receivers_->GetAt(index));
}

MenuObserverImpl& GetMenuHub() {
  static MenuObserverImpl hub;
  return hub;
}

// ---- MenuReceiverImpl ----

MenuReceiverImpl::MenuReceiverImpl() : hubs_(new CPointerArray) {}
MenuReceiverImpl::~MenuReceiverImpl() { delete hubs_; }

void MenuReceiverImpl::AddObserver(MenuObserverImpl* hub) { hubs_->Add(hub); }

void MenuReceiverImpl::RemoveObserver() {
  for (int i = 0; i < hubs_->GetSize(); ++i)
    static_cast<MenuObserverImpl*>(hubs_->GetAt(i))->RemoveReceiver(this);
  hubs_->Clear();
}

bool MenuReceiverImpl::Receive(int /*kind*/, HWND /*window*/) { return false; }

// ---- CMenuWnd ----

CMenuWnd::CMenuWnd() = default;
CMenuWnd::~CMenuWnd() = default;

// The menu owns itself and is deleted when its window is destroyed, so callers must not delete it.
// On failure Init has already deleted it, and null is returned.
CMenuWnd* CMenuWnd::OpenMenu(CMenuElementUI* ownerItem, const wchar_t* source, POINT point,
                             CPaintManagerUI* ownerManager, CNamedPtrMap* stateMap, UINT flags) {
  auto* menu = new CMenuWnd;
  if (!menu->Init(ownerItem, source, point, ownerManager, stateMap, flags, true)) return nullptr;
  return menu;
}

// Needs an object made with new: when the window cannot be created, it deletes the object and
// returns false, after which no member may be touched.
bool CMenuWnd::Init(CMenuElementUI* ownerItem, const wchar_t* source, POINT point,
                    CPaintManagerUI* ownerManager, CNamedPtrMap* stateMap, UINT flags, bool show) {
  point_ = point;
  // A resource id is a small number stored in the pointer, and copying it as text would read an
  // invalid address. Null also passes IS_INTRESOURCE, so it is tested first and becomes an empty
  // source.
  if (source != nullptr && IS_INTRESOURCE(source)) {
    sourceId_ = source;
  } else {
    source_ = source != nullptr ? source : L"";
  }
  ownerItem_ = ownerItem;
  flags_ = flags;
  root_ = nullptr;

  MenuObserverImpl& hub = GetMenuHub();
  if (ownerItem_ == nullptr) {
    // Every root menu states the owner and the map of the menus open now.
    hub.SetOwnerManager(ownerManager);
    hub.SetStateMap(stateMap);
  }
  // Must come before Create: opening the window can take the focus from another menu, whose
  // OnKillFocus closes everything unless it finds the new window in the hub.
  hub.AddReceiver(this);
  WatchInput(true);

  // A sub-menu's window is owned by the window of its owner item. This builds the chain that
  // MenuCloseDescendants later walks with GetParent.
  CPaintManagerUI* parentManager = ownerItem_ != nullptr ? ownerItem_->GetManager() : ownerManager;
  HWND parent = parentManager != nullptr ? parentManager->GetHostWindow() : nullptr;
  // Created with no size; OnCreate runs inside this call and sets the real position and size.
  if (Create(parent, nullptr, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, 0, 0) == nullptr) {
    ppx::base::DebugPrintW(L"Dovra: the menu window could not be created (error %lu).\n", ::GetLastError());
    // Undoes the registration. The watch, owner and map are dropped only if no other menu is open,
    // as they are shared.
    hub.RemoveReceiver(this);
    if (ownerItem_ != nullptr) ownerItem_->ClearSubMenu();
    if (hub.GetReceiverCount() == 0) {
      WatchInput(false);
      hub.SetOwnerManager(nullptr);
      hub.SetStateMap(nullptr);
    }
    delete this;
    return false;
  }
  ::ShowWindow(window_, show ? SW_SHOW : SW_HIDE);
  // Keeps the title bar of the topmost owner window drawn as active although the menu has taken
  // the activation.
  HWND top = ::GetAncestor(window_, GA_ROOTOWNER);
  if (top != nullptr) ::SendMessageW(top, WM_NCACTIVATE, TRUE, 0);
  return true;
}

// Only posts the message, so a menu can be closed from its own handlers or during a hub walk: the
// object lives until the message loop gets to it.
void CMenuWnd::Close() {
  if (window_ == nullptr || !::IsWindow(window_)) return;
  ::PostMessageW(window_, WM_CLOSE, 1, 0);
  closing_ = true;
}

const wchar_t* CMenuWnd::WindowClassName() const { return L"DovraMenuWnd"; }
UINT CMenuWnd::WindowClassStyle() const { return 0; }

LRESULT CMenuWnd::OnCreate() {
  CShadowUI* shadow = manager_.GetShadow();
  bool shadowShown = false;
  if (ownerItem_ == nullptr) {
    manager_.BindWindow(window_);
    CLayoutBuilder builder;
    // Passing "this" makes CreateControl the source of the Menu and MenuElement controls. A
    // resource id goes with the type "xml", a text source with none.
    CControlUI* built = builder.Create(sourceId_ != nullptr ? sourceId_ : source_.GetData(),
                                       sourceId_ != nullptr ? L"xml" : nullptr, this, &manager_, nullptr);
    root_ = built != nullptr ? static_cast<CMenuUI*>(built->GetInterfaceByName(L"Menu")) : nullptr;
    if (root_ == nullptr) {
      // Nothing to show: the window closes at once.
      ppx::base::DebugPrintW(L"Dovra: the menu layout gave no Menu; the menu closes.\n");
      // Here built is null or a control that is no Menu. Creation still succeeds, so the posted
      // close takes the normal way through OnWindowDestroyed.
      delete built;
      Close();
      return 0;
    }
    shadowShown = shadow != nullptr && shadow->IsShowShadow();
    // The shadow stays off while the root is set and the window gets its size; the saved setting
    // returns just before shadow->Create below.
    if (shadow != nullptr) shadow->EnableShadow(false);
    manager_.SetRootControl(root_);
    manager_.AddNotifyListener(this);
    ResizeMenu();
  } else {
    LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
    // The changed style takes full effect only through the SetWindowPos call with SWP_FRAMECHANGED
    // that follows.
    style = (style & ~static_cast<LONG_PTR>(WS_CAPTION)) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    ::SetWindowLongPtrW(window_, GWL_STYLE, style);
    RECT client = {};
    ::GetClientRect(window_, &client);
    ::SetWindowPos(window_, nullptr, client.left, client.top, client.right - client.left,
                   client.bottom - client.top, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOACTIVATE);

    CPaintManagerUI* ownerManager = ownerItem_->GetManager();
    // The owner's DPI is taken over before any item is measured, so both menus use the same scale.
    manager_.GetDpiScaler()->SetDpi(ownerManager->GetDpiScaler()->GetDpi());
    manager_.BindWindow(window_);

    root_ = new CMenuUI;
    root_->SetManager(&manager_, nullptr, true);
    if (const StringW* defaults = ownerManager->GetDefaultAttributeList(L"Menu")) {
      root_->ApplyAttributeList(*defaults);
    }
    root_->GetBody()->SetAutoDestroy(false);  // The items stay the owner item's.
    // The qualified calls read the item's own child list, past any override. The items stay in
    // that list while the new root also holds them, which is how they are found again on closing.
    for (int i = 0; i < ownerItem_->CContainerUI::GetCount(); ++i) {
      CControlUI* child = ownerItem_->CContainerUI::GetItemAt(i);
      if (!IsMenuElement(child)) continue;
      static_cast<CMenuElementUI*>(child->GetInterfaceByName(L"MenuElement"))->SetOwner(root_);
      root_->Add(child);
    }

    CShadowUI* ownerShadow = ownerManager->GetShadow();
    if (ownerShadow != nullptr && shadow != nullptr) ownerShadow->CopyTo(shadow);
    // Read after the copy, so that the owner's shadow setting counts.
    shadowShown = shadow != nullptr && shadow->IsShowShadow();
    if (shadow != nullptr) shadow->EnableShadow(false);
    manager_.SetLayered(ownerManager->IsLayered());
    manager_.SetRootControl(root_);
    manager_.AddNotifyListener(this);
    ResizeSubMenu();
  }

  // Applies the enable states from the state map once, at opening.
  for (int i = 0; i < root_->GetCount(); ++i) {
    auto* item = static_cast<CMenuElementUI*>(root_->GetItemAt(i)->GetInterfaceByName(L"MenuElement"));
    if (item != nullptr) item->SetEnabled(item->GetItemEnabled());
  }
  root_->SetMenuWnd(this);
  if (shadow != nullptr) {
    shadow->EnableShadow(shadowShown);
    shadow->Create(&manager_);
  }
  return 0;
}

void CMenuWnd::ResizeMenu() {
  const RECT work = WorkAreaOf(window_);
  const CUiSize size = root_->MeasureSize(CUiSize(work.right - work.left, work.bottom - work.top));
  manager_.SetInitSize(size.cx, size.cy, false);
  const CUiRect inset = root_->GetInset();
  const int height = size.cy + inset.top + inset.bottom;
  // By default the menu extends right and down from the point. With MenuAlignRight, a point at x =
  // 1000 and a width of 200 give 800..1000.
  RECT rc = {point_.x, point_.y, point_.x + size.cx, point_.y + height};
  if ((flags_ & MenuAlignRight) != 0) {
    rc.right = point_.x;
    rc.left = point_.x - size.cx;
  }
  if ((flags_ & MenuAlignBottom) != 0) {
    rc.top = point_.y - size.cy;
    rc.bottom = rc.top + height;
  }
  // Items beyond the screen's edge cannot be reached.
  rc = FitMenuToWorkArea(rc, point_, MenuWorkAreaAt(point_));
  ::SetForegroundWindow(window_);
  ::MoveWindow(window_, rc.left, rc.top, size.cx, size.cy, FALSE);
  ::SetWindowPos(window_, HWND_TOPMOST, rc.left, rc.top, size.cx, height, SWP_SHOWWINDOW);
}

// Starts with a place right of the owner window, level with the owner item, and then corrects it.
// The order counts: the cascade's direction first, then the bottom and right edges, and last the
// top and left edges, which can undo an earlier flip.
void CMenuWnd::ResizeSubMenu() {
  const CUiRect item = ownerItem_->GetPos();
  const RECT work = WorkAreaOf(window_);
  const SIZE available = {work.right - work.left, work.bottom - work.top};
  int height = 0;
  int width = 0;
  // Items are stacked, so heights add up and the widest one sets the width.
  for (int i = 0; i < ownerItem_->CContainerUI::GetCount(); ++i) {
    CControlUI* child = ownerItem_->CContainerUI::GetItemAt(i);
    if (!IsMenuElement(child)) continue;
    const CUiSize size = child->MeasureSize(available);
    height += size.cy;
    width = std::max<int>(width, size.cx);
  }

  HWND ownerWindow = ownerItem_->GetManager()->GetHostWindow();
  RECT owner = {};
  ::GetWindowRect(ownerWindow, &owner);
  // Item positions are relative to the owner window's client area, while windows are placed in
  // screen coordinates.
  POINT topLeft = {item.left, item.top};
  POINT bottomRight = {item.left, item.top + height};
  ::ClientToScreen(ownerWindow, &topLeft);
  ::ClientToScreen(ownerWindow, &bottomRight);
  const int itemTop = topLeft.y;
  RECT rc = {owner.right, topLeft.y, owner.right + 2 + width, bottomRight.y};

  // Does an earlier menu lie right of or below the owner's menu?
  bool reachRight = false;
  bool reachBottom = false;
  MenuObserverImpl& hub = GetMenuHub();
  for (int i = 0; i < hub.GetReceiverCount(); ++i) {
    auto* menu = dynamic_cast<CMenuWnd*>(hub.GetReceiverAt(i));
    if (menu == nullptr || menu->GetHWND() == nullptr) continue;
    // Only menus registered before the owner's menu count, so the walk stops there.
    if (menu->GetHWND() == ownerWindow) break;
    RECT other = {};
    ::GetWindowRect(menu->GetHWND(), &other);
    // An earlier menu on the right means the cascade already runs leftwards, and the new menu must
    // not cover it. With the owner at 300..500 and an earlier menu at 500..700, a width of 150
    // gives 150..300.
    reachRight = other.left >= owner.right;
    reachBottom = other.top >= owner.bottom;
    if (reachRight || reachBottom) break;
  }
  if (reachBottom) {
    rc.bottom = owner.top;
    rc.top = owner.top - height;
  }
  if (reachRight) {
    rc.right = owner.left;
    rc.left = owner.left - width;
  }

  // Flips above the item's top: a top of 900 and a height of 300 would end at 1200, so with a work
  // area ending at 1040 the menu takes 600..900.
  if (rc.bottom > work.bottom) {
    rc.bottom = rc.top;
    rc.top = rc.top - height;
  }
  if (rc.right > work.right) {
    rc.right = owner.left;
    rc.left = owner.left - width;
  }
  // No room above either: back to the item's level.
  if (rc.top < work.top) {
    rc.top = itemTop;
    rc.bottom = itemTop + height;
  }
  if (rc.left < work.left) {
    rc.left = owner.right;
    rc.right = owner.right + width;
  }
  const CUiRect inset = root_->GetInset();
  ::MoveWindow(window_, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top + inset.top + inset.bottom,
               FALSE);
}

bool CMenuWnd::IsMenuWindow(HWND window) {
  if (window == nullptr) return false;
  MenuObserverImpl& hub = GetMenuHub();
  for (int i = 0; i < hub.GetReceiverCount(); ++i) {
    auto* menu = dynamic_cast<CMenuWnd*>(hub.GetReceiverAt(i));
    if (menu != nullptr && menu->GetHWND() == window) return true;
  }
  return false;
}

// Focus moving between menus of the cascade closes nothing. When it goes to another program the
// gaining window is null, which counts as no menu, so all menus close.
void CMenuWnd::OnKillFocus(HWND gaining) {
  if (IsMenuWindow(gaining)) return;
  GetMenuHub().Broadcast(MenuCloseAll, window_);
}

LRESULT CMenuWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate();
    case WM_SIZE:
      if (wParam != SIZE_MINIMIZED) {
        const SIZE corner = manager_.GetRoundCorner();
        RECT rc = {};
        ::GetClientRect(window_, &rc);
        // The region leaves out its right and bottom edges, hence the added 1: a client width of
        // 200 needs a right edge of 201.
        HRGN region =
            ::CreateRoundRectRgn(0, 0, rc.right - rc.left + 1, rc.bottom - rc.top + 1, corner.cx, corner.cy);
        if (region != nullptr) ::SetWindowRgn(window_, region, TRUE);  // The window owns it now.
      }
      break;
    case WM_KILLFOCUS:
      OnKillFocus(reinterpret_cast<HWND>(wParam));
      break;
    case WM_CLOSE:
      // The borrowed items must leave this window's manager, a member that dies with this object.
      // The focus returns to the owner item so that the keyboard carries on in the parent menu.
      if (ownerItem_ != nullptr) {
        // The sub-items go back to the owner's window.
        ownerItem_->SetManager(ownerItem_->GetManager(), ownerItem_->GetParent(), false);
        ownerItem_->SetPos(ownerItem_->GetPos(), true);
        ownerItem_->SetFocus();
      }
      break;
    case WM_CONTEXTMENU:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      // Right-button input ends here, so the controls never see it.
      return 0;
    case WM_KEYDOWN:
      // Left closes just this level. The Escape mark is checked, and used up, only for Escape
      // itself, so other keys leave it in place.
      if (wParam == VK_LEFT || (wParam == VK_ESCAPE && !EscapeClosedAMenuAlready())) Close();
      break;
    default:
      break;
  }
  LRESULT result = 0;
  if (manager_.HandleWindowMessage(message, wParam, lParam, result)) return result;
  return CWindowWnd::ProcessMessage(message, wParam, lParam);
}

bool CMenuWnd::Receive(int kind, HWND window) {
  switch (kind) {
    case MenuCloseAll:
      Close();
      break;
    // If A opened B and B opened C, a message naming A's window closes C (by way of B) and B, but
    // not A.
    case MenuCloseDescendants:
      // The menus whose chain of owner windows holds the window; the walk
      // starts at this menu's own window, so the sender itself stays open.
      for (HWND up = window_ != nullptr ? ::GetParent(window_) : nullptr; up != nullptr;
           up = ::GetParent(up)) {
        if (up == window) {
          Close();
          break;
        }
      }
      break;
    default:
      break;
  }
  return true;
}

void CMenuWnd::Notify(Notification& msg) {
  CPaintManagerUI* owner = GetMenuHub().GetOwnerManager();
  if (owner == nullptr) return;
  if (msg.type == StringW(L"click") || msg.type == StringW(L"valuechanged")) {
    // The opener is told before the close. As Close only posts, the control that sent the message
    // still exists during the dispatch.
    owner->DispatchNotification(msg, false);
    Close();
  }
}

CControlUI* CMenuWnd::CreateControl(const wchar_t* className) {
  if (_wcsicmp(className, L"Menu") == 0) return new CMenuUI;
  if (_wcsicmp(className, L"MenuElement") == 0) return new CMenuElementUI;
  return nullptr;
}

void CMenuWnd::OnWindowDestroyed(HWND /*window*/) {
  // Comes first, so that broadcasts no longer reach this menu and the receiver count below leaves
  // it out.
  RemoveObserver();
  if (ownerItem_ != nullptr) {
    // The sub-items return to the owner item, hidden, owned by its list.
    CControlUI* parent = ownerItem_->GetParent();
    CControlUI* listOwner = nullptr;
    // Items get a list owner back only if the owner item's parent really is one; otherwise they
    // get null.
    if (parent != nullptr && parent->GetInterfaceByName(L"IListOwner") != nullptr) listOwner = parent;
    // Repeated from WM_CLOSE because a window destroyed together with its owner window receives no
    // WM_CLOSE.
    ownerItem_->SetManager(ownerItem_->GetManager(), parent, false);
    for (int i = 0; i < ownerItem_->CContainerUI::GetCount(); ++i) {
      CControlUI* child = ownerItem_->CContainerUI::GetItemAt(i);
      if (!IsMenuElement(child)) continue;
      static_cast<CMenuElementUI*>(child->GetInterfaceByName(L"MenuElement"))->SetOwner(listOwner);
      child->SetVisible(false);
      child->SetParentVisible(false);
    }
    // Without this the item would keep a pointer to a deleted menu and, taking it for open, would
    // not open another.
    ownerItem_->ClearSubMenu();
    ownerItem_->ClearPushed();
    InvalidateInsideParent(ownerItem_);
  }
  if (root_ != nullptr) root_->SetMenuWnd(nullptr);
  // The last menu gone: the owner and map belonged to the menus just closed.
  MenuObserverImpl& hub = GetMenuHub();
  if (hub.GetReceiverCount() == 0) {
    WatchInput(false);
    hub.SetOwnerManager(nullptr);
    hub.SetStateMap(nullptr);
  }
  // Has to be the last step, as no member may be used afterwards.
  delete this;
}

}  // namespace Dovra
