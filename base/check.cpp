/*
 * Routes a failed check to the installed handler, or to WriteAndAbort when there is none. The flag
 * and the handler are atomics, so they can be changed while other threads run checks. An installed
 * handler that returns lets the failing code carry on; the default path does not return.
 */
#include "base/check.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/debug_print.h"

namespace ppx {
namespace base {

namespace internal {
#ifdef NDEBUG
std::atomic<bool> g_checks_on{false};
#else
std::atomic<bool> g_checks_on{true};
#endif
}  // namespace internal

namespace {

std::atomic<CheckHandler> g_handler{nullptr};

const char* BaseName(const char* file) {
  const char* base = file;
  for (const char* p = file; *p != '\0'; ++p) {
    if (*p == '\\' || *p == '/') base = p + 1;
  }
  return base;
}

void WriteAndAbort(const CheckFailure& failure) {
  char line[1024];
  snprintf(line, sizeof(line), "Check failed: %s(%d): %s: %s\n", BaseName(failure.file), failure.line,
           failure.condition, failure.message);
  DebugPrintA("%s", line);
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  // A process without a standard error gets a null handle here; the C stream is then tried
  // instead.
  if (error == nullptr || error == INVALID_HANDLE_VALUE ||
      !WriteFile(error, line, static_cast<DWORD>(strlen(line)), &written, nullptr)) {
    fputs(line, stderr);
    fflush(stderr);
  }
  abort();
}

}  // namespace

void SetChecksOn(bool on) { internal::g_checks_on.store(on); }

CheckHandler SetCheckHandler(CheckHandler handler) { return g_handler.exchange(handler); }

void CheckFailed(const char* file, int line, const char* condition, const char* message) {
  // BaseName reads through the file pointer, so a null one becomes an empty string.
  const CheckFailure failure{file != nullptr ? file : "", line, condition, message};
  // Loaded once, so a handler removed by another thread after the test cannot turn the call into
  // one through null.
  if (CheckHandler handler = g_handler.load()) {
    handler(failure);
    return;
  }
  WriteAndAbort(failure);
}

}  // namespace base
}  // namespace ppx
