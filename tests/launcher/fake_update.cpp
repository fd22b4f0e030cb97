// Stand-in for the outside updater bin\Update.exe: records the command line
// it was started with and its working folder in update_record.txt beside
// itself, then exits.
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], size, nullptr, nullptr);
  out.resize(static_cast<size_t>(size - 1));
  return out;
}

}  // namespace

int wmain() {
  wchar_t module[MAX_PATH * 2] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH * 2);
  std::wstring folder(module);
  folder.erase(folder.find_last_of(L'\\') + 1);
  wchar_t cwd[MAX_PATH * 2] = {};
  GetCurrentDirectoryW(MAX_PATH * 2, cwd);
  const std::string record = "cmd=" + Utf8(GetCommandLineW()) + "\ncwd=" + Utf8(cwd) + "\n";
  // Written aside and moved into place, so a reader never sees half a record.
  const std::wstring partial = folder + L"update_record.tmp";
  HANDLE file =
      CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  CloseHandle(file);
  return MoveFileExW(partial.c_str(), (folder + L"update_record.txt").c_str(), MOVEFILE_REPLACE_EXISTING) ? 0
                                                                                                          : 1;
}
