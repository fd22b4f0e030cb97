// Small window utilities of the browser library: a window's user data, the
// engine's event flags of mouse and key messages, and DPI queries.
#pragma once

#include <windows.h>

#include <cstdint>

namespace ppx {
namespace easy_cef {

// Stores |data| in the window's user data (GWLP_USERDATA). A store that
// fails with an error is a fatal check in the engine log.
void SetWindowUserData(HWND hwnd, void* data);

template <typename T>
T GetWindowUserData(HWND hwnd) {
  return reinterpret_cast<T>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The process reports per-monitor DPI awareness (asked once, then kept).
bool IsPerMonitorDpiAware();

// The window's DPI / 96 when the process is per-monitor aware and the
// system can tell; otherwise the screen's horizontal DPI / 96 (measured once).
float GetWindowScaleFactor(HWND hwnd);

// The engine's event flags (EVENTFLAG_*) of a mouse message's wParam, and of
// a key message's virtual key and lParam.
uint32_t MouseEventFlags(WPARAM wparam);
uint32_t KeyEventFlags(WPARAM virtual_key, LPARAM lparam);

}  // namespace easy_cef
}  // namespace ppx
