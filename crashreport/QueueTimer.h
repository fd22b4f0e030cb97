// The countdown dialog's timer: a periodic timer on the system's default
// timer queue whose tick calls a member function of its owner. The tick runs
// on a timer-queue thread, so the member function must only post a message
// to the owner's window.
#pragma once

#include <windows.h>

#include "base/timer.h"

namespace Timer {

// A timer-queue timer with an overridable tick (empty here). Stop() and the
// destructor delete the timer and wait for a running tick to end.
using QueueTimer = ppx::base::TimerBase;

// Calls owner->*method on every tick when both are set.
template <typename Owner>
class TQueueTimer : public QueueTimer {
 public:
  using Method = void (Owner::*)();

  TQueueTimer(Owner* owner, Method method) : owner_(owner), method_(method) {}
  // The tick reads owner_ and method_: the timer goes before they do.
  ~TQueueTimer() override { Stop(); }

  void OnTimer() override {
    if (owner_ != nullptr && method_ != nullptr) (owner_->*method_)();
  }

 private:
  Owner* owner_;  // Borrowed; outlives the timer.
  Method method_;
};

}  // namespace Timer
