#include "ui/core/UiTask.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/check.h"

namespace Dovra {

namespace {

std::atomic<DWORD> g_ui_thread_id{0};

// Tasks posted before the UI thread is known. The lock also orders a post
// against the recording of the thread, so that kept tasks go first, and
// against the end of the loop, so that no post lands in the queue after the
// loop has taken its last look at it.
std::mutex g_early_lock;
std::deque<ppx::base::OnceCallback>& EarlyTasks() {
  static auto* tasks = new std::deque<ppx::base::OnceCallback>;  // Never destroyed: posts may
  return *tasks;                                                 // come during process exit.
}
bool g_loop_ended = false;  // Guarded by g_early_lock: posts fail.

// Per thread: the hook, how many scopes hold it, and the owner loop's buffer.
thread_local HHOOK t_hook = nullptr;
thread_local int t_hook_depth = 0;
thread_local const MSG* t_own_msg = nullptr;
// How many message loop scopes run on this thread.
thread_local int t_loop_depth = 0;

bool IsUiTask(const MSG& msg) {
  return msg.hwnd == nullptr && msg.message == WM_RUN_UI_TASK &&
         msg.lParam == static_cast<LPARAM>(WM_RUN_UI_TASK);
}

using HeldTask = std::unique_ptr<ppx::base::OnceCallback>;

// The message owns the task once the post succeeded; otherwise the task
// comes back, unrun, for the caller to destroy outside g_early_lock (what it
// captured may post again as it goes).
HeldTask PostTask(DWORD thread_id, ppx::base::OnceCallback task) {
  HeldTask held(new ppx::base::OnceCallback(std::move(task)));
  if (!PostThreadMessageW(thread_id, WM_RUN_UI_TASK, reinterpret_cast<WPARAM>(held.get()), WM_RUN_UI_TASK)) {
    return held;
  }
  held.release();
  return nullptr;
}

// Closes the queue of this thread, the loop's, to tasks: later posts fail,
// and those already in it are deleted unrun.
void EndUiTasks() {
  {
    std::lock_guard<std::mutex> hold(g_early_lock);
    g_loop_ended = true;
  }
  // Only thread messages ((HWND)-1), and only the tasks' number: window
  // messages stay where they are. A thread message of that number that is
  // not a task goes back to the queue.
  std::vector<MSG> others;
  MSG msg;
  while (PeekMessageW(&msg, reinterpret_cast<HWND>(-1), WM_RUN_UI_TASK, WM_RUN_UI_TASK, PM_REMOVE)) {
    if (IsUiTask(msg)) {
      delete reinterpret_cast<ppx::base::OnceCallback*>(msg.wParam);
    } else {
      others.push_back(msg);
    }
  }
  for (const MSG& other : others)
    PostThreadMessageW(GetCurrentThreadId(), other.message, other.wParam, other.lParam);
}

LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  MSG* msg = reinterpret_cast<MSG*>(lParam);
  MSG task = {};
  const bool run =
      code == HC_ACTION && wParam == PM_REMOVE && msg != nullptr && msg != t_own_msg && IsUiTask(*msg);
  if (run) {
    // The modal loop gets a message that does nothing.
    task = *msg;
    msg->message = WM_NULL;
    msg->wParam = 0;
    msg->lParam = 0;
  }
  const LRESULT result = CallNextHookEx(nullptr, code, wParam, lParam);
  if (run) RunUiTaskMessage(task);
  return result;
}

}  // namespace

void SetUiThreadId(DWORD thread_id) {
  std::vector<HeldTask> failed;
  {
    std::lock_guard<std::mutex> hold(g_early_lock);
    g_ui_thread_id.store(thread_id);
    g_loop_ended = false;
    if (thread_id == 0) return;
    std::deque<ppx::base::OnceCallback>& early = EarlyTasks();
    while (!early.empty()) {
      if (HeldTask unposted = PostTask(thread_id, std::move(early.front())))
        failed.push_back(std::move(unposted));
      early.pop_front();
    }
  }
}

DWORD GetUiThreadId() { return g_ui_thread_id.load(); }

bool PostUiTask(ppx::base::OnceCallback task) {
  HeldTask unposted;  // Declared first: it goes after the lock is let go.
  {
    std::lock_guard<std::mutex> hold(g_early_lock);
    // The parameter too outlives the lock when it returns unmoved.
    if (g_loop_ended) return false;
    const DWORD thread_id = g_ui_thread_id.load();
    // Checked here: some systems accept a post to thread 0 and drop it.
    if (thread_id == 0) {
      std::deque<ppx::base::OnceCallback>& early = EarlyTasks();
      if (early.size() >= kMaxEarlyUiTasks) return false;
      early.push_back(std::move(task));
      return true;
    }
    // Under the lock: the end of the loop either comes first and this post
    // fails, or comes after and finds the task in the queue.
    unposted = PostTask(thread_id, std::move(task));
  }
  return unposted == nullptr;
}

bool RunUiTaskMessage(const MSG& msg) {
  if (!IsUiTask(msg)) return false;
  std::unique_ptr<ppx::base::OnceCallback> task(reinterpret_cast<ppx::base::OnceCallback*>(msg.wParam));
  // What the task captured goes as it returns.
  if (task) std::move(*task).Run();
  return true;
}

UiTaskHookScope::UiTaskHookScope(const MSG* own_msg)
    : previous_own_msg_(t_own_msg), thread_(GetCurrentThreadId()) {
  t_own_msg = own_msg;
  if (t_hook_depth++ == 0) {
    t_hook = SetWindowsHookExW(WH_GETMESSAGE, &GetMessageHook, nullptr, GetCurrentThreadId());
  }
}

UiTaskHookScope::~UiTaskHookScope() {
  // On another thread the hook and the depth below are that thread's.
  PPX_DCHECK(thread_ == GetCurrentThreadId(), "a UI task hook scope ends on the thread that made it");
  t_own_msg = previous_own_msg_;
  if (--t_hook_depth == 0 && t_hook != nullptr) {
    UnhookWindowsHookEx(t_hook);
    t_hook = nullptr;
  }
}

UiTaskLoopScope::UiTaskLoopScope() : thread_(GetCurrentThreadId()) {
  if (t_loop_depth++ == 0) SetUiThreadId(thread_);
}

UiTaskLoopScope::~UiTaskLoopScope() {
  PPX_DCHECK(thread_ == GetCurrentThreadId(), "a message loop scope ends on the thread that made it");
  if (--t_loop_depth == 0) EndUiTasks();
}

}  // namespace Dovra
