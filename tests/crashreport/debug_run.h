// Runs a program as a debuggee to collect what it sends to the debugger
// output (OutputDebugString) and its exit code.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace mervane_test {

struct DebugRun {
  bool started = false;
  bool ended = false;  // False: still running at the time bound (then ended by force).
  DWORD pid = 0;
  DWORD exit_code = 0;
  std::vector<std::string> output;  // Debugger-output texts, in order (UTF-8).
};

// Starts command_line (working folder: the current one) under this thread as
// its debugger and runs the debug loop until the program ends or timeout_ms
// passes. on_start is told the process id once it exists.
DebugRun RunUnderDebugger(const std::wstring& command_line, DWORD timeout_ms,
                          const std::function<void(DWORD pid)>& on_start = nullptr);

}  // namespace mervane_test
