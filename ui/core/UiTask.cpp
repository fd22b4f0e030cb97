#include "ui/core/UiTask.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

#include "base/check.h"

namespace Dovra {

namespace {

std::atomic<DWORD> g_ui_thread_id{0};

// Tasks posted before the UI thread is known. The lock also orders a post
// against the recording of the thread, so that kept tasks go first.
std::mutex g_early_lock;
std::deque<ppx::base::OnceCallback>& EarlyTasks() {
  static auto* tasks = new std::deque<ppx::base::OnceCallback>;  // Never destroyed: posts may
  return *tasks;                                                 // come during process exit.
}

// Per thread: the hook, how many scopes hold it, and the owner loop's buffer.
thread_local HHOOK t_hook = nullptr;
thread_local int t_hook_depth = 0;
thread_local const MSG* t_own_msg = nullptr;

bool IsUiTask(const MSG& msg) {
  return msg.hwnd == nullptr && msg.message == WM_RUN_UI_TASK &&
         msg.lParam == static_cast<LPARAM>(WM_RUN_UI_TASK);
}

// The message owns the task once the post succeeded; otherwise the task
// goes here, unrun.
bool PostTask(DWORD thread_id, ppx::base::OnceCallback task) {
  std::unique_ptr<ppx::base::OnceCallback> held(new ppx::base::OnceCallback(std::move(task)));
  if (!PostThreadMessageW(thread_id, WM_RUN_UI_TASK, reinterpret_cast<WPARAM>(held.get()), WM_RUN_UI_TASK)) {
    return false;
  }
  held.release();
  return true;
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
  std::lock_guard<std::mutex> hold(g_early_lock);
  g_ui_thread_id.store(thread_id);
  if (thread_id == 0) return;
  std::deque<ppx::base::OnceCallback>& early = EarlyTasks();
  while (!early.empty()) {
    PostTask(thread_id, std::move(early.front()));
    early.pop_front();
  }
}

DWORD GetUiThreadId() { return g_ui_thread_id.load(); }

bool PostUiTask(ppx::base::OnceCallback task) {
  DWORD thread_id = 0;
  {
    std::lock_guard<std::mutex> hold(g_early_lock);
    thread_id = g_ui_thread_id.load();
    // Checked here: some systems accept a post to thread 0 and drop it.
    if (thread_id == 0) {
      std::deque<ppx::base::OnceCallback>& early = EarlyTasks();
      if (early.size() >= kMaxEarlyUiTasks) return false;
      early.push_back(std::move(task));
      return true;
    }
  }
  return PostTask(thread_id, std::move(task));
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

}  // namespace Dovra
