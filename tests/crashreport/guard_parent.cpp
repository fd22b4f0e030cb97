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
// its parent is gone once the test resumes it. "linger" starts the
// reporter as the crash handler does, records "pid=<id>" and stays 8 s: a
// crashed launcher that is slow to end. Every record ends with "end".
// Without arguments (a restart by the reporter) it appends to record.txt
// beside itself "restart running=<n>", n the processes of its own file name
// running then, itself included.
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "base/process.h"
#include "base/scoped_handle.h"
#include "debug_run.h"

namespace {

void Append(const std::wstring& file, const std::string& line) {
  const ppx::base::ScopedHandle handle(CreateFileW(file.c_str(), FILE_APPEND_DATA,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.IsValid()) return;
  const std::string text = line + "\n";
  DWORD written = 0;
  WriteFile(handle.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 1) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring self(path);
    const size_t slash = self.rfind(L'\\');
    // This program is among them: 0 only when no snapshot could be taken.
    const size_t running = ppx::base::GetProcessIdsByName(self.substr(slash + 1).c_str()).size();
    Append(self.substr(0, slash + 1) + L"record.txt", "restart running=" + std::to_string(running));
    return 0;
  }
  if (argc < 4) return 0;
  const std::wstring record = argv[1];
  const std::wstring mode = argv[2];
  const std::wstring raw = GetCommandLineW();
  const size_t separator = raw.find(L" -- ");
  const std::wstring target = separator == std::wstring::npos ? L"" : raw.substr(separator + 4);
  const std::wstring command = L"\"" + std::wstring(argv[3]) + L"\" " + target;

  if (mode == L"linger") {
    std::wstring writable = command;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(nullptr, &writable[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
      const ppx::base::ScopedHandle process(info.hProcess);
      const ppx::base::ScopedHandle thread(info.hThread);
      Append(record, "pid=" + std::to_string(info.dwProcessId));
    }
    Sleep(8000);
    Append(record, "end");
    return 0;
  }
  if (mode == L"leave") {
    std::wstring writable = command;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (CreateProcessW(nullptr, &writable[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                       &startup, &info)) {
      const ppx::base::ScopedHandle process(info.hProcess);
      const ppx::base::ScopedHandle thread(info.hThread);
      Append(record, "pid=" + std::to_string(info.dwProcessId));
      Append(record, "tid=" + std::to_string(info.dwThreadId));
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
