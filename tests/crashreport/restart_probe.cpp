// Stands in for the launcher that the dialog restarts. It appends its command
// line and working folder to restart_record.txt beside itself (UTF-8, each
// record ending with "end") and then stays until the test signals the event
// "MervaneRestartProbeRelease" (at most 10 s), so that the test can count
// the starts among its running children.
#include <windows.h>

#include <string>

#include "base/scoped_handle.h"
#include "tests/support/process_test_support.h"

int wmain() {
  const std::wstring folder = ppx_test::TestFolder();
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  const std::string record =
      "cmd=" + ppx_test::Narrow(GetCommandLineW()) + "\ncwd=" + ppx_test::Narrow(cwd) + "\nend\n";
  {
    const ppx::base::ScopedHandle file(CreateFileW((folder + L"restart_record.txt").c_str(), FILE_APPEND_DATA,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file.IsValid()) {
      WriteFile(file.Get(), record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    }
  }  // Closed before the wait: the test reads the record meanwhile.
  const ppx::base::ScopedHandle release(OpenEventW(SYNCHRONIZE, FALSE, L"MervaneRestartProbeRelease"));
  if (release.IsValid()) WaitForSingleObject(release.Get(), 10000);
  return 0;
}
