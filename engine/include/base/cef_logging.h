// The engine log: LOG(severity) << ..., CHECK(cond), NOTREACHED(),
// NOTIMPLEMENTED().
//
// Lines go to the settings' log_file when their severity reaches
// log_severity. Logging works in every process role, before CefInitialize
// (into "debug.log" beside the executable, INFO and above) and after
// CefShutdown. A failed CHECK and LOG(FATAL) write their line and end the
// process. Every line, whatever its severity and the filter, also reaches the
// test hook when one is set.
#ifndef CEF_INCLUDE_BASE_CEF_LOGGING_H_
#define CEF_INCLUDE_BASE_CEF_LOGGING_H_

#include <sstream>
#include <string>

#include "include/internal/cef_export.h"
#include "include/internal/cef_types.h"

extern "C" {
// Writes one line. |file| may be a full path; only its last part is written.
CEF_EXPORT void cef_log(const char* file, int line, int severity, const char* message);
// The lowest severity that reaches the engine log (LOGSEVERITY_*): the
// file's filter, or LOGSEVERITY_VERBOSE while a test hook is set.
CEF_EXPORT int cef_get_min_log_level();
// Sees every line before the filter; null removes the hook. For tests.
typedef void (*cef_log_hook_t)(int severity, const char* file, int line, const char* message);
CEF_EXPORT void cef_set_log_hook(cef_log_hook_t hook);
}

namespace cef {
namespace logging {

typedef int LogSeverity;
const LogSeverity LOG_VERBOSE = LOGSEVERITY_VERBOSE;
const LogSeverity LOG_INFO = LOGSEVERITY_INFO;
const LogSeverity LOG_WARNING = LOGSEVERITY_WARNING;
const LogSeverity LOG_ERROR = LOGSEVERITY_ERROR;
const LogSeverity LOG_FATAL = LOGSEVERITY_FATAL;
#ifdef NDEBUG
const LogSeverity LOG_DFATAL = LOG_ERROR;
#else
const LogSeverity LOG_DFATAL = LOG_FATAL;
#endif

// Collects one line and hands it to cef_log when destroyed.
class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity)
      : file_(file), line_(line), severity_(severity) {}
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  ~LogMessage() { cef_log(file_, line_, severity_, stream_.str().c_str()); }
  std::ostream& stream() { return stream_; }

 private:
  const char* file_;
  int line_;
  LogSeverity severity_;
  std::ostringstream stream_;
};

// Swallows the stream of a disabled LOG_IF or a passing CHECK.
class LogMessageVoidify {
 public:
  void operator&(std::ostream&) {}
};

inline bool ShouldLog(LogSeverity severity) {
  return severity >= LOG_FATAL || severity >= cef_get_min_log_level();
}

}  // namespace logging
}  // namespace cef

// The stream of a wide string is written as UTF-8.
inline std::ostream& operator<<(std::ostream& out, const std::wstring& wide) {
  return out << cef_internal::WideToUtf8(wide.data(), wide.size());
}
inline std::ostream& operator<<(std::ostream& out, const wchar_t* wide) {
  return out << std::wstring(wide ? wide : L"");
}
inline std::ostream& operator<<(std::ostream& out, const CefString& s) { return out << s.ToString(); }

// Severity names are pasted in the first macro that sees them: windows.h
// defines ERROR, which would be expanded on the way down.
#define CEF_LOG_STREAM_FOR(level) ::cef::logging::LogMessage(__FILE__, __LINE__, level).stream()
#define CEF_LOG_IF_FOR(level, condition)             \
  !(::cef::logging::ShouldLog(level) && (condition)) \
      ? (void)0                                      \
      : ::cef::logging::LogMessageVoidify() & CEF_LOG_STREAM_FOR(level)

#define LOG_IS_ON(severity) (::cef::logging::ShouldLog(::cef::logging::LOG_##severity))
#define LOG_IF(severity, condition) CEF_LOG_IF_FOR(::cef::logging::LOG_##severity, condition)
#define LOG(severity) CEF_LOG_IF_FOR(::cef::logging::LOG_##severity, true)
#define VLOG(level) CEF_LOG_IF_FOR(::cef::logging::LOG_VERBOSE, true)
#define PLOG(severity) LOG(severity) << "[error " << ::GetLastError() << "] "

#define CHECK(condition)                                                                            \
  (condition) ? (void)0                                                                             \
              : ::cef::logging::LogMessageVoidify() & CEF_LOG_STREAM_FOR(::cef::logging::LOG_FATAL) \
                                                          << "Check failed: " #condition ". "
#define CHECK_EQ(a, b) CHECK((a) == (b))
#define CHECK_NE(a, b) CHECK((a) != (b))
#define CHECK_LT(a, b) CHECK((a) < (b))
#define CHECK_LE(a, b) CHECK((a) <= (b))
#define CHECK_GT(a, b) CHECK((a) > (b))
#define CHECK_GE(a, b) CHECK((a) >= (b))

#ifdef NDEBUG
#define DLOG(severity) \
  true ? (void)0 : ::cef::logging::LogMessageVoidify() & CEF_LOG_STREAM_FOR(::cef::logging::LOG_##severity)
#define DCHECK(condition) \
  true ? (void)0          \
       : ::cef::logging::LogMessageVoidify() & CEF_LOG_STREAM_FOR(::cef::logging::LOG_FATAL) << (condition)
#else
#define DLOG(severity) LOG(severity)
#define DCHECK(condition) CHECK(condition)
#endif
#define DCHECK_EQ(a, b) DCHECK((a) == (b))
#define DCHECK_NE(a, b) DCHECK((a) != (b))

#define NOTREACHED() DCHECK(false)
// An error line, not fatal: code paths the engine leaves out on purpose.
#define NOTIMPLEMENTED() LOG(ERROR) << "NOT IMPLEMENTED "

#endif  // CEF_INCLUDE_BASE_CEF_LOGGING_H_
