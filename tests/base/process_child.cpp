// Helper program of the process tests.
//
//   base_process_child.exe <file>         writes its working folder, a line
//                                          break and its command line to the
//                                          file (UTF-16), relative to the
//                                          working folder; the file appears
//                                          whole
//   base_process_child.exe wait <event>   waits up to 30 s for the event
#include <windows.h>

#include <shellapi.h>

#include <string>

#include "base/scoped_handle.h"

int main() {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argv == nullptr || argc < 2) return 2;
  if (std::wstring(argv[1]) == L"wait" && argc >= 3) {
    const ppx::base::ScopedHandle event(OpenEventW(SYNCHRONIZE, FALSE, argv[2]));
    if (!event.IsValid()) return 3;
    return WaitForSingleObject(event.Get(), 30000) == WAIT_OBJECT_0 ? 0 : 4;
  }
  wchar_t folder[4096] = {};
  GetCurrentDirectoryW(4096, folder);
  const std::wstring text = std::wstring(folder) + L"\n" + GetCommandLineW();
  // Written aside and moved into place, so a reader that polls for the file
  // never sees half a report.
  const std::wstring partial = std::wstring(argv[1]) + L".tmp";
  ppx::base::ScopedHandle file(
      CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return 5;
  DWORD written = 0;
  const BOOL wrote = WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)),
                               &written, nullptr);
  file.Close();  // Before the move.
  if (!wrote) return 6;
  return MoveFileExW(partial.c_str(), argv[1], MOVEFILE_REPLACE_EXISTING) ? 0 : 7;
}
