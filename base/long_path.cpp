#include "base/long_path.h"

#include <windows.h>

#include <vector>

namespace ppx {
namespace base {

namespace {

// Longer than any path Windows handles, with room for the "\\?\" prefix.
const DWORD kLongestPath = 32768;

template <typename Fill>
std::wstring GrowingCall(Fill fill) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = fill(buffer.data(), size);
    if (length == 0) return std::wstring();
    if (length < size) return std::wstring(buffer.data(), length);
    // The answer is the size it needs, terminator included.
    if (length > kLongestPath) return std::wstring();
    buffer.resize(length);
  }
}

std::wstring FullPath(const std::wstring& path) {
  std::wstring full = GrowingCall(
      [&path](wchar_t* buffer, DWORD size) { return GetFullPathNameW(path.c_str(), size, buffer, nullptr); });
  return full.empty() ? path : full;
}

std::wstring ShortPath(const std::wstring& path) {
  return GrowingCall(
      [&path](wchar_t* buffer, DWORD size) { return GetShortPathNameW(path.c_str(), buffer, size); });
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

}  // namespace

bool FitsMaxPath(const std::wstring& path) { return path.size() < MAX_PATH; }

std::wstring PathForMaxPathApi(const std::wstring& path) {
  if (FitsMaxPath(path)) return path;
  const std::wstring full = FullPath(path);
  if (FitsMaxPath(full)) return full;
  // GetShortPathNameW needs the path to exist: shorten the longest existing
  // part and keep the names after it as they are.
  size_t end = full.size();
  while (end > 0 && IsSeparator(full[end - 1])) --end;
  for (;;) {
    const std::wstring head = full.substr(0, end);
    std::wstring shortened = ShortPath(head);
    if (shortened.empty() && !FitsMaxPath(head)) shortened = ShortPath(ExtendedLengthPath(head));
    if (!shortened.empty()) {
      std::wstring result = shortened + full.substr(end);
      // The short form of a "\\?\" path keeps the prefix, which these
      // functions do not take.
      if (result.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        result = L"\\" + result.substr(7);
      } else if (result.compare(0, 4, L"\\\\?\\") == 0) {
        result = result.substr(4);
      }
      return FitsMaxPath(result) ? result : full;
    }
    const size_t slash = full.find_last_of(L"\\/", end - 1);
    if (slash == std::wstring::npos || slash == 0) return full;
    end = slash;
    while (end > 0 && IsSeparator(full[end - 1])) --end;
    if (end == 0) return full;
  }
}

std::wstring ExtendedLengthPath(const std::wstring& path) {
  if (FitsMaxPath(path) || path.compare(0, 4, L"\\\\?\\") == 0) return path;
  const bool drive = path.size() > 2 && path[1] == L':' && IsSeparator(path[2]);
  const bool share = path.size() > 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
  if (!drive && !share) return path;
  // The prefixed form is taken literally: no "..", no forward slashes.
  const std::wstring full = FullPath(path);
  if (full.size() > 2 && full[1] == L':') return L"\\\\?\\" + full;
  if (full.size() > 2 && full[0] == L'\\' && full[1] == L'\\') return L"\\\\?\\UNC\\" + full.substr(2);
  return path;
}

}  // namespace base
}  // namespace ppx
