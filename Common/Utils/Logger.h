// The process-wide logger of the launcher's own code.
//
// A call site writes
//
//   PPX_LOG(INFO) << "text" << 42;
//   PPX_LOG_ERRNO(ERROR, errno) << "fopen failed";         // + C runtime message
//   PPX_LOG_SYSERR(ERROR, GetLastError()) << "CreateFileW";  // + system message
//
// and the line goes to the console outputs (debugger and standard error) when
// its level is at or above the console threshold, and to every registered
// LogSink whose level is at or below it. A record whose level is below the
// global minimum level is never built: nothing of its message is evaluated.
//
// Any thread may log; a line is delivered to each sink as one call.
#pragma once

#include <atomic>
#include <ostream>
#include <streambuf>
#include <string>

#include "base/string_w.h"

namespace ppx {

// Ordered: a record passes a threshold when its level is at or above it.
enum LogLevel {
  LOG_SENSITIVE = 0,
  LOG_VERBOSE = 1,
  LOG_INFO = 2,
  LOG_WARNING = 3,
  LOG_ERROR = 4,
};

// Receives finished lines (ending with "\n"). Owned by whoever created it;
// the logger only points to it, so it must outlive its registration.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(const std::string& line) = 0;
};

// Sets the console threshold (initially LOG_SENSITIVE).
void SetConsoleLogLevel(LogLevel level);
// Appends a sink that receives records at or above level.
void AddLogSink(LogSink* sink, LogLevel level);
// Empties the sink list without deleting the sinks.
void ClearLogSinks();

// The log file that FileLogSink opens; set it before the first line.
base::StringW GetLogFilePath();
void SetLogFilePath(const base::StringW& path);

// Sends a line to the debugger output and to standard error.
void WriteLogToConsole(const std::string& line);

namespace internal {
// The lowest of the console threshold and every sink's level; read by call
// sites without a lock.
extern std::atomic<int> g_min_log_level;
}  // namespace internal

inline bool IsLogLevelOn(LogLevel level) {
  return level >= internal::g_min_log_level.load(std::memory_order_relaxed);
}

// One line keeps at most this many bytes of its text (time, thread, level,
// source and message); what is streamed beyond is counted, not kept, and the
// line ends with " ... (<amount> more left out)" before its error suffix. So
// a huge message (a whole web answer, say) costs neither the memory nor the
// log file its size.
constexpr size_t kMaxLogLineBytes = 64 * 1024;

namespace internal {
// The text of one line, kept up to a bound; bytes beyond it are counted.
class BoundedLineBuffer : public std::streambuf {
 public:
  explicit BoundedLineBuffer(size_t bound) : bound_(bound) {}
  const std::string& text() const { return text_; }
  // Bytes that did not fit.
  unsigned long long left_out() const { return left_out_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;

 private:
  const size_t bound_;
  std::string text_;
  unsigned long long left_out_ = 0;
};

// "<amount> more left out" for a count of bytes: "1 byte", "512 bytes",
// "1.5 KB", "29.9 MB" (units of 1024).
std::string LeftOutNote(unsigned long long bytes);
}  // namespace internal

// What an attached error value means.
enum LogErrorKind {
  LOG_ERROR_NONE = 0,
  LOG_ERROR_ERRNO = 1,   // A C runtime error number.
  LOG_ERROR_SYSTEM = 2,  // A Windows system error code.
};

// One line being built; lives on the call site's stack and delivers the line
// from its destructor. Use the macros rather than building one directly.
class LogRecord {
 public:
  // source_file may be null; only its part after the last '/' or '\' is
  // written.
  LogRecord(const char* source_file, int line, LogLevel level, int error_kind = LOG_ERROR_NONE,
            int error_value = 0);
  LogRecord(const LogRecord&) = delete;
  LogRecord& operator=(const LogRecord&) = delete;
  ~LogRecord();

  // The record's stream, or a stream that discards everything when the
  // record is suppressed.
  std::ostream& GetStream();

 private:
  internal::BoundedLineBuffer buffer_;
  std::ostream stream_;  // Writes into buffer_.
  LogLevel level_;
  std::string error_text_;
  bool suppressed_;
};

namespace internal {
// Turns the streamed expression into void so that it fits the ?: of the
// macros below.
struct LogVoidify {
  void operator&(std::ostream&) {}
};
}  // namespace internal

}  // namespace ppx

// The severity token is pasted (LOG_##sev) before any expansion, so ERROR, a
// macro of the Windows headers, is safe here.
#define PPX_LOG_RECORD_(level, kind, value) \
  !::ppx::IsLogLevelOn(level)               \
      ? (void)0                             \
      : ::ppx::internal::LogVoidify() & ::ppx::LogRecord(__FILE__, __LINE__, level, kind, value).GetStream()

#define PPX_LOG(sev) PPX_LOG_RECORD_(::ppx::LOG_##sev, ::ppx::LOG_ERROR_NONE, 0)
#define PPX_LOG_ERRNO(sev, e) PPX_LOG_RECORD_(::ppx::LOG_##sev, ::ppx::LOG_ERROR_ERRNO, static_cast<int>(e))
#define PPX_LOG_SYSERR(sev, code) \
  PPX_LOG_RECORD_(::ppx::LOG_##sev, ::ppx::LOG_ERROR_SYSTEM, static_cast<int>(code))
