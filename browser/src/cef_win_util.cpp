// Window user data, event flags, DPI queries and the draggable-region hooks.
#include "browser/src/cef_win_util.h"

#include <windowsx.h>

#include <atomic>
#include <cmath>
#include <mutex>

#include "base/scoped_gdi.h"
#include "browser/src/ppx_cef.h"
#include "include/base/cef_logging.h"
#include "include/internal/cef_types.h"

namespace ppx {
namespace easy_cef {

std::atomic<bool> DragBySystemMove(false);

void SetWindowUserData(HWND hwnd, void* data) {
  // A store over a previous value of 0 also answers 0: only a set error
  // code tells a failure, so clear the code first.
  SetLastError(ERROR_SUCCESS);
  LONG_PTR result = SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
  CHECK(result != 0 || GetLastError() == ERROR_SUCCESS);
}

bool IsPerMonitorDpiAware() {
  static const bool aware = [] {
    typedef HRESULT(WINAPI * GetAwareness)(HANDLE, int*);
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    if (shcore == nullptr) return false;
    auto get_awareness = reinterpret_cast<GetAwareness>(
        reinterpret_cast<void*>(GetProcAddress(shcore, "GetProcessDpiAwareness")));
    int value = 0;
    // 2: PROCESS_PER_MONITOR_DPI_AWARE. The library stays loaded: the answer
    // is kept for the process's lifetime anyway.
    return get_awareness != nullptr && SUCCEEDED(get_awareness(GetCurrentProcess(), &value)) && value == 2;
  }();
  return aware;
}

namespace {

float ScreenScaleFactor() {
  static const float scale = [] {
    base::ScopedGetDC screen(nullptr);
    int dpi = screen.IsValid() ? GetDeviceCaps(screen.Get(), LOGPIXELSX) : 96;
    return dpi > 0 ? static_cast<float>(dpi) / 96.0f : 1.0f;
  }();
  return scale;
}

}  // namespace

float GetWindowScaleFactor(HWND hwnd) {
  if (hwnd != nullptr && IsPerMonitorDpiAware()) {
    typedef UINT(WINAPI * GetDpiForWindowFn)(HWND);
    static const GetDpiForWindowFn get_dpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (get_dpi != nullptr) {
      UINT dpi = get_dpi(hwnd);
      if (dpi > 0) return static_cast<float>(dpi) / 96.0f;
    }
  }
  return ScreenScaleFactor();
}

namespace {

bool IsKeyDown(int key) { return (GetKeyState(key) & 0x8000) != 0; }
bool IsKeyToggled(int key) { return (GetKeyState(key) & 0x0001) != 0; }

}  // namespace

uint32_t MouseEventFlags(WPARAM wparam) {
  uint32_t flags = 0;
  if (wparam & MK_CONTROL) flags |= EVENTFLAG_CONTROL_DOWN;
  if (wparam & MK_SHIFT) flags |= EVENTFLAG_SHIFT_DOWN;
  if (IsKeyDown(VK_MENU)) flags |= EVENTFLAG_ALT_DOWN;
  if (wparam & MK_LBUTTON) flags |= EVENTFLAG_LEFT_MOUSE_BUTTON;
  if (wparam & MK_MBUTTON) flags |= EVENTFLAG_MIDDLE_MOUSE_BUTTON;
  if (wparam & MK_RBUTTON) flags |= EVENTFLAG_RIGHT_MOUSE_BUTTON;
  if (IsKeyToggled(VK_NUMLOCK)) flags |= EVENTFLAG_NUM_LOCK_ON;
  if (IsKeyToggled(VK_CAPITAL)) flags |= EVENTFLAG_CAPS_LOCK_ON;
  return flags;
}

uint32_t KeyEventFlags(WPARAM virtual_key, LPARAM lparam) {
  uint32_t flags = 0;
  if (IsKeyDown(VK_SHIFT)) flags |= EVENTFLAG_SHIFT_DOWN;
  if (IsKeyDown(VK_CONTROL)) flags |= EVENTFLAG_CONTROL_DOWN;
  if (IsKeyDown(VK_MENU)) flags |= EVENTFLAG_ALT_DOWN;
  if (IsKeyToggled(VK_NUMLOCK)) flags |= EVENTFLAG_NUM_LOCK_ON;
  if (IsKeyToggled(VK_CAPITAL)) flags |= EVENTFLAG_CAPS_LOCK_ON;
  const bool extended = (lparam & 0x01000000) != 0;
  switch (virtual_key) {
    case VK_RETURN:
      if (extended) flags |= EVENTFLAG_IS_KEY_PAD;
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
      if (!extended) flags |= EVENTFLAG_IS_KEY_PAD;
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
      flags |= EVENTFLAG_IS_KEY_PAD;
      break;
    case VK_SHIFT:
      if (IsKeyDown(VK_LSHIFT))
        flags |= EVENTFLAG_IS_LEFT;
      else if (IsKeyDown(VK_RSHIFT))
        flags |= EVENTFLAG_IS_RIGHT;
      break;
    case VK_CONTROL:
      if (IsKeyDown(VK_LCONTROL))
        flags |= EVENTFLAG_IS_LEFT;
      else if (IsKeyDown(VK_RCONTROL))
        flags |= EVENTFLAG_IS_RIGHT;
      break;
    case VK_MENU:
      if (IsKeyDown(VK_LMENU))
        flags |= EVENTFLAG_IS_LEFT;
      else if (IsKeyDown(VK_RMENU))
        flags |= EVENTFLAG_IS_RIGHT;
      break;
    case VK_LWIN:
      flags |= EVENTFLAG_IS_LEFT;
      break;
    case VK_RWIN:
      flags |= EVENTFLAG_IS_RIGHT;
      break;
    default:
      break;
  }
  return flags;
}

void BuildDraggableRegion(HRGN region, const std::vector<CefDraggableRegion>& regions, float scale,
                          bool with_osr) {
  // Windowed pages at 125 % are laid out unscaled.
  if (!with_osr && std::fabs(scale - 1.25f) < 0.00001f) scale = 1.0f;
  // Built aside and copied in at the end: the region is read meanwhile by
  // hit tests and hooks, which should never see it half built.
  base::ScopedRegion built(CreateRectRgn(0, 0, 0, 0));
  if (!built) {
    LOG(ERROR) << "ppx::easy_cef::BuildDraggableRegion CreateRectRgn failed";
    SetRectRgn(region, 0, 0, 0, 0);
    return;
  }
  for (const CefDraggableRegion& part : regions) {
    base::ScopedRegion rect(
        CreateRectRgn(static_cast<int>(part.bounds.x * scale), static_cast<int>(part.bounds.y * scale),
                      static_cast<int>(part.bounds.x * scale + part.bounds.width * scale),
                      static_cast<int>(part.bounds.y * scale + part.bounds.height * scale)));
    if (!rect) continue;
    CombineRgn(built.Get(), built.Get(), rect.Get(), part.draggable ? RGN_OR : RGN_DIFF);
  }
  CombineRgn(region, built.Get(), nullptr, RGN_COPY);
}

namespace {

const wchar_t kParentWndProcProp[] = L"CefParentWndProc";
const wchar_t kDraggableRegionProp[] = L"CefDraggableRegion";
// How long the engine's UI thread waits for the system's move loop.
const UINT kSystemMoveWaitMs = 60000;

// The drag in progress, shared by every hooked window of the process.
struct DragState {
  HWND target = nullptr;
  bool pressed = false;
  bool moving = false;
  POINT press = {0, 0};  // client coordinates of the window that got the press
  BOOL saved_full_drag = FALSE;
  int restore_count = 0;
  bool tracking_leave = false;
};
DragState g_drag;

// The |depth|-th window up the parent chain; null past a top-level window
// (an owner is not a parent, and the desktop is not moved).
HWND Ancestor(HWND hwnd, int depth) {
  const HWND desktop = GetDesktopWindow();
  for (int i = 0; i < depth && hwnd != nullptr; ++i) {
    hwnd = GetAncestor(hwnd, GA_PARENT);
    if (hwnd == desktop) hwnd = nullptr;
  }
  return hwnd;
}

bool CursorInRegion(HWND hwnd, HRGN region) {
  if (region == nullptr) return false;
  POINT cursor = {0, 0};
  if (!GetCursorPos(&cursor) || !ScreenToClient(hwnd, &cursor)) return false;
  return PtInRegion(region, cursor.x, cursor.y) != FALSE;
}

void RedrawNow(HWND hwnd) {
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Moves |target| by (dx, dy) screen pixels; a child target is placed in its
// parent's client coordinates.
void MoveBy(HWND target, int dx, int dy) {
  RECT rect;
  if (!GetWindowRect(target, &rect)) return;
  OffsetRect(&rect, dx, dy);
  HWND parent = GetAncestor(target, GA_PARENT);
  if (parent != nullptr && parent != GetDesktopWindow()) {
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
  }
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  RedrawNow(target);
  MoveWindow(target, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
  RedrawNow(target);
}

// The system's move loop. Returns false when |hwnd| went away during it.
bool SystemMove(HWND hwnd, UINT message, HRGN region) {
  if (message == WM_LBUTTONDOWN && CursorInRegion(hwnd, region)) {
    g_drag.target = Ancestor(hwnd, 4);
    if (g_drag.target != nullptr) {
      // The window moves as an outline while the loop runs.
      BOOL full = FALSE;
      if (SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &full, 0) && full) {
        SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, FALSE, nullptr, 0);
        g_drag.saved_full_drag = full;
        ++g_drag.restore_count;
      }
      // Returns when the move ends, or when the target's thread does not
      // answer: this thread (the engine's UI thread) must not hang with it.
      DWORD_PTR result = 0;
      if (!SendMessageTimeoutW(g_drag.target, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0, SMTO_ABORTIFHUNG,
                               kSystemMoveWaitMs, &result)) {
        LOG(WARNING) << "ppx::easy_cef::DraggableRegionWndProc system move not finished: " << GetLastError();
      }
    }
  }
  while (g_drag.restore_count > 0) {
    SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, static_cast<UINT>(g_drag.saved_full_drag), nullptr, 0);
    --g_drag.restore_count;
  }
  if (message == WM_LBUTTONUP) {
    ReleaseCapture();
    if (g_drag.target != nullptr) PostMessageW(g_drag.target, WM_PAINT, 0, 0);
  }
  return IsWindow(hwnd) != FALSE;
}

// The library's own move loop: the drag starts when the first move with the
// button held is inside the region, and follows the cursor until release.
void OwnMove(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, HRGN region) {
  switch (message) {
    case WM_MOUSEMOVE: {
      if (!g_drag.tracking_leave) {
        TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        g_drag.tracking_leave = true;
      }
      if (!g_drag.pressed || (wparam & MK_LBUTTON) == 0) break;
      POINT cursor = {0, 0};
      GetCursorPos(&cursor);
      ScreenToClient(hwnd, &cursor);
      const bool inside = region != nullptr && PtInRegion(region, cursor.x, cursor.y);
      if (!inside && !g_drag.moving) {
        g_drag.pressed = false;  // the drag is abandoned
        break;
      }
      g_drag.moving = true;
      g_drag.target = Ancestor(hwnd, 3);
      const int dx = cursor.x - g_drag.press.x;
      const int dy = cursor.y - g_drag.press.y;
      if (g_drag.target != nullptr && (dx != 0 || dy != 0)) MoveBy(g_drag.target, dx, dy);
      break;
    }
    case WM_LBUTTONDOWN:
      // A press while still pressed means the last release went elsewhere:
      // it starts over, lest the next move jump by the old press point.
      g_drag.press = POINT{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
      g_drag.pressed = true;
      g_drag.moving = false;
      break;
    case WM_LBUTTONUP:
      if (g_drag.pressed) {
        ReleaseCapture();
        g_drag.pressed = false;
        g_drag.moving = false;
        if (g_drag.target != nullptr) PostMessageW(g_drag.target, WM_PAINT, 0, 0);
      }
      break;
    default:
      break;
  }
}

}  // namespace

BOOL CALLBACK InstallDraggableRegionHook(HWND hwnd, LPARAM region) {
  if (GetPropW(hwnd, kParentWndProcProp) != nullptr) return TRUE;
  // The properties come first: a window of another thread may get a message
  // as soon as the procedure is replaced.
  const LONG_PTR current = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
  if (current == 0 || !SetPropW(hwnd, kParentWndProcProp, reinterpret_cast<HANDLE>(current)) ||
      !SetPropW(hwnd, kDraggableRegionProp, reinterpret_cast<HANDLE>(region))) {
    RemovePropW(hwnd, kParentWndProcProp);
    RemovePropW(hwnd, kDraggableRegionProp);
    return TRUE;
  }
  SetLastError(ERROR_SUCCESS);
  const LONG_PTR previous =
      SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DraggableRegionWndProc));
  if (previous == 0 && GetLastError() != ERROR_SUCCESS) {
    RemovePropW(hwnd, kParentWndProcProp);
    RemovePropW(hwnd, kDraggableRegionProp);
    return TRUE;
  }
  if (previous != current) SetPropW(hwnd, kParentWndProcProp, reinterpret_cast<HANDLE>(previous));
  return TRUE;
}

