#include "engine/src/engine_log.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "engine/page/scoped_win.h"
#include "engine/src/executable_path.h"
#include "include/base/cef_logging.h"

namespace engine {
namespace {

std::wstring DefaultLogPath() { return ExecutableFolder() + L"debug.log"; }

// More places than this share one budget: the table of sources stays small
// whatever names a caller of cef_log makes up.
const size_t kMaxSources = 1024;
// Room kept under the run's bound for its closing line.
const uint64_t kClosingLineRoom = 512;

// One source's lines within its current window.
struct SourceBudget {
  uint64_t window_start = 0;
  int written = 0;
  uint64_t left_out = 0;
  // What the notes about the budget's lines say: the place they are
  // written as, and "from here" or the budget's name.
  std::string file;
  int line = 0;
  std::string whose = "from here";
};

// A named budget's key: line -1, which no place in the code has.
std::pair<std::string, int> NamedBudgetKey(const std::string& budget) { return std::make_pair(budget, -1); }
const std::pair<std::string, int> kOtherPlaces("(other places)", 0);

// The log file of the process; every line is appended whole, so several
// processes may share one file.
struct LogState {
  std::mutex lock;
  std::wstring path;  // empty: DefaultLogPath()
  page::ScopedHandle file;
  bool open_failed = false;  // reported once, then lines are dropped
  std::atomic<int> severity{LOGSEVERITY_INFO};
  std::atomic<cef_log_hook_t> hook{nullptr};
  std::atomic<uint64_t (*)()> clock{nullptr};

  // The bounds, guarded by |lock|. Sources are "file:line" of the caller,
  // or a budget's name with line -1.
  std::map<std::pair<std::string, int>, SourceBudget> sources;
  size_t sources_with_left_out = 0;
  uint64_t last_sweep = 0;
  uint64_t bytes_written = 0;
  bool run_bound_reached = false;

  void ResetBoundsLocked() {
    sources.clear();
    sources_with_left_out = 0;
    last_sweep = 0;
    bytes_written = 0;
    run_bound_reached = false;
  }

  void CloseLocked() {
    file.reset();
    open_failed = false;
  }

