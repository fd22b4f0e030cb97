// A one-shot or periodic timer on the system's default timer queue. The tick
// (OnTimer) runs on a timer-queue thread, never on the UI thread: derived
// timers only post messages or tasks from it.
#pragma once

#include <windows.h>

namespace ppx {
namespace base {

class TimerBase {
 public:
  TimerBase();
  // Deletes the timer, waiting for a running tick to end.
  virtual ~TimerBase();
  TimerBase(const TimerBase&) = delete;
  TimerBase& operator=(const TimerBase&) = delete;

  // Called on every tick; empty here.
  virtual void OnTimer() {}

  // Starts the timer unless one was already started (also a one-shot timer
  // that has fired). period_ms 0 means one shot. False when the system
  // cannot create it.
  bool Start(DWORD due_ms, DWORD period_ms);

  // Deletes the timer, waiting for a running tick to end (without waiting
  // when called from the tick itself). A derived timer whose OnTimer uses its
  // own members calls this from its destructor, before they go. After Stop
  // the timer may be started again.
  void Stop();

  bool IsStarted() const { return timer_ != nullptr; }

 private:
  static void CALLBACK TimerProc(PVOID parameter, BOOLEAN fired);

  HANDLE timer_;  // Owned timer-queue timer; null until started.
};

}  // namespace base
}  // namespace ppx
