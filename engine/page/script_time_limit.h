// A bound on how long one call into a heap's scripts may run.
//
// A Duktape heap made by CreateBoundedHeap (script_heap_limits.h) aborts
// every run that goes on past its time limit with a RangeError ("execution
// timeout"): a page stuck in `while (true) {}` costs its renderer a few
// seconds instead of its life. The interpreter asks engine_script_timed_out
// (declared by the dependency's configuration header) every few thousand
// instructions; heaps made otherwise (null udata) run unbounded. Work inside
// one built-in call (a regular expression, a join) is not interrupted: the
// renderer's watch in the browser process bounds that.
//
// A run is what the host marks with a ScriptRun: one script, one handler
// call, one timer callback. Runs nested inside it (a handler a native
// function calls back) share its clock. Once the limit is past, everything
// the run still tries to execute throws again, catch blocks and finally
// clauses included, until the outermost ScriptRun ends; the next run starts
// a fresh clock.
//
// Threading: the heap's thread only, like the heap.
#pragma once

#include <chrono>
#include <functional>

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace page {

// How long one run may take before it is aborted.
constexpr std::chrono::milliseconds kScriptTimeLimit{5000};

class ScriptTimeLimit {
 public:
  // `on_timeout` is called once for each run that goes past `limit`, on the
  // heap's thread, from inside the interpreter: it must not touch the heap.
  explicit ScriptTimeLimit(std::chrono::milliseconds limit = kScriptTimeLimit,
                           std::function<void()> on_timeout = {});
  ScriptTimeLimit(const ScriptTimeLimit&) = delete;
  ScriptTimeLimit& operator=(const ScriptTimeLimit&) = delete;

  // True once the current run is past its limit; false outside runs.
  bool TimedOut();

  std::chrono::milliseconds limit() const { return limit_; }

 private:
  friend class ScriptRun;
  using Clock = std::chrono::steady_clock;

  std::chrono::milliseconds limit_;
  std::function<void()> on_timeout_;
  int depth_ = 0;  // ScriptRuns open on this heap
  Clock::time_point deadline_;
  bool timed_out_ = false;  // of the current run, reported once
};

// Marks a call from the host into `ctx`'s scripts for as long as it lives.
// Does nothing for a heap made without limits.
class ScriptRun {
 public:
  explicit ScriptRun(duk_context* ctx);
  ~ScriptRun();
  ScriptRun(const ScriptRun&) = delete;
  ScriptRun& operator=(const ScriptRun&) = delete;

 private:
  ScriptTimeLimit* limit_;
};

}  // namespace page
