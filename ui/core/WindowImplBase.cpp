/*
 * Takes a window's messages through up to four stages: the handler for that message,
 * OnOtherMessage, the paint manager, and at last the window procedure behind CWindowWnd. A handler
 * ends the trip by leaving handled true. WM_CREATE binds the manager to the window, builds the
 * layout and registers this object as filter and listener; OnWindowDestroyed takes those
 * registrations back. The non-client handlers remove the system frame, and the hit test gives
 * resizing and dragging back.
 */
#include "ui/core/WindowImplBase.h"

#include <vector>

#include "base/scoped_gdi.h"
#include "ui/core/ControlUI.h"
#include "ui/core/StringList.h"

namespace Dovra {

namespace {

// The table carries no count, so NotifyMapEnd has to stay the last entry.
const NotifyMapEntry kWindowImplEntries[] = {
    NotifyEntry(L"click", L"", &WindowImplBase::OnClick),
    NotifyMapEnd(),
};

}  // namespace

// The first member links to the base class's map, the second holds this class's own entries.
const NotifyMap WindowImplBase::kNotifyMap = {&CNotifyPump::kNotifyMap, kWindowImplEntries};

LRESULT WindowImplBase::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Starts true, so a handler that never touches the flag has consumed the message and its result
  // is final.
  bool handled = true;
  LRESULT result = 0;
  switch (message) {
    case WM_CREATE:
      result = OnCreate(message, wParam, lParam, handled);
      break;
    case WM_DESTROY:
      result = OnDestroy(message, wParam, lParam, handled);
      break;
    case WM_SIZE:
      result = OnSize(message, wParam, lParam, handled);
      break;
    case WM_SETFOCUS:
      result = OnSetFocus(message, wParam, lParam, handled);
      break;
    case WM_KILLFOCUS:
      result = OnKillFocus(message, wParam, lParam, handled);
      break;
    case WM_CLOSE:
      result = OnClose(message, wParam, lParam, handled);
      break;
    case WM_GETMINMAXINFO:
      result = OnGetMinMaxInfo(message, wParam, lParam, handled);
      break;
    case WM_NCCALCSIZE:
      result = OnNcCalcSize(message, wParam, lParam, handled);
      break;
    case WM_NCHITTEST:
      result = OnNcHitTest(message, wParam, lParam, handled);
      break;
    case WM_NCPAINT:
      result = OnNcPaint(message, wParam, lParam, handled);
      break;
    case WM_NCACTIVATE:
      result = OnNcActivate(message, wParam, lParam, handled);
      break;
    case WM_KEYDOWN:
      result = OnKeyDown(message, wParam, lParam, handled);
      break;
    case WM_CHAR:
      result = OnChar(message, wParam, lParam, handled);
      break;
    case WM_SYSCOMMAND:
      result = OnSysCommand(message, wParam, lParam, handled);
      break;
    case WM_MOUSEMOVE:
      result = OnMouseMove(message, wParam, lParam, handled);
      break;
    case WM_LBUTTONDOWN:
      result = OnLButtonDown(message, wParam, lParam, handled);
      break;
    case WM_LBUTTONUP:
      result = OnLButtonUp(message, wParam, lParam, handled);
      break;
    case WM_MOUSEWHEEL:
      result = OnMouseWheel(message, wParam, lParam, handled);
      break;
    case WM_MOUSEHOVER:
      result = OnMouseHover(message, wParam, lParam, handled);
      break;
    default:
      handled = false;
      break;
  }
  if (handled) return result;
  // Set again because a handler that declined left it false; an OnOtherMessage override that takes
  // the message need not set it.
  handled = true;
  result = OnOtherMessage(message, wParam, lParam, handled);
  if (handled) return result;
  // The manager's handlers may close the window, and a window whose object
  // deletes itself then takes this object with it: nothing of it is left to
  // pass the message on with.
  ManagerLifeGuard guard(&paintManager_);
  // An answer of true can be returned without asking the guard, since result is a local and not
  // part of the object.
  if (paintManager_.HandleWindowMessage(message, wParam, lParam, result)) return result;
  if (!guard.IsAlive()) return 0;
  return CWindowWnd::ProcessMessage(message, wParam, lParam);
}

// Runs after WM_NCDESTROY, when window_ is already null; that is why the handle comes as an
// argument.
void WindowImplBase::OnWindowDestroyed(HWND /*window*/) {
  paintManager_.RemovePreTranslateFilter(this);
  paintManager_.RemoveNotifyListener(this);
  paintManager_.ForgetControl(paintManager_.GetRoot());
}

void WindowImplBase::OnClick(Notification& /*msg*/) {}

// Walks from the control up to the root, and one class outside the list anywhere on the way makes
// the answer false. A Label in a HorizontalLayout in a VerticalLayout is static; the same Label
// inside a control of an unlisted class is not. A point with no control (null) is not static
// either.
bool WindowImplBase::IsStaticArea(CControlUI* control) const {
  static const std::vector<StringW> kStaticClasses = {
      L"Control",          L"Text",           L"Label",     L"Container",
      L"HorizontalLayout", L"VerticalLayout", L"TabLayout", L"ChildLayout",
  };
  if (control == nullptr) return false;
  for (CControlUI* c = control; c != nullptr; c = c->GetParent()) {
    if (!StringListContains(kStaticClasses, c->GetClassName(), false)) return false;
  }
  return true;
}

