#include "base/timer.h"

namespace ppx {
namespace base {

namespace {
// The timer whose tick runs on this thread. Kept outside the object: a tick
// may destroy its own timer.
thread_local const TimerBase* t_ticking_timer = nullptr;
}  // namespace

TimerBase::TimerBase() : timer_(nullptr) {}

TimerBase::~TimerBase() { Stop(); }

bool TimerBase::Start(DWORD due_ms, DWORD period_ms) {
  if (timer_ != nullptr) return true;
  HANDLE timer = nullptr;
  if (!CreateTimerQueueTimer(&timer, nullptr, &TimerBase::TimerProc, this, due_ms, period_ms,
                             WT_EXECUTELONGFUNCTION)) {
    return false;
  }
  timer_ = timer;
  return true;
}

void TimerBase::Stop() {
  HANDLE timer = timer_;
  if (timer == nullptr) return;
  timer_ = nullptr;
  // Waiting for the running tick from inside that tick would never end.
  // Without waiting, the system finishes the deletion once the tick returns
  // (the call then reports ERROR_IO_PENDING).
  const bool from_tick = t_ticking_timer == this;
  DeleteTimerQueueTimer(nullptr, timer, from_tick ? nullptr : INVALID_HANDLE_VALUE);
}

void CALLBACK TimerBase::TimerProc(PVOID parameter, BOOLEAN /*fired*/) {
  TimerBase* self = static_cast<TimerBase*>(parameter);
  const TimerBase* outer = t_ticking_timer;
  t_ticking_timer = self;
  self->OnTimer();  // May delete self: not touched afterwards.
  t_ticking_timer = outer;
}

}  // namespace base
}  // namespace ppx
