#include "engine/page/script_time_limit.h"

#include <duktape.h>

#include <utility>

namespace page {

ScriptTimeLimit::ScriptTimeLimit(std::chrono::milliseconds limit, std::function<void()> on_timeout)
    : limit_(limit), on_timeout_(std::move(on_timeout)) {}

bool ScriptTimeLimit::TimedOut() {
  if (depth_ == 0) return false;
  if (timed_out_) return true;
  if (Clock::now() < deadline_) return false;
  timed_out_ = true;
  if (on_timeout_) on_timeout_();
  return true;
}

ScriptRun::ScriptRun(duk_context* ctx) : limit_(nullptr) {
  if (!ctx) return;
  duk_memory_functions functions;
  duk_get_memory_functions(ctx, &functions);
  limit_ = static_cast<ScriptTimeLimit*>(functions.udata);
  if (!limit_) return;
  if (limit_->depth_++ == 0) {
    limit_->deadline_ = ScriptTimeLimit::Clock::now() + limit_->limit_;
    limit_->timed_out_ = false;
  }
}

ScriptRun::~ScriptRun() {
  if (limit_) --limit_->depth_;
}

}  // namespace page

// Duktape's executor calls this with the heap's udata.
extern "C" int engine_script_timed_out(void* udata) {
  return udata && static_cast<page::ScriptTimeLimit*>(udata)->TimedOut() ? 1 : 0;
}