bool WindowImplBase::HandleDefaultKey(WPARAM key) { return key == VK_ESCAPE; }

// An override that leaves handled true keeps WM_CLOSE from the manager and the window procedure,
// and so can refuse to close.
LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, bool& handled) { return DeclineMessage(handled); }
LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, bool& handled) { return DeclineMessage(handled); }

LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, bool& handled) {
  // A minimised window gets the normal treatment from the later stages.
  if (::IsIconic(window_)) return DeclineMessage(handled);
  // Keeps the default frame from being drawn; deactivation is allowed.
  return wParam == 0 ? TRUE : FALSE;
}

// Answering 0 with the proposed rectangle unchanged makes the client area as large as the window,
// so no frame or title bar is left.
LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, bool&) { return 0; }
LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, bool&) { return 0; }

// The resize borders are tested first, corners before edges, then the caption; whatever is left is
// client area. A border therefore wins over a caption that overlaps it.
LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, bool&) {
  // The coordinates are signed: on a monitor left of the primary one, a low word of 0xFFF6 means
  // -10, not 65526.
  POINT pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  ::ScreenToClient(window_, &pt);
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(window_, &client);

  // A maximised window offers no resize borders. Otherwise, with a size box of 4 on each side and
  // a client area of 800 x 600, the point 2,3 is HTTOPLEFT and 400,3 is HTTOP. A side of 0 has no
  // border.
  if (!::IsZoomed(window_)) {
    const RECT box = paintManager_.GetSizeBox();
    if (pt.y < client.top + box.top) {
      if (pt.x < client.left + box.left) return HTTOPLEFT;
      if (pt.x > client.right - box.right) return HTTOPRIGHT;
      return HTTOP;
    }
    if (pt.y > client.bottom - box.bottom) {
      if (pt.x < client.left + box.left) return HTBOTTOMLEFT;
      if (pt.x > client.right - box.right) return HTBOTTOMRIGHT;
      return HTBOTTOM;
    }
    if (pt.x < client.left + box.left) return HTLEFT;
    if (pt.x > client.right - box.right) return HTRIGHT;
  }

  // The caption's left and right are margins from the client edges, while its top and bottom are
  // positions counted from the client top. With a client width of 800, a left of 10 and a right of
  // 100, x runs from 10 to 699.
  const RECT caption = paintManager_.GetCaptionRect();
  if (pt.x < client.left + caption.left || pt.x >= client.right - caption.right) return HTCLIENT;
  // A bottom of -1 as written in the layout means "down to the client
  // bottom"; scaled, it would no longer read -1.
  const int bottom = paintManager_.GetCaptionRectUnscaled().bottom == -1 ? client.bottom : caption.bottom;
  if (pt.y >= caption.top && pt.y < bottom) {
    // Over an interactive control the answer stays HTCLIENT, so the control gets its mouse
    // messages instead of the window being dragged.
    if (IsStaticArea(paintManager_.FindControlAt(pt))) return HTCAPTION;
  }
  return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, bool&) {
  MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
  if (info == nullptr) return 0;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
  RECT work = monitor.rcWork;
  // On a monitor other than the primary, the work area is moved to start at 0,0 and keeps its
  // size: 1920,0 to 3840,1040 becomes 0,0 to 1920,1040.
  if ((monitor.dwFlags & MONITORINFOF_PRIMARY) == 0) ::OffsetRect(&work, -work.left, -work.top);
  const LONG width = work.right - work.left;
  const LONG height = work.bottom - work.top;
  // Maximised, the window fills the work area rather than the whole monitor.
  info->ptMaxPosition = POINT{work.left, work.top};
  info->ptMaxSize = POINT{width, height};
  const SIZE maxInfo = paintManager_.GetMaxInfo();
  // Each dimension falls back on its own: a maximum of 0 x 500 on a work area of 1920 x 1040 gives
  // 1920 x 500.
  info->ptMaxTrackSize = POINT{maxInfo.cx > 0 ? maxInfo.cx : width, maxInfo.cy > 0 ? maxInfo.cy : height};
  const SIZE minInfo = paintManager_.GetMinInfo();
  info->ptMinTrackSize = POINT{minInfo.cx, minInfo.cy};
  return 0;
}

LRESULT WindowImplBase::OnMouseWheel(UINT, WPARAM, LPARAM, bool& handled) { return DeclineMessage(handled); }
LRESULT WindowImplBase::OnMouseHover(UINT, WPARAM, LPARAM, bool& handled) { return DeclineMessage(handled); }

