// Stands in for the crash reporter: appends its command line, working
// folder and parent process id to mervane_record.txt beside itself (UTF-8),
// ending each record with "end".
#include <windows.h>

#include <tlhelp32.h>

#include <string>

#include "tests/support/process_test_support.h"

namespace {

DWORD ParentId() {
  DWORD parent = 0;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  }
  CloseHandle(snapshot);
  return parent;
}

}  // namespace

int wmain() {
  const std::wstring folder = ppx_test::TestFolder();
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  std::wstring record = std::wstring(L"cmd=") + GetCommandLineW() + L"\ncwd=" + cwd + L"\nparent=" +
                        std::to_wstring(ParentId()) + L"\nend\n";
  const std::string bytes = ppx_test::Narrow(record);
  HANDLE file = CreateFileW((folder + L"mervane_record.txt").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
