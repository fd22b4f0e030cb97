// Stand-in for the outside updater bin\Update.exe: records the command line
// it was started with and its working folder in update_record.txt beside
// itself, then exits.
#include <windows.h>

#include <string>

#include "base/scoped_handle.h"
#include "tests/support/process_test_support.h"

int wmain() {
  const std::wstring folder = ppx_test::TestFolder();
  wchar_t cwd[MAX_PATH * 2] = {};
  GetCurrentDirectoryW(MAX_PATH * 2, cwd);
  const std::string record =
      "cmd=" + ppx_test::Narrow(GetCommandLineW()) + "\ncwd=" + ppx_test::Narrow(cwd) + "\n";
  // Written aside and moved into place, so a reader never sees half a record.
  const std::wstring partial = folder + L"update_record.tmp";
  ppx::base::ScopedHandle file(
      CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return 1;
  DWORD written = 0;
  WriteFile(file.Get(), record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  file.Close();  // Before the move.
  return MoveFileExW(partial.c_str(), (folder + L"update_record.txt").c_str(), MOVEFILE_REPLACE_EXISTING) ? 0
                                                                                                          : 1;
}
