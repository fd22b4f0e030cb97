/*
 * Runs a nested pair of windows, the outer one handling closing and teardown and the inner one
 * painting and taking input. Creation passes the object to both window procedures, which keep its
 * pointer in the window's user data and route messages to it until WM_NCDESTROY or the destructor
 * clears that pointer. Sizes flow inward: a resized host resizes the view, and the view's own
 * WM_SIZE tells the delegate. Pictures come back the other way: a new display list is stored, the
 * view is invalidated, and a later WM_PAINT draws it through an off-screen buffer.
 */
#include "engine/src/browser_view_window.h"

#include <windowsx.h>

#include <algorithm>

#include "engine/page/painter.h"
#include "engine/page/scoped_win.h"
#include "engine/src/view_size.h"
#include "include/base/cef_logging.h"

namespace engine {
namespace {

const wchar_t kHostClass[] = L"CefBrowserWindow";
const wchar_t kViewClass[] = L"CefBrowserView";

// The engine's event flag values.
enum : uint32_t {
  // Each value is a single bit, so flags combine with OR: Shift with the left button held gives 2
  // | 16 = 18.
  kCapsLockOn = 1,
  kShiftDown = 2,
  kControlDown = 4,
  kAltDown = 8,
  kLeftButton = 16,
  kMiddleButton = 32,
  kRightButton = 64,
  kNumLockOn = 256,
  kKeyPad = 512,
  kIsLeft = 1024,
  kIsRight = 2048,
};

// GetKeyState answers as of the message being handled, not the physical keyboard at this instant,
// so the flags match the event. The high bit means held down, the low bit means toggled on.
bool Down(int key) { return (GetKeyState(key) & 0x8000) != 0; }
bool Toggled(int key) { return (GetKeyState(key) & 1) != 0; }

}  // namespace

// Shift, Control and the buttons come from the message itself. Alt and the lock keys have no bit
// in wParam, so they are read from the key state. A button-up message no longer carries the bit of
// the button released.
uint32_t MouseModifiers(WPARAM wparam) {
  uint32_t flags = 0;
  if (wparam & MK_SHIFT) flags |= kShiftDown;
  if (wparam & MK_CONTROL) flags |= kControlDown;
  if (wparam & MK_LBUTTON) flags |= kLeftButton;
  if (wparam & MK_MBUTTON) flags |= kMiddleButton;
  if (wparam & MK_RBUTTON) flags |= kRightButton;
  if (Down(VK_MENU)) flags |= kAltDown;
  if (Toggled(VK_CAPITAL)) flags |= kCapsLockOn;
  if (Toggled(VK_NUMLOCK)) flags |= kNumLockOn;
  return flags;
}

// Adds to the held modifiers where on the keyboard the key sits: on the keypad, or on the left or
// right side.
uint32_t KeyModifiers(WPARAM virtual_key, LPARAM lparam) {
  uint32_t flags = 0;
  if (Down(VK_SHIFT)) flags |= kShiftDown;
  if (Down(VK_CONTROL)) flags |= kControlDown;
  if (Down(VK_MENU)) flags |= kAltDown;
  if (Toggled(VK_CAPITAL)) flags |= kCapsLockOn;
  if (Toggled(VK_NUMLOCK)) flags |= kNumLockOn;
  // Bit 24 of lParam marks an extended key, and its meaning for the keypad flips by key. Keypad
  // Enter is extended while the main Enter is not; the separate arrow and Home/End keys are
  // extended while their keypad twins are not.
  bool extended = (lparam & (1 << 24)) != 0;
  switch (virtual_key) {
    case VK_RETURN:
      if (extended) flags |= kKeyPad;
      break;
    case VK_INSERT:
    case VK_DELETE:
    case VK_HOME:
    case VK_END:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_UP:
    case VK_DOWN:
    case VK_LEFT:
    case VK_RIGHT:
      if (!extended) flags |= kKeyPad;
      break;
    case VK_NUMLOCK:
    case VK_NUMPAD0:
    case VK_NUMPAD1:
    case VK_NUMPAD2:
    case VK_NUMPAD3:
    case VK_NUMPAD4:
    case VK_NUMPAD5:
    case VK_NUMPAD6:
    case VK_NUMPAD7:
    case VK_NUMPAD8:
    case VK_NUMPAD9:
    case VK_DIVIDE:
    case VK_MULTIPLY:
    case VK_SUBTRACT:
    case VK_ADD:
    case VK_DECIMAL:
    case VK_CLEAR:
      flags |= kKeyPad;
      break;
    case VK_SHIFT:
      // The message names only the generic key, so the side is looked up in the key state. Left
      // wins when both are down, and no side is set when neither reads as down.
      flags |= Down(VK_LSHIFT) ? uint32_t{kIsLeft} : (Down(VK_RSHIFT) ? uint32_t{kIsRight} : 0u);
      break;
    case VK_CONTROL:
      flags |= Down(VK_LCONTROL) ? uint32_t{kIsLeft} : (Down(VK_RCONTROL) ? uint32_t{kIsRight} : 0u);
      break;
    case VK_MENU:
      flags |= Down(VK_LMENU) ? uint32_t{kIsLeft} : (Down(VK_RMENU) ? uint32_t{kIsRight} : 0u);
      break;
    case VK_LWIN:
      flags |= kIsLeft;
      break;
    case VK_RWIN:
      flags |= kIsRight;
      break;
    default:
      break;
  }
  return flags;
}

// Window procedures already run inside CreateWindowExW, so the delegate and background are stored
// before the first window is made, and the delegate must be ready for calls before this returns.
bool BrowserViewWindow::Create(Delegate* delegate, HWND parent, DWORD style, DWORD ex_style,
                               const RECT& bounds, const std::wstring& title, uint32_t background) {
  static bool registered = false;  // engine UI thread only
  if (!registered) {
    WNDCLASSEXW host = {};
    host.cbSize = sizeof(host);
    host.lpfnWndProc = &HostProc;
    host.hInstance = GetModuleHandleW(nullptr);
    host.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    host.lpszClassName = kHostClass;
    WNDCLASSEXW view = host;
    // Without this style Windows sends no double-click messages, and MouseButton would never
    // report a count of 2.
    view.style = CS_DBLCLKS;
    view.lpfnWndProc = &ViewProc;
    view.lpszClassName = kViewClass;
    if (!RegisterClassExW(&host) || !RegisterClassExW(&view)) {
      LOG(ERROR) << "RegisterClassExW of the browser windows failed: " << GetLastError();
      return false;
    }
    registered = true;
  }
  delegate_ = delegate;
  background_ = background;
  // Windows refuses a child without a parent, so such a request becomes a top-level window
  // instead.
  if ((style & WS_CHILD) != 0 && parent == nullptr) style &= ~WS_CHILD;
  int x = bounds.left;
  int y = bounds.top;
  int width = bounds.right - bounds.left;
  int height = bounds.bottom - bounds.top;
  // Default placement is asked for only when both sides are empty: 0x0 takes it, while 800x0 is
  // passed on as given.
  if ((style & WS_CHILD) == 0 && width <= 0 && height <= 0) {
    x = y = width = height = CW_USEDEFAULT;
  }
  // A child tells its parent nothing of its creation and end: the parent
  // belongs to the application's thread, which may be waiting for this one.
  if ((style & WS_CHILD) != 0) ex_style |= WS_EX_NOPARENTNOTIFY;
  HWND host = CreateWindowExW(ex_style, kHostClass, title.c_str(), style, x, y, width, height, parent,
                              nullptr, GetModuleHandleW(nullptr), this);
  if (host == nullptr) {
    LOG(ERROR) << "CreateWindowExW of the browser window failed: " << GetLastError();
    return false;
  }
  RECT client = {};
  GetClientRect(host, &client);
  HWND view = CreateWindowExW(WS_EX_NOPARENTNOTIFY, kViewClass, L"",
                              WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, client.right,
                              client.bottom, host, nullptr, GetModuleHandleW(nullptr), this);
  if (view == nullptr) {
    LOG(ERROR) << "CreateWindowExW of the browser view failed: " << GetLastError();
    // This sends WM_DESTROY to the host, so the delegate hears OnHostDestroyed before Create
    // returns false.
    DestroyWindow(host);
    return false;
  }
  delegate_->OnViewResized(client.right, client.bottom);
  return true;
}

// Destroys no window: it clears the user data, after which both procedures hand messages to
// DefWindowProcW without touching this object.
BrowserViewWindow::~BrowserViewWindow() {
  // A window destroyed from another thread (its parent's) may still have its
  // last messages to come when the browser lets go of this object.
  if (view_ != nullptr) SetWindowLongPtrW(view_, GWLP_USERDATA, 0);
  if (host_ != nullptr) SetWindowLongPtrW(host_, GWLP_USERDATA, 0);
}

// DestroyWindow works only on the thread that made the window, and it sends its messages
// synchronously: OnHostDestroyed has run and both handles are null by the time it returns. A
// second call then does nothing.
void BrowserViewWindow::Destroy() {
  if (host_ != nullptr) DestroyWindow(host_);
}

// Keeps its own copy, since painting happens later and may repeat. Until the first list arrives
// only the background is drawn; after that even an empty list counts as a picture.
void BrowserViewWindow::SetDisplayList(const page::DisplayList& list) {
  list_ = list;
  has_list_ = true;
  Invalidate();
}

void BrowserViewWindow::SetTitle(const std::wstring& title) {
  // Only a window of its own shows the page title.
  if (host_ != nullptr && (GetWindowLongPtrW(host_, GWL_STYLE) & WS_CHILD) == 0)
    SetWindowTextW(host_, title.c_str());
}

// The focus goes to the view, not the host, because key messages are handled only there.
void BrowserViewWindow::Focus() {
  if (view_ != nullptr) SetFocus(view_);
}

// Marks the whole view for repainting without erasing it. Calls made before the next WM_PAINT
// merge into one repaint.
void BrowserViewWindow::Invalidate() {
  if (view_ != nullptr) InvalidateRect(view_, nullptr, FALSE);
}

// WM_NCCREATE brings the object pointer given to CreateWindowExW. The handle is stored at once,
// because further messages arrive before CreateWindowExW returns. A top-level window can get a
// message even earlier, such as WM_GETMINMAXINFO; the pointer is still null then and the default
// handling takes it.
LRESULT CALLBACK BrowserViewWindow::HostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<BrowserViewWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->host_ = hwnd;
  }
  auto* self = reinterpret_cast<BrowserViewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return self->OnHostMessage(message, wparam, lparam);
}

