// Posting base::Closure objects (base::Bind) to the engine's threads.
#ifndef CEF_INCLUDE_WRAPPER_CEF_CLOSURE_TASK_H_
#define CEF_INCLUDE_WRAPPER_CEF_CLOSURE_TASK_H_

#include "include/base/cef_bind.h"
#include "include/base/cef_callback.h"
#include "include/cef_task.h"

// Wraps a closure as a CefTask so the engine can queue it. Execute empties the closure after
// running it, so an instance is good for one run.
class CefClosureTask : public CefTask {
 public:
  explicit CefClosureTask(const base::Closure& closure) : closure_(closure) {}
  void Execute() override {
    closure_.Run();
    // Bound references go on the thread that ran the task.
    closure_.Reset();
  }

 private:
  base::Closure closure_;
  IMPLEMENT_REFCOUNTING(CefClosureTask);
};

inline CefRefPtr<CefTask> CefCreateClosureTask(const base::Closure& closure) {
  return new CefClosureTask(closure);
}

// The body passes a task pointer, which selects the engine's own CefPostTask overload, so this
// doesn't recurse. The engine's result is returned unchanged.
inline bool CefPostTask(CefThreadId threadId, const base::Closure& closure) {
  return CefPostTask(threadId, CefCreateClosureTask(closure));
}

inline bool CefPostDelayedTask(CefThreadId threadId, const base::Closure& closure, int64 delay_ms) {
  return CefPostDelayedTask(threadId, CefCreateClosureTask(closure), delay_ms);
}

#endif  // CEF_INCLUDE_WRAPPER_CEF_CLOSURE_TASK_H_
