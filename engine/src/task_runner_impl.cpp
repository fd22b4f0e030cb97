// CefTaskRunner, CefPostTask, CefPostDelayedTask and CefCurrentlyOn over the
// thread registry.
#include "engine/src/thread_registry.h"
#include "include/cef_task.h"

namespace {

// A task runner that holds only a thread id. Each post looks the thread up in the registry again,
// so a runner may outlive its thread's registration; its posts then return false.
class TaskRunnerImpl : public CefTaskRunner {
 public:
  explicit TaskRunnerImpl(CefThreadId id) : id_(id) {}

  bool IsSame(CefRefPtr<CefTaskRunner> that) override {
    // Unchecked: the cast relies on |that| being a TaskRunnerImpl. Two runners are the same when
    // their ids match, whichever objects they are.
    auto* other = static_cast<TaskRunnerImpl*>(that.get());
    return other && other->id_ == id_;
  }
  bool BelongsToCurrentThread() override { return CefCurrentlyOn(id_); }
  bool BelongsToThread(CefThreadId threadId) override { return threadId == id_; }
  bool PostTask(CefRefPtr<CefTask> task) override { return engine::PostTaskTo(id_, task, 0); }
  bool PostDelayedTask(CefRefPtr<CefTask> task, int64 delay_ms) override {
    return engine::PostTaskTo(id_, task, delay_ms);
  }

 private:
  const CefThreadId id_;
  IMPLEMENT_REFCOUNTING(TaskRunnerImpl);
};

}  // namespace

CefRefPtr<CefTaskRunner> CefTaskRunner::GetForCurrentThread() {
  engine::EngineThread* current = engine::EngineThread::Current();
  // Not an engine thread, so there is no id to give a runner.
  if (!current) return nullptr;
  return new TaskRunnerImpl(current->id());
}

CefRefPtr<CefTaskRunner> CefTaskRunner::GetForThread(CefThreadId threadId) {
  // Checked at this moment only; the thread may be unregistered later.
  if (!engine::FindThread(threadId)) return nullptr;
  return new TaskRunnerImpl(threadId);
}

bool CefCurrentlyOn(CefThreadId threadId) {
  engine::EngineThread* current = engine::EngineThread::Current();
  return current && current->id() == threadId;
}

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) {
  return engine::PostTaskTo(threadId, task, 0);
}

bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64 delay_ms) {
  return engine::PostTaskTo(threadId, task, delay_ms);
}
