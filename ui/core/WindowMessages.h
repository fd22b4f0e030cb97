// Window messages that the framework defines. The UI-task thread message
// (WM_RUN_UI_TASK, 0x402) lives with its poster in ui/core/UiTask.h.
#pragma once

#include <windows.h>

namespace Dovra {

// Posted to a framework window to run its delayed deletions and queued
// notifications on a later turn of the message loop. wParam and lParam 0.
constexpr UINT WM_ASYNC_NOTIFY = WM_APP + 1;

// Posted to a framework window after CPaintManagerUI::ChangeDpi has rebuilt
// its fonts and resized it. wParam and lParam 0.
constexpr UINT WM_DPI_RESCALED = WM_USER + 200;

// The paint manager sends these on to the child window that raised them,
// as the message number plus WM_REFLECT_BASE, with the same wParam and lParam.
constexpr UINT WM_REFLECT_BASE = 0x2000;
constexpr UINT WM_REFLECT_NOTIFY = WM_REFLECT_BASE + WM_NOTIFY;                  // 0x204E
constexpr UINT WM_REFLECT_COMMAND = WM_REFLECT_BASE + WM_COMMAND;                // 0x2111
constexpr UINT WM_REFLECT_CTLCOLOREDIT = WM_REFLECT_BASE + WM_CTLCOLOREDIT;      // 0x2133
constexpr UINT WM_REFLECT_CTLCOLORSTATIC = WM_REFLECT_BASE + WM_CTLCOLORSTATIC;  // 0x2138

}  // namespace Dovra
