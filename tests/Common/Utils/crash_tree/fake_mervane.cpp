// Stands in for the crash reporter: appends its command line, working
// folder and parent process id to mervane_record.txt beside itself (UTF-8),
// ending each record with "end".
#include <windows.h>

#include <tlhelp32.h>

#include <string>

#include "base/scoped_handle.h"
#include "tests/support/process_test_support.h"

namespace {

// Finds this process in a system snapshot and takes the parent id recorded there; 0 when the
// snapshot fails or has no entry for it.
DWORD ParentId() {
  DWORD parent = 0;
  const ppx::base::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid()) return 0;
  PROCESSENTRY32W entry = {};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
  }
  return parent;
}

}  // namespace

int wmain() {
  const std::wstring folder = ppx_test::TestFolder();
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  // Built whole and written with one call, so the closing "end" tells a reader that the record is
  // complete.
  std::wstring record = std::wstring(L"cmd=") + GetCommandLineW() + L"\ncwd=" + cwd + L"\nparent=" +
                        std::to_wstring(ParentId()) + L"\nend\n";
  const std::string bytes = ppx_test::Narrow(record);
  // Append access puts a later run's record after the earlier ones. Sharing allows readers only,
  // so a second instance writing at the same moment cannot open the file and returns 1.
  const ppx::base::ScopedHandle file(CreateFileW((folder + L"mervane_record.txt").c_str(), FILE_APPEND_DATA,
                                                 FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                                 nullptr));
  if (!file.IsValid()) return 1;
  DWORD written = 0;
  WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  return 0;
}
