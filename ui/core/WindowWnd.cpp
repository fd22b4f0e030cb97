/*
 * Ties a C++ object to a window. Create registers the class and passes the object along as the
 * creation parameter; the class procedure stores it at WM_NCCREATE, in the user data or, for a
 * superclassed window, in a property. Later messages find it there and go to the virtual
 * ProcessMessage, which ends in savedProc_. WM_NCDESTROY cuts the tie, and OnWindowDestroyed
 * follows once the dispatch has ended.
 */
#include "ui/core/WindowWnd.h"

#include "base/debug_print.h"
#include "ui/core/DispatchScope.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

namespace {

// Superclassed windows keep their object here: their class's user data
// may belong to the class they extend.
constexpr wchar_t kObjectProperty[] = L"WndX";

// Answers NCDESTROY for a window of either kind. The object may delete
// itself in OnWindowDestroyed: that waits until the dispatch under way,
// which may still use the object, its manager and its tree, has ended.
template <typename DetachFn>
LRESULT FinishDestroy(CWindowWnd* self, HWND window, WPARAM wParam, LPARAM lParam, WNDPROC saved,
                      DetachFn detach) {
  // The saved procedure is called directly, so ProcessMessage overrides never see WM_NCDESTROY
  // from the class procedures. The object is still attached during this call and is detached only
  // afterwards.
  LRESULT result = ::CallWindowProcW(saved, window, WM_NCDESTROY, wParam, lParam);
  detach();
  // detach has cleared window_ by now, so the handle is captured for the final call.
  CDispatchScope::RunAfterDispatch(self, [self, window] { self->OnWindowDestroyed(window); });
  return result;
}

}  // namespace