  void WriteLocked(const std::string& line) {
    if (!file && !open_failed) {
      std::wstring target = path.empty() ? DefaultLogPath() : path;
      file.reset(CreateFileW(target.c_str(), FILE_APPEND_DATA,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file) {
        open_failed = true;
        std::string note =
            "engine log: cannot open the log file, error " + std::to_string(GetLastError()) + "\n";
        OutputDebugStringA(note.c_str());
      }
    }
    if (!file) {
      OutputDebugStringA(line.c_str());
      return;
    }
    DWORD written = 0;
    WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  }
};

LogState& State() {
  // Never destroyed: lines may come from static destructors of other objects.
  static LogState* state = new LogState;
  return *state;
}

const char* SeverityName(int severity) {
  switch (severity) {
    case LOGSEVERITY_VERBOSE:
      return "VERBOSE";
    case LOGSEVERITY_INFO:
      return "INFO";
    case LOGSEVERITY_WARNING:
      return "WARNING";
    case LOGSEVERITY_ERROR:
      return "ERROR";
    case LOGSEVERITY_FATAL:
      return "FATAL";
    default:
      return "VERBOSE";
  }
}

const char* BaseName(const char* file) {
  if (!file) return "";
  const char* base = file;
  for (const char* p = file; *p; ++p) {
    if (*p == '\\' || *p == '/') base = p + 1;
  }
  return base;
}

int Normalise(int severity) { return severity == LOGSEVERITY_DEFAULT ? LOGSEVERITY_INFO : severity; }

uint64_t Now() {
  uint64_t (*clock)() = State().clock.load();
  return clock != nullptr ? clock() : GetTickCount64();
}

std::string FormatLine(int severity, const char* base, int line, const std::string& message) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char prefix[160];
  std::snprintf(prefix, sizeof(prefix), "[%lu:%lu:%02u%02u/%02u%02u%02u.%03u:%s:%s(%d)] ",
                static_cast<unsigned long>(GetCurrentProcessId()),
                static_cast<unsigned long>(GetCurrentThreadId()), now.wMonth, now.wDay, now.wHour,
                now.wMinute, now.wSecond, now.wMilliseconds, SeverityName(severity), base, line);
  return prefix + message + "\n";
}

// |message| as the log keeps it: cut at kLogMaxMessageBytes (before a
// character, not inside one), saying how much was left out.
std::string BoundedMessage(const char* message) {
  if (message == nullptr) return std::string();
  const size_t length = std::strlen(message);
  if (length <= kLogMaxMessageBytes) return std::string(message, length);
  size_t cut = kLogMaxMessageBytes;
  while (cut > 0 && (static_cast<unsigned char>(message[cut]) & 0xC0) == 0x80) --cut;
  return std::string(message, cut) + " ... (" + std::to_string(length - cut) + " more bytes left out)";
}

// Appends |text| unless the run's bound is reached; the line that would
// pass the bound is replaced by the closing line.
void WriteWithinRunLocked(LogState& state, const std::string& text) {
  if (state.run_bound_reached) return;
  if (state.bytes_written + text.size() > kLogMaxBytesPerRun - kClosingLineRoom) {
    state.run_bound_reached = true;
    state.WriteLocked(FormatLine(LOGSEVERITY_WARNING, "engine_log.cpp", __LINE__,
                                 "engine log: this process has written " +
                                     std::to_string(state.bytes_written) +
                                     " bytes, its bound for one run; later lines are left out"));
    return;
  }
  state.bytes_written += text.size();
  state.WriteLocked(text);
}

// Writes how many lines of |budget| were left out in its last window.
void ReportLeftOutLocked(LogState& state, SourceBudget* budget) {
  if (budget->left_out == 0) return;
  WriteWithinRunLocked(state, FormatLine(LOGSEVERITY_WARNING, budget->file.c_str(), budget->line,
                                         "engine log: " + std::to_string(budget->left_out) + " more lines " +
                                             budget->whose + " were left out"));
  budget->left_out = 0;
  --state.sources_with_left_out;
}

// Reports the sources whose window with left-out lines has ended, at most
// once a second: a flood that stopped is still told of.
void SweepLocked(LogState& state, uint64_t now) {
  if (state.sources_with_left_out == 0 || now - state.last_sweep < 1000) return;
  state.last_sweep = now;
  for (auto& entry : state.sources) {
    if (entry.second.left_out > 0 && now - entry.second.window_start >= kLogSourceWindowMs) {
      ReportLeftOutLocked(state, &entry.second);
      entry.second.window_start = now;
      entry.second.written = 0;
    }
  }
}

// Writes |text|, a line of (|base|, |line|), within the budget of |key|.
void WriteFromSourceLocked(LogState& state, std::pair<std::string, int> key, const char* base, int line,
                           const std::string& text) {
  const uint64_t now = Now();
  auto it = state.sources.find(key);
  if (it == state.sources.end()) {
    if (state.sources.size() >= kMaxSources) key = kOtherPlaces;
    auto added = state.sources.emplace(key, SourceBudget());
    it = added.first;
    if (added.second) {
      SourceBudget& fresh = it->second;
      fresh.window_start = now;
      if (key == kOtherPlaces) {
        fresh.file = kOtherPlaces.first;
      } else {
        fresh.file = base;
        fresh.line = line;
        if (key.second == -1) fresh.whose = "of " + key.first;
      }
    }
  }
  SourceBudget& budget = it->second;
  if (now - budget.window_start >= kLogSourceWindowMs) {
    ReportLeftOutLocked(state, &budget);
    budget.window_start = now;
    budget.written = 0;
  }
  if (budget.written >= kLogLinesPerSource) {
    if (budget.left_out++ == 0) ++state.sources_with_left_out;
    return;
  }
  SweepLocked(state, now);
  WriteWithinRunLocked(state, text);
  if (++budget.written == kLogLinesPerSource) {
    WriteWithinRunLocked(
        state, FormatLine(LOGSEVERITY_WARNING, budget.file.c_str(), budget.line,
                          "engine log: " + std::to_string(kLogLinesPerSource) + " lines " + budget.whose +
                              " within " + std::to_string(kLogSourceWindowMs / 1000) +
                              " s; more are counted, not written"));
  }
}

}  // namespace

void ConfigureLog(const std::wstring& path, int severity) {
  LogState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  if (path != state.path) {
    state.CloseLocked();
    state.path = path;
  }
  state.severity = Normalise(severity);
}

std::wstring LogFilePath() {
  LogState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  return state.path.empty() ? DefaultLogPath() : state.path;
}

int LogSeverity() { return State().severity; }

void ResetLog() {
  ConfigureLog(std::wstring(), LOGSEVERITY_INFO);
  LogState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  state.ResetBoundsLocked();
}

void SetLogClockForTesting(uint64_t (*now)()) { State().clock = now; }

namespace {

// A line of |base|:|line| within the budget of |key|.
void LogLine(const std::pair<std::string, int>& key, const char* base, int line, int severity,
             const char* message) {
  LogState& state = State();
  if (cef_log_hook_t hook = state.hook.load()) hook(severity, base, line, message ? message : "");

  if (severity >= LOGSEVERITY_FATAL) {
    // The process ends with it: written whatever the bounds say.
    std::string text = FormatLine(severity, base, line, BoundedMessage(message));
    std::lock_guard<std::mutex> hold(state.lock);
    state.WriteLocked(text);
  } else if (severity >= state.severity.load()) {
    std::string text = FormatLine(severity, base, line, BoundedMessage(message));
    std::lock_guard<std::mutex> hold(state.lock);
    WriteFromSourceLocked(state, key, base, line, text);
  }

  if (severity >= LOGSEVERITY_FATAL) {
    // A crash rather than an exit, so that a crash handler can write its dump.
    RaiseException(0xE0C0FA7A, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    TerminateProcess(GetCurrentProcess(), 0xE0C0FA7A);
  }
}

}  // namespace

void LogWithBudget(const std::string& budget, const char* file, int line, int severity,
                   const std::string& message) {
  LogLine(NamedBudgetKey(budget), BaseName(file), line, severity, message.c_str());
}

void EndLogBudget(const std::string& budget) {
  LogState& state = State();
  std::lock_guard<std::mutex> hold(state.lock);
  auto it = state.sources.find(NamedBudgetKey(budget));
  if (it == state.sources.end()) return;
  ReportLeftOutLocked(state, &it->second);
  state.sources.erase(it);
}

}  // namespace engine

extern "C" {

void cef_log(const char* file, int line, int severity, const char* message) {
  const char* base = engine::BaseName(file);
  engine::LogLine(std::make_pair(std::string(base), line), base, line, severity, message);
}

int cef_get_min_log_level() {
  engine::LogState& state = engine::State();
  return state.hook.load() ? static_cast<int>(LOGSEVERITY_VERBOSE) : state.severity.load();
}

void cef_set_log_hook(cef_log_hook_t hook) { engine::State().hook = hook; }

}  // extern "C"
