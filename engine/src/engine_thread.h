// The engine's threads: each has an id (TID_*), a task queue and a loop.
//
// Two kinds of loop: a worker loop (TID_IO, TID_FILE) that sleeps until the
// next task, and a window loop (TID_UI, TID_RENDERER) that runs tasks from a
// Win32 message loop, so that the thread can own windows and tasks still run
// inside modal loops (message boxes, menus). A window loop either gets a
// thread of its own or runs on the thread that calls Run (CefRunMessageLoop).
#ifndef ENGINE_SRC_ENGINE_THREAD_H_
#define ENGINE_SRC_ENGINE_THREAD_H_

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/page/scoped_win.h"
#include "engine/src/task_queue.h"
#include "include/cef_task.h"

namespace engine {

class EngineThread : public std::enable_shared_from_this<EngineThread> {
 public:
  virtual ~EngineThread();

  CefThreadId id() const { return id_; }
  // Win32 id of the thread that runs the loop; 0 before it started.
  DWORD thread_id() const { return thread_id_; }
  bool PostTask(CefRefPtr<CefTask> task, int64 delay_ms);

  // The engine thread the caller runs on, or null.
  static EngineThread* Current();

  // Ends the loop and waits for its thread (a loop on a foreign thread is
  // only told to end). Queued tasks are released, not run. Not from the
  // thread itself. A thread still busy after kStopTimeoutMs (a task that
  // never returns) is left running, and this object with it, so that the
  // caller does not hang.
  virtual void Stop() = 0;

  // True once the loop's own thread ended without finishing its loop (under
  // Wine a thread that runs out of stack is ended without a word). That is
  // logged; from then on posting fails, so that callers fail the loads they
  // post for, and the tasks left in the queue are released by Stop.
  bool lost() const { return lost_; }

  static const DWORD kStopTimeoutMs = 10000;

 protected:
  explicit EngineThread(CefThreadId id) : id_(id), finished_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  // Tells the loop that the queue changed.
  virtual void Wake() = 0;
  // Runs the due tasks; returns the wait until the next.
  DWORD RunDueTasks();
  void BindToCurrentThread();
  void UnbindFromCurrentThread();
  void ReleaseQueuedTasks();
  // Watches |thread| (the loop's own) for an end that skips MarkFinished.
  void Watch(std::thread& thread);
  // Joins |thread| within kStopTimeoutMs; false when it had to be left.
  bool JoinWithin(std::thread& thread);
  // Set by the loop's own thread as its last step.
  void MarkFinished() { SetEvent(finished_.get()); }

  TaskQueue queue_;

 private:
  static void CALLBACK OnThreadEnded(void* self, BOOLEAN timed_out);
  // Ends the watch once the thread is gone; waits for a callback under way.
  void EndWatch();

  const CefThreadId id_;
  std::atomic<DWORD> thread_id_{0};
  page::ScopedHandle finished_;
  // The watch: the loop's thread, and its registration on the thread pool.
  page::ScopedHandle watched_thread_;
  HANDLE watch_ = nullptr;
  std::atomic<bool> lost_{false};
};

// TID_IO and TID_FILE.
class WorkerThread : public EngineThread {
 public:
  explicit WorkerThread(CefThreadId id);
  ~WorkerThread() override;
  void Stop() override;

 private:
  void Wake() override;
  void Loop();

  std::mutex lock_;
  std::condition_variable wake_;
  bool woken_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

// TID_UI and TID_RENDERER.
class WindowThread : public EngineThread {
 public:
  // Starts a thread of its own and returns once its window exists (or
  // failed: then thread_id() is 0).
  static std::unique_ptr<WindowThread> Start(CefThreadId id);
  // Binds the loop to the calling thread; Run or RunOnce serve it.
  static std::unique_ptr<WindowThread> Attach(CefThreadId id);
  ~WindowThread() override;

  // Serves messages until Quit (or WM_QUIT).
  void Run();
  // Serves the messages that are waiting, without blocking.
  void RunOnce();
  // Makes Run return; any thread.
  void Quit();
  void Stop() override;

 private:
  explicit WindowThread(CefThreadId id);
  void Wake() override;
  bool CreateTaskWindow();
  void DestroyTaskWindow();
  void OnWakeMessage();
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

  std::atomic<HWND> window_{nullptr};  // message-only window that runs the tasks
  std::atomic<bool> wake_pending_{false};
  std::atomic<bool> quit_{false};
  bool own_thread_ = false;
  std::thread thread_;
};

}  // namespace engine

#endif  // ENGINE_SRC_ENGINE_THREAD_H_
