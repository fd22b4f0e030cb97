// Work posted to the framework's UI thread from any thread.
//
// Other threads never touch windows: they post a task, and the UI thread's
// message loop (CPaintManagerUI::RunMessageLoop) runs and deletes it.
//
//   PostUiTask([dlg] { dlg->Refresh(); });
//   PostUiTask([reply = std::move(reply)]() mutable { Show(std::move(reply)); });
//
// A task is a move-only ppx::base::OnceCallback: it may own what it works
// on (a unique_ptr, an owner of a handle). What it captured is destroyed
// exactly once: right after it ran, or unrun with the task when its post
// fails or the loop has ended.
//
// Guarantees: posting never runs the task synchronously; tasks run in
// posting order, interleaved with window messages in queue order.
// A task posted before the loop has recorded the UI thread is kept and
// posted, in order, when it does. A task whose post fails (the kept list is
// full, the queue refuses it, or the loop has ended) is deleted and never
// runs; PostUiTask then answers false.
//
// End of the loop: tasks still queued when RunMessageLoop returns are
// deleted there, unrun, on the UI thread; a task posted after that, from
// any thread, fails. Nothing is left in the queue for the thread's end.
// A loop that starts again takes tasks again.
//
// Modal loops: every modal loop on the UI thread (a message box, a menu, the
// move/size loop, a system dialog) takes thread messages from the queue and
// dispatches them to no window. While RunMessageLoop runs, a hook on the UI
// thread's message retrieval runs the tasks such a loop takes, in queue
// order, so a task is neither lost nor leaked there. Tasks taken after the
// loop has ended are not run.
#pragma once

#include <windows.h>

#include "base/once_callback.h"

namespace Dovra {

// Thread message carrying a heap ppx::base::OnceCallback in wParam.
// lParam holds the same number as a second check: a thread message 0x402
// with any other lParam is not a task.
constexpr UINT WM_RUN_UI_TASK = WM_USER + 2;

// How many tasks are kept before the UI thread is known; later ones fail.
constexpr size_t kMaxEarlyUiTasks = 4096;

// Moves the task to the heap and posts it to the UI thread, or keeps it
// until that thread is recorded. Callable from any thread.
bool PostUiTask(ppx::base::OnceCallback task);

// The UI thread: 0 until the message loop records its thread. Written on the
// UI thread before the loop starts; recording a thread posts the kept tasks
// to it and takes posts again after an ended loop.
void SetUiThreadId(DWORD thread_id);
DWORD GetUiThreadId();

// For the message loop: lives for as long as the loop runs. It records this
// thread as the UI thread; when the outermost scope on the thread ends, the
// tasks left in this thread's queue are deleted unrun and later posts fail
// until a loop records a thread again. Create and destroy on the same
// thread (checked in debug builds).
class UiTaskLoopScope {
 public:
  UiTaskLoopScope();
  ~UiTaskLoopScope();
  UiTaskLoopScope(const UiTaskLoopScope&) = delete;
  UiTaskLoopScope& operator=(const UiTaskLoopScope&) = delete;

 private:
  DWORD thread_;  // The loop's thread.
};

// For the message loop: when msg is a UI task (no window, WM_RUN_UI_TASK,
// lParam WM_RUN_UI_TASK), runs its callback (an empty one does nothing),
// deletes it and answers true; such a message must then not be translated
// or dispatched. Any other message: false, untouched.
bool RunUiTaskMessage(const MSG& msg);

// While it exists, tasks that any other retrieval on this thread takes from
// the queue (a modal loop) are run there and replaced by WM_NULL. own_msg is
// the buffer of the owner's loop: messages retrieved into it are left to
// RunUiTaskMessage. Scopes nest; create and destroy on the same thread
// (checked in debug builds).
class UiTaskHookScope {
 public:
  explicit UiTaskHookScope(const MSG* own_msg);
  ~UiTaskHookScope();
  UiTaskHookScope(const UiTaskHookScope&) = delete;
  UiTaskHookScope& operator=(const UiTaskHookScope&) = delete;

 private:
  const MSG* previous_own_msg_;
  DWORD thread_;  // The hook and the depth are this thread's.
};

}  // namespace Dovra
