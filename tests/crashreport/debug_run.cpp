/*
 * Starts a program as a debuggee and handles its debug events on the calling thread, filling one
 * result with its process id, debugger texts and exit code. The debuggee stays stopped from the
 * moment an event arrives until it is continued, so a text is read from its memory before that
 * answer. The loop ends with the process's exit event, at the time bound or when the wait fails;
 * in the last two cases the process is ended by force.
 */
#include "debug_run.h"

#include "base/scoped_handle.h"
#include "tests/support/process_test_support.h"

namespace mervane_test {

namespace {

std::string ReadDebugString(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& info) {
  const size_t units = info.nDebugStringLength;
  if (units == 0 || units > 65536) return std::string();
  if (info.fUnicode) {
    std::wstring text(units, L'\0');
    SIZE_T read = 0;
    if (!ReadProcessMemory(process, info.lpDebugStringData, &text[0], units * sizeof(wchar_t), &read)) {
      return std::string();
    }
    // Cuts at the first null, so a terminator counted in the length is dropped: four units holding
    // "abc" and a null give three.
    text.resize(wcsnlen(text.c_str(), units));
    return ppx_test::Narrow(text);
  }
  std::string text(units, '\0');
  SIZE_T read = 0;
  if (!ReadProcessMemory(process, info.lpDebugStringData, &text[0], units, &read)) return std::string();
  text.resize(strnlen(text.c_str(), units));
  return text;
}

}  // namespace

DebugRun RunUnderDebugger(const std::wstring& command_line, DWORD timeout_ms,
                          const std::function<void(DWORD pid)>& on_start) {
  DebugRun run;
  // CreateProcessW may write into its command line buffer, so it gets a copy.
  std::wstring writable = command_line;
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, &writable[0], nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                      nullptr, &startup, &info)) {
    return run;
  }
  const ppx::base::ScopedHandle process(info.hProcess);
  const ppx::base::ScopedHandle thread(info.hThread);
  run.started = true;
  run.pid = info.dwProcessId;
  // The debuggee is still held at its creation event here, so on_start finishes before the program
  // runs or sends a text.
  if (on_start) on_start(run.pid);
  const DWORD start = GetTickCount();
  while (!run.ended) {
    const DWORD waited = GetTickCount() - start;
    // Checked before the subtraction below, which is unsigned and would otherwise wrap to a huge
    // wait.
    if (waited >= timeout_ms) break;
    DEBUG_EVENT event = {};
    if (!WaitForDebugEvent(&event, timeout_ms - waited)) break;
    DWORD status = DBG_CONTINUE;
    switch (event.dwDebugEventCode) {
      // The debugger gets the image file's handle with these two events and
      // has no use for it: closed at once.
      case CREATE_PROCESS_DEBUG_EVENT:
        if (event.u.CreateProcessInfo.hFile != nullptr) CloseHandle(event.u.CreateProcessInfo.hFile);
        break;
      case LOAD_DLL_DEBUG_EVENT:
        if (event.u.LoadDll.hFile != nullptr) CloseHandle(event.u.LoadDll.hFile);
        break;
      case OUTPUT_DEBUG_STRING_EVENT:
        run.output.push_back(ReadDebugString(process.Get(), event.u.DebugString));
        break;
      case EXCEPTION_DEBUG_EVENT:
        // Breakpoints are the system's own start-up ones; every other
        // exception goes back to the program.
        if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
          status = DBG_EXCEPTION_NOT_HANDLED;
        }
        break;
      case EXIT_PROCESS_DEBUG_EVENT:
        if (event.dwProcessId == info.dwProcessId) {
          run.ended = true;
          run.exit_code = event.u.ExitProcess.dwExitCode;
        }
        break;
      default:
        break;
    }
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
  }
  if (!run.ended) {
    // 99 is not reported: exit_code keeps its default 0, so callers must look at ended first.
    TerminateProcess(process.Get(), 99);
    DebugActiveProcessStop(info.dwProcessId);
  }
  return run;
}

}  // namespace mervane_test
