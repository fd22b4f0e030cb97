/*
 * Turns each log record into one line of text and hands it to the console outputs and the
 * registered sinks. The constructor of a record writes the prefix into a bounded buffer, the call
 * site streams its message after it, and the destructor joins the parts and delivers them.
 * Thresholds, sinks and the log path sit in one shared state behind a lock. Changes to the console
 * threshold or the sink list also recompute the global minimum that call sites test first.
 */
#include "Common/Utils/Logger.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/critical_section.h"
#include "base/local_time_stamp.h"

namespace ppx {

namespace internal {
// Starts at the lowest level, so nothing is filtered out before a threshold or sink has been set.
std::atomic<int> g_min_log_level{LOG_SENSITIVE};
}  // namespace internal

namespace {

// Indexed by LogLevel, so the order must match the enum; LogRecord clamps the level before it
// looks here.
const char* const kLevelTags[] = {"[SENSITIVE] ", "[VERBOSE] ", "[INFO] ", "[WARNING] ", "[ERROR] "};

struct SinkEntry {
  LogSink* sink;
  LogLevel level;
};

// The logger's shared state. Created on first use so that global objects of
// other files may log from their constructors, and never destroyed so that
// their destructors may log too (the file sink leaves the list when it goes).
struct LoggerState {
  base::CriticalSection lock;  // Guards sinks and log_file_path.
  std::vector<SinkEntry> sinks;
  base::StringW log_file_path;
  // Atomic because LogRecord compares against it without taking the lock.
  std::atomic<int> console_level{LOG_SENSITIVE};
};

LoggerState& State() {
  static LoggerState* const state = new LoggerState;
  return *state;
}

// Caller holds the lock.
void RecomputeMinLevel(const LoggerState& state) {
  // With the console at LOG_ERROR (4) and sinks at 2 and 3 the result is 2; with no sinks it is
  // the console threshold alone.
  int lowest = state.console_level.load(std::memory_order_relaxed);
  for (const SinkEntry& entry : state.sinks) {
    if (entry.level < lowest) lowest = entry.level;
  }
  internal::g_min_log_level.store(lowest, std::memory_order_relaxed);
}

class NullStreamBuf : public std::streambuf {
 protected:
  // Reports success, even for an end-of-file value, so that the shared stream never turns bad.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::ostream& NullStream() {
  static NullStreamBuf buffer;
  static std::ostream stream(&buffer);
  return stream;
}

const char* BaseName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != '\0'; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  return name;
}

std::string SystemMessage(DWORD code) {
  char text[256] = {};
  // Inserts are ignored because no arguments are passed for placeholders such as %1 in a system
  // message.
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                     MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof(text), nullptr);
  if (length == 0 || length >= sizeof(text)) return std::string();
  std::string message(text, length);
  while (!message.empty() && std::strchr(" \t\r\n", message.back()) != nullptr) message.pop_back();
  return message;
}

}  // namespace

void SetConsoleLogLevel(LogLevel level) {
  LoggerState& state = State();
  base::ScopedLock hold(&state.lock);
  state.console_level.store(level, std::memory_order_relaxed);
  RecomputeMinLevel(state);
}

void AddLogSink(LogSink* sink, LogLevel level) {
  if (sink == nullptr) return;
  LoggerState& state = State();
  base::ScopedLock hold(&state.lock);
  // There is no check for duplicates: a sink added twice gets each matching line twice.
  state.sinks.push_back(SinkEntry{sink, level});
  RecomputeMinLevel(state);
}

void ClearLogSinks() {
  LoggerState& state = State();
  base::ScopedLock hold(&state.lock);
  state.sinks.clear();
  RecomputeMinLevel(state);
}

base::StringW GetLogFilePath() {
  LoggerState& state = State();
  base::ScopedLock hold(&state.lock);
  return state.log_file_path;
}

void SetLogFilePath(const base::StringW& path) {
  LoggerState& state = State();
  base::ScopedLock hold(&state.lock);
  state.log_file_path = path;
}

