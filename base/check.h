// Debug checks of the preconditions that headers state in prose ("UI
// thread only", "call Stop first").
//
//   PPX_DCHECK(IsOnWindowThread(window_), "a paint manager is used on its window's thread only");
//
// Checks are on in debug builds (no NDEBUG) and in every program that turns
// them on before its first check runs: the test programs do. Otherwise a
// check costs one test of a flag, and its condition is not evaluated.
//
// A failed check hands its file, line, condition and message to the check
// handler. The default handler writes "Check failed: ..." to the debug
// output (DebugPrintA, and so to a program's debug-print sink) and to
// standard error, then aborts the process. A test installs a handler of its
// own to see a check fire without ending the program.
#pragma once

#include <atomic>

namespace ppx {
namespace base {

struct CheckFailure {
  const char* file;  // __FILE__ of the check
  int line;
  const char* condition;  // the condition as written
  const char* message;    // the rule that was broken
};

using CheckHandler = void (*)(const CheckFailure& failure);

namespace internal {
extern std::atomic<bool> g_checks_on;
}  // namespace internal

inline bool AreChecksOn() { return internal::g_checks_on.load(std::memory_order_relaxed); }
// Any thread; meant for the start of a program.
void SetChecksOn(bool on);

// Replaces the handler (null: the default, which aborts) and returns the
// one it replaced. Any thread.
CheckHandler SetCheckHandler(CheckHandler handler);

// Hands a failed check to the handler; returns only when the handler does.
void CheckFailed(const char* file, int line, const char* condition, const char* message);

}  // namespace base
}  // namespace ppx

#define PPX_DCHECK(condition, message)                                   \
  do {                                                                   \
    if (::ppx::base::AreChecksOn() && !(condition)) {                    \
      ::ppx::base::CheckFailed(__FILE__, __LINE__, #condition, message); \
    }                                                                    \
  } while (false)
