/*
 * Runs queued tasks on threads that each serve one loop, and notices when such a thread dies
 * early. PostTask puts a task in queue_ and calls Wake, which the worker loop answers through a
 * condition variable and the window loop through a posted message; the loop then calls RunDueTasks
 * and sleeps for the time it returned. A loop on its own thread binds itself first and calls
 * MarkFinished last, and that event is how OnThreadEnded and JoinWithin tell a normal end from a
 * lost thread. Stop asks for the end and then releases what is still queued.
 */
#include "engine/src/engine_thread.h"

#include <pthread.h>

#include <future>
#include <utility>
#include <vector>

#include "include/base/cef_logging.h"

namespace engine {
namespace {

thread_local EngineThread* t_current = nullptr;

const wchar_t kTaskWindowClass[] = L"EngineTaskWindow";
// Posted to the task window: run the tasks that are due.
const UINT kWakeMessage = WM_APP + 0x100;
// Posted to the task window: end Run.
const UINT kQuitMessage = WM_APP + 0x101;
const UINT_PTR kDelayTimer = 1;

// Finds the module that holds the address, so the window class belongs to the module with
// WindowProc even when that is not the executable. The reference count is left alone, so no
// FreeLibrary is due.
HINSTANCE ModuleOf(const void* address) {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     static_cast<LPCWSTR>(address), &module);
  return module;
}

}  // namespace

EngineThread::~EngineThread() = default;

bool EngineThread::PostTask(CefRefPtr<CefTask> task, int64 delay_ms) {
  // The push comes before the wake, so a loop that wakes finds the task. A refused push wakes
  // nobody.
  if (!queue_.Push(task, delay_ms)) return false;
  Wake();
  return true;
}

EngineThread* EngineThread::Current() { return t_current; }

DWORD EngineThread::RunDueTasks() {
  std::vector<CefRefPtr<CefTask>> tasks;
  // The wait is worked out before the tasks run. A task posted by one of them is not in it; the
  // Wake of that post brings the loop round again.
  DWORD wait = queue_.TakeDue(tasks);
  for (CefRefPtr<CefTask>& task : tasks) {
    task->Execute();
    // Released here, on this thread, before the next task runs.
    task = nullptr;
  }
  return wait;
}

void EngineThread::BindToCurrentThread() {
  t_current = this;
  thread_id_ = GetCurrentThreadId();
}

void EngineThread::UnbindFromCurrentThread() {
  // Leaves the slot alone when another loop has since been bound to this thread.
  if (t_current == this) t_current = nullptr;
}

void EngineThread::Watch(std::thread& thread) {
  HANDLE own = static_cast<HANDLE>(pthread_gethandle(thread.native_handle()));
  HANDLE copy = nullptr;
  // A duplicate, because the thread object gives up its own handle on join or detach while the
  // watch may still need one. If this fails, JoinWithin waits on finished_ alone.
  if (own == nullptr || !DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy,
                                         SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, 0)) {
    LOG(ERROR) << "Engine thread " << id() << ": its thread cannot be watched: " << GetLastError();
    return;
  }
  watched_thread_.reset(copy);
  // A thread handle stays signalled after the end, so without WT_EXECUTEONLYONCE the callback
  // would fire again and again.
  if (!RegisterWaitForSingleObject(&watch_, copy, &EngineThread::OnThreadEnded, this, INFINITE,
                                   WT_EXECUTEONLYONCE)) {
    LOG(ERROR) << "Engine thread " << id() << ": RegisterWaitForSingleObject failed: " << GetLastError();
    watch_ = nullptr;
  }
}

// Runs on a thread pool thread once the watched thread has ended. The zero timeout only tests
// finished_, which a complete loop has set before its thread ends.
void CALLBACK EngineThread::OnThreadEnded(void* parameter, BOOLEAN /*timed_out*/) {
  auto* self = static_cast<EngineThread*>(parameter);
  if (WaitForSingleObject(self->finished_.get(), 0) == WAIT_OBJECT_0) return;  // a normal end
  DWORD code = 0;
  GetExitCodeThread(self->watched_thread_.get(), &code);
  LOG(ERROR) << "Engine thread " << self->id() << " ended without finishing its loop (exit code " << code
             << "); tasks posted to it fail from now on";
  self->lost_ = true;
  // Refused from here on. What is still queued stays there, released by
  // Stop on the stopping thread: a task may hold the last reference to an
  // object that must go on its own thread, never on this pool thread.
  self->queue_.Refuse();
}

