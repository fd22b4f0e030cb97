// Small window utilities of the browser library: a window's user data, the
// engine's event flags of mouse and key messages, DPI queries, and the hooks
// that let a page's draggable regions move the application's window.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "include/internal/cef_types.h"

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

// Draggable regions. While a page declares any, every window under the root
// window's window handle is hooked: the window properties "CefParentWndProc"
// (the procedure the hook replaced) and "CefDraggableRegion" (the root
// window's region, borrowed) are set on it, and DraggableRegionWndProc moves
// the window above it when the user drags inside the region. The drag state
// is process-wide and unlocked: hooked windows are expected on one thread
// (the engine's UI thread).

// Rebuilds |region| from the page's |regions| (page coordinates, times
// |scale|, each coordinate truncated): in list order, draggable ones are
// added and the others cut out. A windowed page (not |with_osr|) at exactly
// 125 % is laid out unscaled.
void BuildDraggableRegion(HRGN region, const std::vector<CefDraggableRegion>& regions, float scale,
                          bool with_osr);

// Callbacks of EnumChildWindows; both always continue the enumeration.
// Install: lparam is the region (HRGN). A window already hooked is left as it
// is. Remove: lparam 0 unhooks every hooked window; otherwise only the
// windows hooked with that region (a root window letting go of its region).
BOOL CALLBACK InstallDraggableRegionHook(HWND hwnd, LPARAM region);
BOOL CALLBACK RemoveDraggableRegionHook(HWND hwnd, LPARAM region);

// The hook's window procedure. DragBySystemMove true: a press inside the
// region sends the fourth ancestor window the system's move command; false:
// the library follows the cursor and moves the third ancestor itself. The
// previous procedure always gets the message too; a window being destroyed
// is unhooked first.
LRESULT CALLBACK DraggableRegionWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace easy_cef
}  // namespace ppx
