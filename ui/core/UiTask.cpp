#include "ui/core/UiTask.h"

#include <atomic>
#include <deque>
#include <mutex>

namespace Dovra {

namespace {

std::atomic<DWORD> g_ui_thread_id{0};

// Tasks posted before the UI thread is known. The lock also orders a post
// against the recording of the thread, so that kept tasks go first.
std::mutex g_early_lock;
std::deque<ppx::base::RepeatingCallback*>& EarlyTasks() {
  static auto* tasks = new std::deque<ppx::base::RepeatingCallback*>;  // Never destroyed: posts may
  return *tasks;                                                       // come during process exit.
}

// Per thread: the hook, how many scopes hold it, and the owner loop's buffer.
thread_local HHOOK t_hook = nullptr;
thread_local int t_hook_depth = 0;
thread_local const MSG* t_own_msg = nullptr;

bool IsUiTask(const MSG& msg) {
  return msg.hwnd == nullptr && msg.message == WM_RUN_UI_TASK &&
         msg.lParam == static_cast<LPARAM>(WM_RUN_UI_TASK);
}

bool PostTask(DWORD thread_id, ppx::base::RepeatingCallback* task) {
  if (PostThreadMessageW(thread_id, WM_RUN_UI_TASK, reinterpret_cast<WPARAM>(task), WM_RUN_UI_TASK)) {
    return true;
  }
  delete task;
  return false;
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
  std::deque<ppx::base::RepeatingCallback*>& early = EarlyTasks();
  while (!early.empty()) {
    PostTask(thread_id, early.front());
    early.pop_front();
  }
}

DWORD GetUiThreadId() { return g_ui_thread_id.load(); }

bool PostUiTask(const ppx::base::RepeatingCallback& callback) {
  auto* task = new ppx::base::RepeatingCallback(callback);
  DWORD thread_id = 0;
  {
    std::lock_guard<std::mutex> hold(g_early_lock);
    thread_id = g_ui_thread_id.load();
    // Checked here: some systems accept a post to thread 0 and drop it.
    if (thread_id == 0) {
      std::deque<ppx::base::RepeatingCallback*>& early = EarlyTasks();
      if (early.size() >= kMaxEarlyUiTasks) {
        delete task;
        return false;
      }
      early.push_back(task);
      return true;
    }
  }
  return PostTask(thread_id, task);
}

bool RunUiTaskMessage(const MSG& msg) {
  if (!IsUiTask(msg)) return false;
  auto* task = reinterpret_cast<ppx::base::RepeatingCallback*>(msg.wParam);
  if (task != nullptr) {
    task->Run();
    delete task;
  }
  return true;
}

UiTaskHookScope::UiTaskHookScope(const MSG* own_msg) : previous_own_msg_(t_own_msg) {
  t_own_msg = own_msg;
  if (t_hook_depth++ == 0) {
    t_hook = SetWindowsHookExW(WH_GETMESSAGE, &GetMessageHook, nullptr, GetCurrentThreadId());
  }
}

UiTaskHookScope::~UiTaskHookScope() {
  t_own_msg = previous_own_msg_;
  if (--t_hook_depth == 0 && t_hook != nullptr) {
    UnhookWindowsHookEx(t_hook);
    t_hook = nullptr;
  }
}

}  // namespace Dovra