void EngineThread::EndWatch() {
  // INVALID_HANDLE_VALUE makes this wait for a running callback, which reads watched_thread_; only
  // then may that handle be closed.
  if (watch_ != nullptr) UnregisterWaitEx(watch_, INVALID_HANDLE_VALUE);
  watch_ = nullptr;
  watched_thread_.reset();
}

bool EngineThread::JoinWithin(std::thread& thread) {
  if (!thread.joinable()) {
    EndWatch();
    return true;
  }
  // Ends at the loop's end, or at the thread's end when the loop never
  // got there.
  HANDLE ends[] = {finished_.get(), watched_thread_.get()};
  // A missing watch handle is left out of the wait. When both are signalled the lower index is
  // reported, so a normal end wins over a lost thread.
  const DWORD count = ends[1] != nullptr ? 2 : 1;
  const DWORD ended = WaitForMultipleObjects(count, ends, FALSE, kStopTimeoutMs);
  if (ended == WAIT_OBJECT_0) {
    thread.join();
    EndWatch();
    return true;
  }
  if (ended == WAIT_OBJECT_0 + 1) {
    // Gone without its loop's last steps: nothing of it runs any more.
    EndWatch();
    // EndWatch has waited for the callback, so lost_ is settled here and the loss is logged once.
    if (!lost_) {
      lost_ = true;
      LOG(ERROR) << "Engine thread " << id() << " ended without finishing its loop";
    }
    thread.detach();
    return true;
  }
  LOG(ERROR) << "Engine thread " << id() << " did not end within " << kStopTimeoutMs
             << " ms; it is left running";
  // The thread still uses this object: keep it alive for good.
  static std::vector<std::shared_ptr<EngineThread>>* left = new std::vector<std::shared_ptr<EngineThread>>;
  // The list is never freed, so these objects also outlast static destruction. The false below
  // tells Stop to leave the queue alone.
  if (std::shared_ptr<EngineThread> self = weak_from_this().lock()) left->push_back(self);
  thread.detach();
  return false;
}

void EngineThread::ReleaseQueuedTasks() {
  std::vector<CefRefPtr<CefTask>> left = queue_.Close();
  left.clear();
}

WorkerThread::WorkerThread(CefThreadId id) : EngineThread(id) {
  thread_ = std::thread([this] { Loop(); });
  Watch(thread_);
}

WorkerThread::~WorkerThread() { Stop(); }

void WorkerThread::Stop() {
  {
    // Set under the lock: otherwise the loop could test the flag, miss the change and fall asleep
    // after the notification.
    std::lock_guard<std::mutex> hold(lock_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (JoinWithin(thread_)) ReleaseQueuedTasks();
}

void WorkerThread::Wake() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Remembers a wake that arrives while the loop is running tasks; the next wait then returns at
    // once.
    woken_ = true;
  }
  wake_.notify_one();
}

void WorkerThread::Loop() {
  BindToCurrentThread();
  for (;;) {
    // Runs without lock_, because a task may post to this same loop and Wake takes that lock.
    DWORD wait = RunDueTasks();
    std::unique_lock<std::mutex> hold(lock_);
    if (stopping_) break;
    auto ready = [this] { return woken_ || stopping_; };
    if (wait == INFINITE) {
      wake_.wait(hold, ready);
    } else {
      // With a wait of 250, a post after 100 ms sets woken_, ends the sleep there, and the next
      // RunDueTasks works out a new wait.
      wake_.wait_for(hold, std::chrono::milliseconds(wait), ready);
    }
    woken_ = false;
    if (stopping_) break;
  }
  UnbindFromCurrentThread();
  MarkFinished();
}

WindowThread::WindowThread(CefThreadId id) : EngineThread(id) {}

WindowThread::~WindowThread() { Stop(); }

std::unique_ptr<WindowThread> WindowThread::Start(CefThreadId id) {
  std::unique_ptr<WindowThread> loop(new WindowThread(id));
  loop->own_thread_ = true;
  std::promise<bool> started;
  std::future<bool> ready = started.get_future();
  WindowThread* raw = loop.get();
  loop->thread_ = std::thread([raw, &started] {
    raw->BindToCurrentThread();
    // Created on the new thread, since a window's messages go to the thread that made it. The
    // caller blocks on the result, and on failure Run is skipped but the clean-up below still
    // happens.
    bool ok = raw->CreateTaskWindow();
    started.set_value(ok);
    if (ok) raw->Run();
    raw->DestroyTaskWindow();
    raw->UnbindFromCurrentThread();
    raw->MarkFinished();
  });
  if (!ready.get()) {
    loop->thread_.join();
    return nullptr;
  }
  loop->Watch(loop->thread_);
  return loop;
}

