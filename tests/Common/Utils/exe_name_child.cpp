// Helper program of the executable-name tests: writes GetExeBaseName() to
// the file named by its argument (UTF-16).
//
//   utils_exe_name_child.exe <file>
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "Common/Utils/ExePath.h"
#include "base/scoped_handle.h"

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 2;
  const std::wstring name = ppx::GetExeBaseName();
  const ppx::base::ScopedHandle file(
      CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return 3;
  DWORD written = 0;
  WriteFile(file.Get(), name.data(), static_cast<DWORD>(name.size() * sizeof(wchar_t)), &written, nullptr);
  return 0;
}
