// Finding the crash reporter's dialog from another process.
#pragma once

#include <windows.h>

namespace mervane_test {

// The visible "CMervaneDlg" window of process pid once the dialog has
// initialised (it then puts itself on top); null when there is none.
HWND FindReporterDialog(DWORD pid);

}  // namespace mervane_test
