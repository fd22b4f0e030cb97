// Work posted to the framework's UI thread from any thread.
//
// Other threads never touch windows: they post a task, and the UI thread's
// message loop (CPaintManagerUI::RunMessageLoop) runs and deletes it.
//
//   PostUiTask(ppx::base::RepeatingCallback([dlg] { dlg->Refresh(); }));
//
// Guarantees: posting never runs the task synchronously; tasks run in
// posting order, interleaved with window messages in queue order. A task
// whose post fails (no UI thread yet, or the queue refuses it) is deleted
// and never runs; PostUiTask then answers false.
#pragma once

#include <windows.h>

#include "base/callback.h"

namespace Dovra {

// Thread message carrying a heap ppx::base::RepeatingCallback in wParam.
// lParam holds the same number as a second check: a thread message 0x402
// with any other lParam is not a task.
constexpr UINT WM_RUN_UI_TASK = WM_USER + 2;

// Copies the callback to the heap (the copy shares the bound state) and
// posts it to the UI thread. Callable from any thread.
bool PostUiTask(const ppx::base::RepeatingCallback& callback);

// The UI thread: 0 until the message loop records its thread. Written once,
// on the UI thread, before the loop starts.
void SetUiThreadId(DWORD thread_id);
DWORD GetUiThreadId();

// For the message loop: when msg is a UI task (no window, WM_RUN_UI_TASK,
// lParam WM_RUN_UI_TASK), runs its callback (an empty one does nothing),
// deletes it and answers true; such a message must then not be translated
// or dispatched. Any other message: false, untouched.
bool RunUiTaskMessage(const MSG& msg);

}  // namespace Dovra