void WriteLogToConsole(const std::string& line) {
  OutputDebugStringA(line.c_str());
  HANDLE error_handle = GetStdHandle(STD_ERROR_HANDLE);
  // Without a standard error handle the line goes through the C runtime's stream instead.
  if (error_handle == nullptr) {
    fputs(line.c_str(), stderr);
    fflush(stderr);
    return;
  }
  DWORD written = 0;
  WriteFile(error_handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

namespace internal {

// The buffer sets up no put area, so single characters arrive here and take the same bounded path
// as blocks.
BoundedLineBuffer::int_type BoundedLineBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  xsputn(&byte, 1);
  return c;
}

std::streamsize BoundedLineBuffer::xsputn(const char* bytes, std::streamsize count) {
  if (count <= 0) return 0;
  const size_t size = static_cast<size_t>(count);
  // With a bound of 65536 and 65530 bytes held, a block of 10 keeps 6 and counts 4 as left out.
  const size_t room = text_.size() < bound_ ? bound_ - text_.size() : 0;
  const size_t kept = size < room ? size : room;
  text_.append(bytes, kept);
  left_out_ += size - kept;
  // All of it counts as written: the stream must not turn bad and stop
  // the message's later parts from being counted.
  return count;
}

std::string LeftOutNote(unsigned long long bytes) {
  char amount[64];
  if (bytes == 1) {
    snprintf(amount, sizeof(amount), "1 byte");
  } else if (bytes < 1024) {
    snprintf(amount, sizeof(amount), "%llu bytes", bytes);
  } else if (bytes < 1024ull * 1024) {
    snprintf(amount, sizeof(amount), "%.1f KB", static_cast<double>(bytes) / 1024);
  } else {
    snprintf(amount, sizeof(amount), "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024));
  }
  return std::string(amount) + " more left out";
}

}  // namespace internal

LogRecord::LogRecord(const char* source_file, int line, LogLevel level, int error_kind, int error_value)
    : buffer_(kMaxLogLineBytes), stream_(&buffer_), level_(level), suppressed_(false) {
  LoggerState& state = State();
  // Suppressed only when the console would refuse the record and no sink exists. With any sink
  // present the line is built, and the destructor compares levels.
  if (level < state.console_level.load(std::memory_order_relaxed)) {
    base::ScopedLock hold(&state.lock);
    suppressed_ = state.sinks.empty();
  }
  if (suppressed_) return;

  const int tag = level < LOG_SENSITIVE ? LOG_SENSITIVE : (level > LOG_ERROR ? LOG_ERROR : level);
  stream_ << '[' << base::LocalTimeStamp().ToString() << "] [" << GetCurrentThreadId() << "] "
          << kLevelTags[tag];
  if (source_file != nullptr) stream_ << '(' << BaseName(source_file) << ':' << line << "): ";

  // Kept apart from the buffer, so the error suffix survives even when the message is cut at the
  // bound. A value of 5 gives "[0x00000005]", followed by the message text if one is found.
  if (error_kind != LOG_ERROR_NONE) {
    char code[16];
    snprintf(code, sizeof(code), "[0x%08X]", static_cast<unsigned>(error_value));
    error_text_ = code;
    if (error_kind == LOG_ERROR_ERRNO) {
      char message[256] = {};
      if (strerror_s(message, sizeof(message), error_value) == 0) {
        error_text_ += ' ';
        error_text_ += message;
      }
    } else if (error_kind == LOG_ERROR_SYSTEM) {
      const std::string message = SystemMessage(static_cast<DWORD>(error_value));
      if (!message.empty()) {
        error_text_ += ' ';
        error_text_ += message;
      }
    }
  }
}

LogRecord::~LogRecord() {
  if (suppressed_) return;
  std::string text = buffer_.text();
  if (buffer_.left_out() > 0) text += " ... (" + internal::LeftOutNote(buffer_.left_out()) + ")";
  if (!error_text_.empty()) text += " : " + error_text_;
  text += '\n';

  LoggerState& state = State();
  if (level_ >= state.console_level.load(std::memory_order_relaxed)) WriteLogToConsole(text);
  // Held across the writes, so threads take turns at the sinks and ClearLogSinks waits for a
  // delivery under way in another thread. A slow sink therefore delays other threads' records.
  base::ScopedLock hold(&state.lock);
  for (const SinkEntry& entry : state.sinks) {
    if (entry.level <= level_) entry.sink->Write(text);
  }
}

std::ostream& LogRecord::GetStream() { return suppressed_ ? NullStream() : stream_; }

}  // namespace ppx
