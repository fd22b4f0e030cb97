// Window user data, event flags and DPI queries.
#include "browser/src/cef_win_util.h"

#include <atomic>
#include <mutex>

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
    HDC screen = GetDC(nullptr);
    int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen) ReleaseDC(nullptr, screen);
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

}  // namespace easy_cef
}  // namespace ppx