CWindowWnd::~CWindowWnd() {
  // Deleted by its owner before its final call came: there is no one left
  // to call.
  CDispatchScope::Cancel(this);
  // A window that outlives its object is only untied from it; its later messages find no object
  // and go to DefWindowProcW.
  if (window_ == nullptr || !::IsWindow(window_)) return;
  // Virtual calls no longer reach the derived class here: look at where
  // the object is actually kept.
  if (::GetPropW(window_, kObjectProperty) == static_cast<HANDLE>(this)) {
    ::RemovePropW(window_, kObjectProperty);
  } else if (::GetWindowLongPtrW(window_, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(this)) {
    ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  }
}

bool CWindowWnd::RegisterOwnClass() {
  WNDCLASSW wc = {};
  wc.style = WindowClassStyle();
  wc.lpfnWndProc = &CWindowWnd::OwnClassProc;
  wc.hInstance = CPaintManagerUI::GetModuleInstance();
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = WindowClassName();
  if (::RegisterClassW(&wc) != 0) return true;
  DWORD error = ::GetLastError();
  // Create registers on every call, so from the second window of a class on this is the normal
  // outcome and counts as success.
  if (error == ERROR_CLASS_ALREADY_EXISTS) return true;
  ppx::base::DebugPrintW(L"Dovra: RegisterClass \"%s\" failed, GLE=%lu.\n", WindowClassName(), error);
  return false;
}

// Copies an existing class under a new name and puts SuperclassProc in front of its procedure. The
// other fields stay as they were, among them the extra window bytes that the original procedure
// may rely on.
bool CWindowWnd::RegisterSuperclass() {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  HINSTANCE instance = CPaintManagerUI::GetModuleInstance();
  // System classes are looked up first, then those of this module.
  if (!::GetClassInfoExW(nullptr, SuperclassName(), &wc) &&
      !::GetClassInfoExW(instance, SuperclassName(), &wc)) {
    ppx::base::DebugPrintW(L"Dovra: no window class \"%s\" to extend.\n", SuperclassName());
    return false;
  }
  // Taken before registering, so an object whose class name is already registered gets its
  // procedure too.
  savedProc_ = wc.lpfnWndProc;
  wc.lpfnWndProc = &CWindowWnd::SuperclassProc;
  wc.hInstance = instance;
  wc.lpszClassName = WindowClassName();
  if (::RegisterClassExW(&wc) != 0) return true;
  DWORD error = ::GetLastError();
  if (error == ERROR_CLASS_ALREADY_EXISTS) return true;
  ppx::base::DebugPrintW(L"Dovra: RegisterClassEx \"%s\" failed, GLE=%lu.\n", WindowClassName(), error);
  return false;
}

HWND CWindowWnd::Create(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle, int x, int y,
                        int width, int height, HMENU menu) {
  bool registered = SuperclassName() != nullptr ? RegisterSuperclass() : RegisterOwnClass();
  if (!registered) return nullptr;
  // The last argument hands this object to WM_NCCREATE. window_ is set and WM_CREATE handled
  // before the call returns.
  HWND window = ::CreateWindowExW(exStyle, WindowClassName(), title, style, x, y, width, height, parent, menu,
                                  CPaintManagerUI::GetModuleInstance(), this);
  if (window == nullptr) {
    ppx::base::DebugPrintW(L"Dovra: CreateWindowEx \"%s\" failed, GLE=%lu.\n", WindowClassName(),
                           ::GetLastError());
  }
  return window;
}

HWND CWindowWnd::CreateInRect(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle, const RECT& rect,
                              HMENU menu) {
  // Edges become a position and a size: 100,50 to 500,350 is a 400 x 300 window at 100,50.
  return Create(parent, title, style, exStyle, rect.left, rect.top, rect.right - rect.left,
                rect.bottom - rect.top, menu);
}

void CWindowWnd::Close(UINT code) {
  // Posted, so the caller returns before the window handles it; the code travels in wParam.
  if (window_ != nullptr) ::PostMessageW(window_, WM_CLOSE, code, 0);
}

void CWindowWnd::Show(bool show, bool activate) {
  if (window_ == nullptr) return;
  ::ShowWindow(window_, !show ? SW_HIDE : (activate ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE));
}

void CWindowWnd::CenterOnOwner() {
  if (window_ == nullptr) return;
  RECT rc = {0, 0, 0, 0};
  ::GetWindowRect(window_, &rc);
  const POINT origin = CenteredOrigin(window_, SIZE{rc.right - rc.left, rc.bottom - rc.top});
  ::SetWindowPos(window_, nullptr, origin.x, origin.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Centres on the owner, or on the work area without one, then moves the result back inside the
// work area of that monitor. With a work area up to x 1920, an owner from 1500 to 1900 and a width
// of 600, x is first 1400; as 1400 + 600 passes 1920, it becomes 1320.
POINT CWindowWnd::CenteredOrigin(HWND window, SIZE size, bool minimisedOwnerCounts) {
  HWND owner = ::GetWindow(window, GW_OWNER);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(owner != nullptr ? owner : window, MONITOR_DEFAULTTONEAREST),
                    &monitor);
  const RECT work = monitor.rcWork;
  RECT reference = work;
  // A minimised owner has no useful position on screen, so the work area stands in for it unless
  // the caller asks otherwise.
  if (owner != nullptr && (minimisedOwnerCounts || !::IsIconic(owner))) ::GetWindowRect(owner, &reference);
  int x = (reference.left + reference.right) / 2 - size.cx / 2;
  int y = (reference.top + reference.bottom) / 2 - size.cy / 2;
  if (x < work.left) {
    x = work.left;
  } else if (x + size.cx > work.right) {
    x = work.right - size.cx;
  }
  if (y < work.top) {
    y = work.top;
  } else if (y + size.cy > work.bottom) {
    y = work.bottom - size.cy;
  }
  return POINT{x, y};
}

void CWindowWnd::SetIcon(UINT resourceId) {
  if (window_ == nullptr) return;
  // Rounds up to a multiple of 16: 32 stays 32, 36 becomes 48.
  const int width = (::GetSystemMetrics(SM_CXICON) + 15) & ~15;
  const int height = (::GetSystemMetrics(SM_CYICON) + 15) & ~15;
  HINSTANCE instance = CPaintManagerUI::GetModuleInstance();
  // The image is loaded anew for each kind, so each slot has its own handle and freeing one leaves
  // the other valid.
  for (WPARAM kind : {static_cast<WPARAM>(ICON_BIG), static_cast<WPARAM>(ICON_SMALL)}) {
    HICON icon = static_cast<HICON>(
        ::LoadImageW(instance, MAKEINTRESOURCEW(resourceId), IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
    if (icon == nullptr) continue;
    HICON previous =
        reinterpret_cast<HICON>(::SendMessageW(window_, WM_SETICON, kind, reinterpret_cast<LPARAM>(icon)));
    // An earlier SetIcon's icon is the window's own to free.
    if (previous != nullptr && previous != icon) ::DestroyIcon(previous);
  }
}

// The result only tells whether the message was queued; SendToWindow returns the window's own
// answer.
LRESULT CWindowWnd::PostToWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(window_, message, wParam, lParam);
}

LRESULT CWindowWnd::SendToWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(window_, message, wParam, lParam);
}

void CWindowWnd::Unsubclass() {
  if (window_ == nullptr || !subclassed_) return;
  ::SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(savedProc_));
  // With the original procedure back in the window, later calls through savedProc_ end in
  // DefWindowProcW, and a second Unsubclass does nothing.
  savedProc_ = ::DefWindowProcW;
  subclassed_ = false;
}

LRESULT CWindowWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::CallWindowProcW(savedProc_, window_, message, wParam, lParam);
}

