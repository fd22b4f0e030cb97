// Tasks on the engine's threads.
//
// Posting never runs the task synchronously, also when the caller is on the
// target thread. Tasks posted from one thread to one target run in the order
// they were posted; delayed tasks run no earlier than their delay, and tasks
// of equal due time keep their posting order. A task posted to a thread that
// does not exist (yet, or any more) is not run: the post returns false and the
// task is released on the calling thread.
#ifndef CEF_INCLUDE_CEF_TASK_H_
#define CEF_INCLUDE_CEF_TASK_H_

#include "include/cef_base.h"

class CefTask : public virtual CefBase {
 public:
  virtual void Execute() = 0;
};

// A handle on one thread's task queue; valid from any thread.
class CefTaskRunner : public virtual CefBase {
 public:
  // Null when the current thread is none of the engine's.
  CEF_EXPORT static CefRefPtr<CefTaskRunner> GetForCurrentThread();
  // Null when that thread does not exist in this process.
  CEF_EXPORT static CefRefPtr<CefTaskRunner> GetForThread(CefThreadId threadId);

  virtual bool IsSame(CefRefPtr<CefTaskRunner> that) = 0;
  virtual bool BelongsToCurrentThread() = 0;
  virtual bool BelongsToThread(CefThreadId threadId) = 0;
  virtual bool PostTask(CefRefPtr<CefTask> task) = 0;
  virtual bool PostDelayedTask(CefRefPtr<CefTask> task, int64 delay_ms) = 0;
};

// True on the engine thread |threadId| (TID_RENDERER: the renderer's main thread).
CEF_EXPORT bool CefCurrentlyOn(CefThreadId threadId);
CEF_EXPORT bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task);
CEF_EXPORT bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64 delay_ms);

#endif  // CEF_INCLUDE_CEF_TASK_H_