// Binds the view in the same way as HostProc, so view_ is set before the view's creation messages
// reach OnViewMessage.
LRESULT CALLBACK BrowserViewWindow::ViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<BrowserViewWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->view_ = hwnd;
  }
  auto* self = reinterpret_cast<BrowserViewWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return self->OnViewMessage(message, wparam, lparam);
}

LRESULT BrowserViewWindow::OnHostMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // The local copy keeps the handle for the final DefWindowProcW call, as WM_NCDESTROY sets host_
  // to null before it.
  HWND hwnd = host_;
  switch (message) {
    case WM_SIZE: {
      // The view always fills the host. Its size is read back, not taken from
      // lParam, whose 16-bit halves cut a side above 65535.
      if (view_ != nullptr && wparam != SIZE_MINIMIZED) {
        RECT client = {};
        GetClientRect(hwnd, &client);
        // The view gets a WM_SIZE of its own from this, and that is what reports the new size to
        // the delegate. A minimized host is left out, so the page keeps its size.
        SetWindowPos(view_, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      break;
    }
    case WM_SETFOCUS: {
      if (view_ != nullptr) SetFocus(view_);
      return 0;
    }
    case WM_ERASEBKGND: {
      return 1;  // the view covers the whole host
    }
    case WM_CLOSE: {
      // A window of its own closes through the browser, which decides.
      if ((GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) == 0) {
        delegate_->OnHostCloseRequested();
        // Returning here keeps DefWindowProcW from destroying the window. A child host falls
        // through and is destroyed by the default handling.
        return 0;
      }
      break;
    }
    case WM_DESTROY: {
      if (!destroyed_reported_) {
        destroyed_reported_ = true;
        delegate_->OnHostDestroyed();
      }
      break;
    }
    case WM_NCDESTROY: {
      // WM_NCDESTROY is the last message a window gets, so the pointer and both handles are
      // dropped here; later calls such as Focus or Invalidate then do nothing.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      host_ = nullptr;
      view_ = nullptr;
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Fills the clip in up to three parts that do not overlap: a strip right of the bound, a strip
// below it, and the page itself. With bound S and an area of S+100 by S+50, the right strip is 100
// wide and S+50 high, the lower one S wide and 50 high, and the page part S by S.
void BrowserViewWindow::Paint(HDC dc, const RECT& clip) {
  RECT client = {};
  GetClientRect(view_, &client);
  RECT area = {};
  if (!IntersectRect(&area, &clip, &client)) return;
  // The colour is stored with red in the higher bits, the reverse of COLORREF, so it is taken
  // apart: 0xFF336699 gives RGB(0x33, 0x66, 0x99). The top byte is ignored.
  COLORREF back = RGB((background_ >> 16) & 0xFF, (background_ >> 8) & 0xFF, background_ & 0xFF);
  page::ScopedBrush brush(CreateSolidBrush(back));
  // Beyond the bound the page is not laid out: only the background shows.
  const RECT bound = {0, 0, kMaxViewSide, kMaxViewSide};
  RECT page_area = {};
  if (!IntersectRect(&page_area, &area, &bound)) {
    FillRect(dc, &area, brush.get());
    return;
  }
  if (area.right > bound.right) {
    RECT right = {bound.right, area.top, area.right, area.bottom};
    FillRect(dc, &right, brush.get());
  }
  if (area.bottom > bound.bottom) {
    // The width stops at the bound because the right strip has already filled the corner.
    RECT below = {area.left, bound.bottom, std::min(area.right, bound.right), area.bottom};
    FillRect(dc, &below, brush.get());
  }
  // The page's part is painted off screen first, so that the view never
  // shows half a picture; the buffer covers only what is painted. Declared
  // in this order, so that the bitmap is unselected, then deleted, then the
  // DC.
  const int width = page_area.right - page_area.left;
  const int height = page_area.bottom - page_area.top;
  page::ScopedMemoryDC memory(CreateCompatibleDC(dc));
  // Made compatible with the target DC, not the new memory DC, which starts with a monochrome
  // bitmap and would yield another one.
  page::ScopedBitmap bitmap(CreateCompatibleBitmap(dc, width, height));
  if (!memory || !bitmap) {
    LOG(ERROR) << "The browser view's picture of " << width << "x" << height
               << " cannot be made: " << GetLastError();
    return;
  }
  page::ScopedSelectObject select(memory.get(), bitmap.get());
  // The buffer's origin is the area's top left corner.
  SetViewportOrgEx(memory.get(), -page_area.left, -page_area.top, nullptr);
  // With the origin shifted, drawing uses view coordinates: for a page area starting at (200,
  // 100), that point lands on the buffer's pixel (0, 0).
  FillRect(memory.get(), &page_area, brush.get());
  if (has_list_) page::PaintDisplayList(memory.get(), list_, page_area);
  // Put back so that (0, 0) as the blit's source means the buffer's corner again.
  SetViewportOrgEx(memory.get(), 0, 0, nullptr);
  BitBlt(dc, page_area.left, page_area.top, width, height, memory.get(), 0, 0, SRCCOPY);
}

// The starting values describe a plain left press, which is why WM_LBUTTONDOWN has no case.
// Coordinates are read as signed, since during capture the pointer may be left of or above the
// view.
void BrowserViewWindow::MouseButton(UINT message, WPARAM wparam, LPARAM lparam) {
  int x = GET_X_LPARAM(lparam);
  int y = GET_Y_LPARAM(lparam);
  int button = 0;
  bool up = false;
  int count = 1;
  switch (message) {
    case WM_LBUTTONDBLCLK:
      count = 2;
      break;
    case WM_LBUTTONUP:
      up = true;
      break;
    case WM_MBUTTONDOWN:
      button = 1;
      break;
    case WM_MBUTTONDBLCLK:
      button = 1;
      count = 2;
      break;
    case WM_MBUTTONUP:
      button = 1;
      up = true;
      break;
    case WM_RBUTTONDOWN:
      button = 2;
      break;
    case WM_RBUTTONDBLCLK:
      button = 2;
      count = 2;
      break;
    case WM_RBUTTONUP:
      button = 2;
      up = true;
      break;
    default:
      break;
  }
  if (!up) {
    // Capture brings the release here even if the pointer has left the view. SetFocus sends its
    // message synchronously, so the delegate learns of the focus before the press.
    SetCapture(view_);
    if (GetFocus() != view_) SetFocus(view_);
  } else if (GetCapture() == view_) {
    ReleaseCapture();
  }
  delegate_->OnViewMouseButton(x, y, button, up, count, MouseModifiers(wparam));
}

LRESULT BrowserViewWindow::OnViewMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND hwnd = view_;
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      if (dc != nullptr) Paint(dc, ps.rcPaint);
      // BeginPaint and EndPaint validate the region; without them Windows would keep sending
      // WM_PAINT.
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_PRINTCLIENT: {
      // As much as the caller's DC can hold.
      HDC dc = reinterpret_cast<HDC>(wparam);
      RECT area = {};
      if (GetClipBox(dc, &area) == ERROR) GetClientRect(hwnd, &area);
      Paint(dc, area);
      return 0;
    }
    case WM_ERASEBKGND: {
      // Claims the erase as done, since Paint fills the background itself and erasing first would
      // flicker.
      return 1;
    }
    case WM_SIZE: {
      if (wparam != SIZE_MINIMIZED) {
        RECT client = {};
        GetClientRect(hwnd, &client);
        delegate_->OnViewResized(client.right, client.bottom);
      }
      break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_MBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_RBUTTONUP: {
      MouseButton(message, wparam, lparam);
      return 0;
    }
    case WM_MOUSEMOVE: {
      // Leave tracking is one-shot: it is armed on the first move and again after each
      // WM_MOUSELEAVE. If arming fails the flag stays false and the next move tries again.
      if (!tracking_leave_) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hwnd, 0};
        tracking_leave_ = TrackMouseEvent(&track) != FALSE;
      }
      delegate_->OnViewMouseMove(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), false, MouseModifiers(wparam));
      return 0;
    }
    case WM_MOUSELEAVE: {
      tracking_leave_ = false;
      // WM_MOUSELEAVE carries neither position nor buttons, so the cursor is asked for and only
      // Alt and the lock keys can appear in the flags.
      POINT point = {};
      GetCursorPos(&point);
      ScreenToClient(hwnd, &point);
      delegate_->OnViewMouseMove(point.x, point.y, true, MouseModifiers(0));
      return 0;
    }
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      POINT point = {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};  // screen coordinates
      ScreenToClient(hwnd, &point);
      int delta = GET_WHEEL_DELTA_WPARAM(wparam);
      uint32_t flags = MouseModifiers(GET_KEYSTATE_WPARAM(wparam));
      // Shift turns the vertical wheel sideways: a delta of 120 is reported as (120, 0) with Shift
      // and as (0, 120) without.
      bool horizontal = message == WM_MOUSEHWHEEL || (flags & kShiftDown) != 0;
      delegate_->OnViewMouseWheel(point.x, point.y, horizontal ? delta : 0, horizontal ? 0 : delta, flags);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: {
      // The default handling still follows, so system keys such as Alt+F4 keep working.
      delegate_->OnViewKey(message, wparam, lparam);
      break;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      delegate_->OnViewFocus(message == WM_SETFOCUS);
      break;
    }
    case WM_CAPTURECHANGED:
    case WM_CANCELMODE: {
      break;
    }
    case WM_GETDLGCODE: {
      // Inside a dialog, this keeps the dialog's keyboard navigation from taking Tab, the arrows
      // and Enter before the page sees them.
      return DLGC_WANTALLKEYS | DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_WANTTAB;
    }
    case WM_NCDESTROY: {
      // The view can go before its host, so it drops its own pointer and handle; the host's
      // handlers check view_ for null.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      view_ = nullptr;
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace engine
