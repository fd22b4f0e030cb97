// Stands in for the launcher that the dialog restarts. It appends its command
// line and working folder to restart_record.txt beside itself (UTF-8, each
// record ending with "end") and then stays until the test signals the event
// "MervaneRestartProbeRelease" (at most 10 s), so that the test can count
// the starts among its running children.
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size, nullptr,
                      nullptr);
  return out;
}

}  // namespace

int wmain() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  folder = folder.substr(0, folder.rfind(L'\\') + 1);
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  const std::string record = "cmd=" + Utf8(GetCommandLineW()) + "\ncwd=" + Utf8(cwd) + "\nend\n";
  HANDLE file =
      CreateFileW((folder + L"restart_record.txt").c_str(), FILE_APPEND_DATA,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
    CloseHandle(file);
  }
  HANDLE release = OpenEventW(SYNCHRONIZE, FALSE, L"MervaneRestartProbeRelease");
  if (release != nullptr) {
    WaitForSingleObject(release, 10000);
    CloseHandle(release);
  }
  return 0;
}
