/*
 * Finds a process's dialog by testing each top-level window until one matches. The Search on the
 * caller's stack carries the pid in and the window out, which works because EnumWindows returns
 * only after its last callback.
 */
#include "reporter_window.h"

#include <cwchar>

namespace mervane_test {

namespace {

struct Search {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK CheckWindow(HWND window, LPARAM param) {
  Search* search = reinterpret_cast<Search*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  const bool on_top = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  if (owner == search->pid && wcscmp(name, L"CMervaneDlg") == 0 && IsWindowVisible(window) && on_top) {
    search->found = window;
    // FALSE stops the enumeration, so the first match wins.
    return FALSE;
  }
  return TRUE;
}

}  // namespace

HWND FindReporterDialog(DWORD pid) {
  Search search = {pid, nullptr};
  EnumWindows(&CheckWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace mervane_test
