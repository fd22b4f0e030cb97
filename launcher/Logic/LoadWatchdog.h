// Ends the process when a library load does not return in time.
//
// A library whose entry point hangs holds the loader lock: no other thread
// can then start, end or load anything, the main window's creation stalls
// behind it, and the process would stay without a window and without an
// end. Going on without the library is not possible while its entry point
// runs, so the watchdog logs an ERROR line and ends the process itself
// (TerminateProcess: ExitProcess would wait for the same lock).
//
//   {
//     const LoadWatchdog watchdog("the game core", kBoundMs, kExitCode);
//     module = LoadLibraryExW(...);
//   }  // Disarmed here.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

class LoadWatchdog {
 public:
  // Starts the watching thread and waits, at most start_wait_ms, until it
  // runs: a thread that has not started before the load takes the loader
  // lock could not start until the load returns. what names the load in the
  // log line; exit_code is the process's on a time-out.
  LoadWatchdog(std::string what, DWORD bound_ms, UINT exit_code, DWORD start_wait_ms = 10000);
  // Disarms it; the thread ends on its own.
  ~LoadWatchdog();

  LoadWatchdog(const LoadWatchdog&) = delete;
  LoadWatchdog& operator=(const LoadWatchdog&) = delete;

  // False when the thread could not be started or did not run in time: the
  // load is then not bounded (logged).
  bool IsArmed() const { return armed_; }

 private:
  struct State;
  static DWORD WINAPI Run(void* state);

  // Shared with the thread, which may still be leaving after the destructor.
  std::shared_ptr<State> state_;
  bool armed_ = false;
};
