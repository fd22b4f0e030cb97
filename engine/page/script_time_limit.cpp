/*
 * Times script runs by nesting depth: the outermost ScriptRun on a heap sets the deadline, and
 * TimedOut compares the clock with it while scripts run.
 */
#include "engine/page/script_time_limit.h"

#include <utility>

#include "engine/page/script_heap_limits.h"

namespace page {

ScriptTimeLimit::ScriptTimeLimit(std::chrono::milliseconds limit, std::function<void()> on_timeout)
    : limit_(limit), on_timeout_(std::move(on_timeout)) {}

bool ScriptTimeLimit::TimedOut() {
  if (depth_ == 0) return false;
  // Stays true for the rest of the run, so a script that catches the error gains no time and
  // on_timeout_ is called once.
  if (timed_out_) return true;
  if (Clock::now() < deadline_) return false;
  timed_out_ = true;
  if (on_timeout_) on_timeout_();
  return true;
}

ScriptRun::ScriptRun(duk_context* ctx) : limit_(nullptr) {
  ScriptHeapLimits* limits = LimitsOf(ctx);
  if (!limits) return;
  limit_ = &limits->time;
  // Only the outermost run sets the deadline; otherwise nested runs could keep extending it.
  if (limit_->depth_++ == 0) {
    limit_->deadline_ = ScriptTimeLimit::Clock::now() + limit_->limit_;
    limit_->timed_out_ = false;
  }
}

ScriptRun::~ScriptRun() {
  if (limit_) --limit_->depth_;
}

}  // namespace page
