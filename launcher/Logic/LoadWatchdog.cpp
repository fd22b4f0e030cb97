/*
 * Runs a thread that waits for a "done" event for a bounded time and terminates the process if it
 * does not come. The constructor returns once the thread reports that it runs, or gives up waiting
 * for that; the destructor sets the event. Both sides reach the events through one shared state.
 */
#include "launcher/Logic/LoadWatchdog.h"

#include "Common/Utils/Logger.h"
#include "base/scoped_handle.h"

struct LoadWatchdog::State {
  std::string what;
  DWORD bound_ms = 0;
  UINT exit_code = 0;
  // Manual reset, both: the thread runs; the load has returned.
  ppx::base::ScopedHandle running{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  ppx::base::ScopedHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

LoadWatchdog::LoadWatchdog(std::string what, DWORD bound_ms, UINT exit_code, DWORD start_wait_ms)
    : state_(std::make_shared<State>()) {
  state_->what = std::move(what);
  state_->bound_ms = bound_ms;
  state_->exit_code = exit_code;
  if (!state_->running.IsValid() || !state_->done.IsValid()) {
    PPX_LOG_SYSERR(ERROR, GetLastError()) << "No watchdog for " << state_->what << ": CreateEventW";
    return;
  }
  // A second reference, on the heap, for the thread: the events stay open until both sides have
  // let go. If CreateThread fails, held still owns it and frees it.
  auto held = std::make_unique<std::shared_ptr<State>>(state_);
  const ppx::base::ScopedHandle thread(CreateThread(nullptr, 0, &LoadWatchdog::Run, held.get(), 0, nullptr));
  if (!thread.IsValid()) {
    PPX_LOG_SYSERR(ERROR, GetLastError()) << "No watchdog for " << state_->what << ": CreateThread";
    return;
  }
  held.release();  // The thread's now.
  armed_ = WaitForSingleObject(state_->running.Get(), start_wait_ms) == WAIT_OBJECT_0;
  if (!armed_) {
    PPX_LOG(ERROR) << "The watchdog for " << state_->what << " did not start within " << start_wait_ms
                   << " ms; the load is not bounded";
  }
}

LoadWatchdog::~LoadWatchdog() { SetEvent(state_->done.Get()); }

DWORD WINAPI LoadWatchdog::Run(void* param) {
  const std::unique_ptr<std::shared_ptr<State>> held(static_cast<std::shared_ptr<State>*>(param));
  State& state = **held;
  SetEvent(state.running.Get());
  // Only a time-out goes on to end the process; a set event, or a failed wait, leaves it running.
  if (WaitForSingleObject(state.done.Get(), state.bound_ms) != WAIT_TIMEOUT) return 0;
  // The file sink writes each line through at once: nothing is left to flush.
  PPX_LOG(ERROR) << "FATAL: " << state.what << " did not load within " << state.bound_ms / 1000
                 << " s (its entry point hangs and holds the loader lock); the launcher ends with exit code "
                 << state.exit_code;
  TerminateProcess(GetCurrentProcess(), state.exit_code);
  return 0;
}