void CWindowWnd::OnWindowDestroyed(HWND /*window*/) {}

LRESULT CALLBACK CWindowWnd::OwnClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Opened first, so that an OnWindowDestroyed put off during this message waits until the
  // procedure is done with the object.
  CDispatchScope scope;
  CWindowWnd* self = nullptr;
  if (message == WM_NCCREATE) {
    const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    self = static_cast<CWindowWnd*>(create->lpCreateParams);
    if (self != nullptr) {
      // Set before the first ProcessMessage call, so handlers can rely on window_.
      self->window_ = window;
      ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
  } else {
    self = reinterpret_cast<CWindowWnd*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCDESTROY && self != nullptr) {
      return FinishDestroy(self, window, wParam, lParam, self->savedProc_, [self, window] {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        // Must come before window_ is cleared, because Unsubclass returns at once when window_ is
        // null.
        if (self->subclassed_) self->Unsubclass();
        self->window_ = nullptr;
      });
    }
  }
  // Messages that arrive before WM_NCCREATE, such as WM_GETMINMAXINFO, or after the object was
  // detached have no object to go to.
  if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  return self->ProcessMessage(message, wParam, lParam);
}

// Works like OwnClassProc, but finds the object through the window property and leaves the user
// data to the extended class.
LRESULT CALLBACK CWindowWnd::SuperclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CDispatchScope scope;
  CWindowWnd* self = nullptr;
  if (message == WM_NCCREATE) {
    const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    self = static_cast<CWindowWnd*>(create->lpCreateParams);
    if (self != nullptr) {
      self->window_ = window;
      ::SetPropW(window, kObjectProperty, self);
    }
  } else {
    self = static_cast<CWindowWnd*>(::GetPropW(window, kObjectProperty));
    if (message == WM_NCDESTROY && self != nullptr) {
      return FinishDestroy(self, window, wParam, lParam, self->savedProc_, [self, window] {
        // Here too the unsubclassing needs window_ and so precedes the clearing.
        if (self->subclassed_) self->Unsubclass();
        ::RemovePropW(window, kObjectProperty);
        self->window_ = nullptr;
      });
    }
  }
  if (self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  return self->ProcessMessage(message, wParam, lParam);
}

}  // namespace Dovra