std::unique_ptr<WindowThread> WindowThread::Attach(CefThreadId id) {
  std::unique_ptr<WindowThread> loop(new WindowThread(id));
  loop->BindToCurrentThread();
  if (!loop->CreateTaskWindow()) {
    loop->UnbindFromCurrentThread();
    return nullptr;
  }
  return loop;
}

void WindowThread::Run() {
  // Drops the flag of an earlier Quit, so that Run can be called again.
  quit_ = false;
  MSG msg;
  while (!quit_) {
    // The null window takes messages for all windows of this thread, not just the task window. 0
    // means WM_QUIT, -1 an error.
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void WindowThread::RunOnce() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Kept for the application's own loop.
      PostQuitMessage(static_cast<int>(msg.wParam));
      // Going on would fetch the reposted WM_QUIT again without end.
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void WindowThread::Quit() {
  // The flag ends Run after the message in hand; the posted message wakes a blocked GetMessageW
  // and becomes WM_QUIT, which also reaches a modal loop running inside a task.
  quit_ = true;
  if (window_) PostMessageW(window_, kQuitMessage, 0, 0);
}

void WindowThread::Stop() {
  if (own_thread_) {
    if (thread_.joinable()) {
      Quit();
      if (!JoinWithin(thread_)) return;
    }
  } else if (GetCurrentThreadId() == thread_id()) {
    DestroyTaskWindow();
    UnbindFromCurrentThread();
  } else {
    Quit();
  }
  ReleaseQueuedTasks();
}

void WindowThread::Wake() {
  // One message serves many posts: three tasks posted before the loop gets to run cause a single
  // kWakeMessage. A failed post clears the flag so that the next Wake tries again.
  if (!wake_pending_.exchange(true) && window_) {
    if (!PostMessageW(window_, kWakeMessage, 0, 0)) {
      wake_pending_ = false;
      LOG(ERROR) << "PostMessageW to the engine task window failed: " << GetLastError();
    }
  }
}

bool WindowThread::CreateTaskWindow() {
  static std::once_flag registered;
  HINSTANCE instance = ModuleOf(reinterpret_cast<const void*>(&WindowThread::WindowProc));
  std::call_once(registered, [instance] {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = &WindowThread::WindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = kTaskWindowClass;
    if (!RegisterClassExW(&wc))
      LOG(ERROR) << "RegisterClassExW of the engine task window failed: " << GetLastError();
  });
  window_ = CreateWindowExW(0, kTaskWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, this);
  if (!window_) {
    LOG(ERROR) << "CreateWindowExW of the engine task window failed: " << GetLastError();
    return false;
  }
  // Tasks posted before the window existed.
  wake_pending_ = false;
  // An earlier Wake set the flag but had no window to post to, so one message is posted now
  // whether or not tasks are waiting.
  Wake();
  return true;
}

void WindowThread::DestroyTaskWindow() {
  if (window_) DestroyWindow(window_);
  window_ = nullptr;
}

void WindowThread::OnWakeMessage() {
  // Cleared before the tasks are taken, so a post made while they run sends a new message instead
  // of being missed.
  wake_pending_ = false;
  DWORD wait = RunDueTasks();
  // A task may have stopped this loop and destroyed the window.
  if (!window_) return;
  if (wait == INFINITE) {
    KillTimer(window_, kDelayTimer);
  } else {
    // Setting the same timer id replaces the earlier delay. A wait of 0 becomes 1 ms, so waiting
    // messages are served in between.
    SetTimer(window_, kDelayTimer, wait > 0 ? wait : 1, nullptr);
  }
}

LRESULT CALLBACK WindowThread::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  auto* self = reinterpret_cast<WindowThread*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Messages that come before WM_NCCREATE or after WM_NCDESTROY have no object to go to.
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  switch (message) {
    case kWakeMessage: {
      self->OnWakeMessage();
      return 0;
    }
    case WM_TIMER: {
      if (wparam == kDelayTimer) {
        // Win32 timers repeat; this makes it fire once, and OnWakeMessage sets it again if a task
        // is still waiting.
        KillTimer(hwnd, kDelayTimer);
        self->OnWakeMessage();
        return 0;
      }
      break;
    }
    case kQuitMessage: {
      PostQuitMessage(0);
      return 0;
    }
    case WM_NCDESTROY: {
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
    }
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace engine
