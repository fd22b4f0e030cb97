// Starts the crash reporter the way the crash handler does, under a file
// name that the test chooses by copying this program (Vellomo.exe,
// devenv.exe, Other.exe):
//
//   guard_parent.exe <record file> wait|leave <reporter path> -- <target>
//
// The text after " -- " is passed on unchanged as the reporter's command
// line. "wait" stays alive as the reporter's debugger until it ends (at most
// 30 s) and records "pid=<id>", each "out=<debugger output>" and
// "exit=<code>". "leave" starts the reporter suspended, records "pid=<id>"
// and "tid=<main thread id>" and ends at once, so the reporter runs after
// its parent is gone once the test resumes it. Every record ends with "end".
// Without arguments (a restart by the reporter) it does nothing.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "debug_run.h"

namespace {

void Append(const std::wstring& file, const std::string& line) {
  HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(handle);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return 0;
  const std::wstring record = argv[1];
  const std::wstring mode = argv[2];
  const std::wstring raw = GetCommandLineW();
  const size_t separator = raw.find(L" -- ");
  const std::wstring target = separator == std::wstring::npos ? L"" : raw.substr(separator + 4);
  const std::wstring command = L"\"" + std::wstring(argv[3]) + L"\" " + target;

  if (mode == L"leave") {
    std::wstring writable = command;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(nullptr, &writable[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                       &startup, &info)) {
      Append(record, "pid=" + std::to_string(info.dwProcessId));
      Append(record, "tid=" + std::to_string(info.dwThreadId));
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    }
    Append(record, "end");
    return 0;
  }

  mervane_test::DebugRun run = mervane_test::RunUnderDebugger(
      command, 30000, [&](DWORD pid) { Append(record, "pid=" + std::to_string(pid)); });
  for (const std::string& line : run.output) Append(record, "out=" + line);
  if (run.ended) Append(record, "exit=" + std::to_string(run.exit_code));
  Append(record, "end");
  return 0;
}
