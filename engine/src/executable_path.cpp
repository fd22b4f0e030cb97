#include "engine/src/executable_path.h"

#include <windows.h>

#include <vector>

namespace engine {

namespace {

// Longer than any path Windows handles.
const DWORD kLongestPath = 32768;

}  // namespace

std::wstring ExecutablePath() {
  // GetModuleFileNameW cuts a long path without a terminator and returns
  // the buffer's size: grow until the whole path fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), size);
    if (length == 0) return std::wstring();
    if (length < size) return std::wstring(buffer.data(), length);
    if (size >= kLongestPath) return std::wstring();
    buffer.resize(size * 2);
  }
}

std::wstring ExecutableFolder() {
  const std::wstring path = ExecutablePath();
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

std::wstring StartablePath(const std::wstring& path) {
  if (path.size() < MAX_PATH) return path;
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetShortPathNameW(path.c_str(), buffer.data(), size);
    if (length == 0 || length > kLongestPath) return path;
    if (length < size) {
      const std::wstring shortened(buffer.data(), length);
      return shortened.size() < MAX_PATH ? shortened : path;
    }
    buffer.resize(length);
  }
}

}  // namespace engine