BOOL CALLBACK RemoveDraggableRegionHook(HWND hwnd, LPARAM region) {
  HANDLE previous = GetPropW(hwnd, kParentWndProcProp);
  if (region != 0 && GetPropW(hwnd, kDraggableRegionProp) != reinterpret_cast<HANDLE>(region)) return TRUE;
  if (previous == nullptr) {
    RemovePropW(hwnd, kDraggableRegionProp);
    return TRUE;
  }
  if (GetWindowLongPtrW(hwnd, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&DraggableRegionWndProc)) {
    // Someone subclassed the window after the hook: putting the old procedure
    // back would cut theirs out. The hook stays in their chain, passing every
    // message on, but no longer drags.
    RemovePropW(hwnd, kDraggableRegionProp);
    return TRUE;
  }
  SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  RemovePropW(hwnd, kParentWndProcProp);
  RemovePropW(hwnd, kDraggableRegionProp);
  return TRUE;
}

LRESULT CALLBACK DraggableRegionWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  const WNDPROC previous = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kParentWndProcProp));
  const HRGN region = static_cast<HRGN>(GetPropW(hwnd, kDraggableRegionProp));
  if (message == WM_NCDESTROY) {
    // Properties must be gone before the window is.
    RemoveDraggableRegionHook(hwnd, 0);
  } else if (DragBySystemMove) {
    if (!SystemMove(hwnd, message, region)) return 0;
  } else if (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN || message == WM_LBUTTONUP) {
    OwnMove(hwnd, message, wparam, lparam, region);
  }
  if (previous == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return CallWindowProcW(previous, hwnd, message, wparam, lparam);
}

}  // namespace easy_cef
}  // namespace ppx
