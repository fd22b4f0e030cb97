#include "ui/core/UiTask.h"

#include <atomic>

namespace Dovra {

namespace {

std::atomic<DWORD> g_ui_thread_id{0};

}  // namespace

void SetUiThreadId(DWORD thread_id) { g_ui_thread_id.store(thread_id); }

DWORD GetUiThreadId() { return g_ui_thread_id.load(); }

bool PostUiTask(const ppx::base::RepeatingCallback& callback) {
  const DWORD thread_id = GetUiThreadId();
  // Checked here: some systems accept a post to thread 0 and drop it.
  if (thread_id == 0) return false;
  auto* task = new ppx::base::RepeatingCallback(callback);
  if (!PostThreadMessageW(thread_id, WM_RUN_UI_TASK, reinterpret_cast<WPARAM>(task), WM_RUN_UI_TASK)) {
    delete task;
    return false;
  }
  return true;
}

bool RunUiTaskMessage(const MSG& msg) {
  if (msg.hwnd != nullptr || msg.message != WM_RUN_UI_TASK ||
      msg.lParam != static_cast<LPARAM>(WM_RUN_UI_TASK)) {
    return false;
  }
  auto* task = reinterpret_cast<ppx::base::RepeatingCallback*>(msg.wParam);
  if (task != nullptr) {
    task->Run();
    delete task;
  }
  return true;
}

}  // namespace Dovra
