// Keeps a window off the taskbar through the shell's taskbar list.
#pragma once

#include <windows.h>

// Removes the window's taskbar button. The shell's taskbar-list object is
// created (with COM initialised on this thread) on first use and kept for
// later calls. False when it cannot be created; the button then stays.
bool HideTaskbarButton(HWND window);
