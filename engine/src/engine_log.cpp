#include "engine/src/engine_log.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "include/base/cef_logging.h"

namespace engine {
namespace {

std::wstring DefaultLogPath() {
  wchar_t module[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring path(module, n < MAX_PATH ? n : 0);
  size_t slash = path.find_last_of(L"\\/");
  path = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
  return path + L"debug.log";
}

// The log file of the process; every line is appended whole, so several
// processes may share one file.
struct LogState {
  std::mutex lock;
  std::wstring path;  // empty: DefaultLogPath()
  HANDLE file = INVALID_HANDLE_VALUE;
  bool open_failed = false;  // reported once, then lines are dropped
  std::atomic<int> severity{LOGSEVERITY_INFO};
  std::atomic<cef_log_hook_t> hook{nullptr};

  void CloseLocked() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    file = INVALID_HANDLE_VALUE;
    open_failed = false;
  }

  void WriteLocked(const std::string& line) {
    if (file == INVALID_HANDLE_VALUE && !open_failed) {
      std::wstring target = path.empty() ? DefaultLogPath() : path;
      file = CreateFileW(target.c_str(), FILE_APPEND_DATA,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file == INVALID_HANDLE_VALUE) {
        open_failed = true;
        std::string note =
            "engine log: cannot open the log file, error " + std::to_string(GetLastError()) + "\n";
        OutputDebugStringA(note.c_str());
      }
    }
    if (file == INVALID_HANDLE_VALUE) {
      OutputDebugStringA(line.c_str());
      return;
    }
    DWORD written = 0;
    WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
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

void ResetLog() { ConfigureLog(std::wstring(), LOGSEVERITY_INFO); }

}  // namespace engine

extern "C" {

void cef_log(const char* file, int line, int severity, const char* message) {
  engine::LogState& state = engine::State();
  const char* base = engine::BaseName(file);
  if (cef_log_hook_t hook = state.hook.load()) hook(severity, base, line, message ? message : "");

  if (severity >= state.severity.load() || severity >= LOGSEVERITY_FATAL) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char prefix[160];
    std::snprintf(prefix, sizeof(prefix), "[%lu:%lu:%02u%02u/%02u%02u%02u.%03u:%s:%s(%d)] ",
                  static_cast<unsigned long>(GetCurrentProcessId()),
                  static_cast<unsigned long>(GetCurrentThreadId()), now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds, engine::SeverityName(severity), base, line);
    std::string text = prefix;
    text += message ? message : "";
    text += "\n";
    std::lock_guard<std::mutex> hold(state.lock);
    state.WriteLocked(text);
  }

  if (severity >= LOGSEVERITY_FATAL) {
    // A crash rather than an exit, so that a crash handler can write its dump.
    RaiseException(0xE0C0FA7A, EXCEPTION_NONCONTINUABLE, 0, nullptr);
    TerminateProcess(GetCurrentProcess(), 0xE0C0FA7A);
  }
}

int cef_get_min_log_level() {
  engine::LogState& state = engine::State();
  return state.hook.load() ? static_cast<int>(LOGSEVERITY_VERBOSE) : state.severity.load();
}

void cef_set_log_hook(cef_log_hook_t hook) { engine::State().hook = hook; }

}  // extern "C"
