// Window messages of the launcher's main window. The numbers are fixed:
// other programs (a second launcher, the updater, the game core) send them.
#pragma once

#include <windows.h>

// The shell's tray-icon callback; lParam is the mouse message.
constexpr UINT WM_TRAY_NOTIFY = 2024;
// The updater asks the launcher to end (handed over as "-quitmsgid:").
constexpr UINT WM_UPDATER_QUIT = 2135;
// A second instance started; wParam 1. The only message let through the
// elevated window's message filter.
constexpr UINT WM_SECOND_INSTANCE = 7024;
// Show the window (from whoever holds its handle).
constexpr UINT WM_SHOW_MAIN = 7526;
// Bring the window to the front; wParam not 0 keeps it topmost.
constexpr UINT WM_BRING_TO_FRONT = 7530;
// A clicked tray-menu item's record arrives as the framework's menu command
// message (Dovra::kMenuCommandMessage, WM_USER + 121).

// WM_CLOSE's wParam that really closes a launcher window; any other code
// only hides the main window.
constexpr WPARAM CLOSE_CODE_EXIT = 9999;

// The main window's class, found by a second instance.
constexpr wchar_t kMainWindowClass[] = L"VellomoClass_2021";

// The single-instance event that a running launcher holds from its start-up
// on; a second start finds it.
constexpr wchar_t kSingleInstanceEvent[] = L"D3D1278A7268465999_Vellomo_2021";