LRESULT WindowImplBase::OnSize(UINT, WPARAM, LPARAM, bool& handled) {
  // While minimised the window keeps the region it had.
  if (!::IsIconic(window_)) {
    RECT rc = {0, 0, 0, 0};
    ::GetWindowRect(window_, &rc);
    ::OffsetRect(&rc, -rc.left, -rc.top);
    // Region coordinates count from the window's own corner, and the right and bottom edges are
    // left out of the region. Without the extra pixel the last column and row would be cut off: an
    // 800 x 600 window asks for 801 x 601.
    rc.right += 1;
    rc.bottom += 1;
    const SIZE corner = paintManager_.GetRoundCorner();
    ppx::base::ScopedRegion region(
        ::CreateRoundRectRgn(rc.left, rc.top, rc.right, rc.bottom, corner.cx, corner.cy));
    // The window owns the region once it is set.
    if (region.IsValid() && ::SetWindowRgn(window_, region.Get(), TRUE) != 0) region.Release();
  }
  // The manager lays the tree out on WM_SIZE as well.
  return DeclineMessage(handled);
}

LRESULT WindowImplBase::OnChar(UINT, WPARAM, LPARAM, bool& handled) { return DeclineMessage(handled); }

LRESULT WindowImplBase::OnSysCommand(UINT message, WPARAM wParam, LPARAM lParam, bool&) {
  // The low four bits of the command are the system's own.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    ::SendMessageW(window_, WM_CLOSE, 0, 0);
    // WM_CLOSE was sent, not posted, so it has been processed by now and the window may be gone;
    // no member is used after it.
    return 0;
  }
  // Goes straight to the window procedure with handled still true, so OnOtherMessage and the paint
  // manager do not see system commands.
  return CWindowWnd::ProcessMessage(message, wParam, lParam);
}

// The order matters: the manager is bound before the builder receives it, and OnUiReady comes
// last, when the tree and the listener are in place.
LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, bool&) {
  LONG_PTR style = ::GetWindowLongPtrW(window_, GWL_STYLE);
  ::SetWindowLongPtrW(window_, GWL_STYLE, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);

  const wchar_t* managerName = GetManagerName();
  paintManager_.BindWindow(window_, managerName != nullptr ? StringW(managerName) : StringW());
  paintManager_.AddPreTranslateFilter(this);

  CLayoutBuilder builder;
  const StringW layout = GetLayoutFile();
  const StringW type = GetLayoutResourceType();
  CControlUI* root = nullptr;
  // With a resource type, the layout name is a decimal id: "101" becomes resource 101.
  if (type.IsEmpty()) {
    root = builder.Create(layout.GetData(), nullptr, this, &paintManager_, nullptr);
  } else {
    const WORD id = static_cast<WORD>(_wtoi(layout.GetData()));
    root = builder.Create(MAKEINTRESOURCEW(id), type.GetData(), this, &paintManager_, nullptr);
  }
  if (root == nullptr) {
    StringW text = StringW(L"Load Resource XML Failed\xFF1A") + layout;
    ::MessageBoxW(nullptr, text.GetData(), L"Dovra", MB_ICONERROR);
    // Creation still succeeds with 0, but the window has no tree or listener and OnUiReady is not
    // called.
    return 0;
  }
  paintManager_.SetRootControl(root);
  paintManager_.AddNotifyListener(this);
  OnUiReady();
  return 0;
}

// Declining is what lets keys, focus changes and mouse input reach the paint manager; an override
// that keeps one must leave handled true.
LRESULT WindowImplBase::OnKeyDown(UINT, WPARAM, LPARAM, bool& handled) { return DeclineMessage(handled); }
LRESULT WindowImplBase::OnKillFocus(UINT, WPARAM, LPARAM, bool& handled) { return DeclineMessage(handled); }
LRESULT WindowImplBase::OnSetFocus(UINT, WPARAM, LPARAM, bool& handled) { return DeclineMessage(handled); }
LRESULT WindowImplBase::OnLButtonDown(UINT, WPARAM, LPARAM, bool& handled) { return DeclineMessage(handled); }
LRESULT WindowImplBase::OnLButtonUp(UINT, WPARAM, LPARAM, bool& handled) { return DeclineMessage(handled); }
LRESULT WindowImplBase::OnMouseMove(UINT, WPARAM, LPARAM, bool& handled) { return DeclineMessage(handled); }
// Sees messages without a case in ProcessMessage and also those whose own handler declined.
LRESULT WindowImplBase::OnOtherMessage(UINT, WPARAM, LPARAM, bool& handled) {
  return DeclineMessage(handled);
}

LONG_PTR(WindowImplBase::GetWindowStyle)() const { return ::GetWindowLongPtrW(window_, GWL_STYLE); }

void WindowImplBase::Notify(Notification& msg) { NotifyPump(msg); }

LRESULT WindowImplBase::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  return FilterDefaultKeys(message, wParam, lParam, handled);
}

// The result is 1 for Escape and 0 for Return by default, but as handled is left alone it does not
// stop the key.
LRESULT WindowImplBase::FilterDefaultKeys(UINT message, WPARAM wParam, LPARAM, bool&) {
  if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) return HandleDefaultKey(wParam);
  return 0;
}

CControlUI* WindowImplBase::CreateControl(const wchar_t* /*className*/) { return nullptr; }

const wchar_t* WindowImplBase::QueryControlText(const wchar_t* /*id*/, int /*type*/) { return nullptr; }

}  // namespace Dovra
