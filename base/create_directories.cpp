#include "base/create_directories.h"

#include <windows.h>

#include <string>

#include "base/encoding.h"
#include "base/long_path.h"

namespace ppx {
namespace base {

namespace {

// Index of the first character after the root of the path.
size_t SkipRoot(const std::wstring& path) {
  if (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\') {
    // \\server\share\: skip the server and the share with their backslashes.
    size_t at = 2;
    for (int part = 0; part < 2; ++part) {
      const size_t slash = path.find(L'\\', at);
      if (slash == std::wstring::npos) return path.size();
      at = slash + 1;
    }
    return at;
  }
  if (path.size() >= 2 && path[1] == L':') return path.size() >= 3 && path[2] == L'\\' ? 3 : 2;
  return 0;
}

}  // namespace

bool CreateDirectories(const wchar_t* path) {
  if (path == nullptr) return false;
  const std::wstring copy(path);
  for (size_t i = SkipRoot(copy); i < copy.size(); ++i) {
    if (copy[i] != L'\\') continue;
    const std::wstring folder = copy.substr(0, i);
    if (folder.empty() || folder.back() == L'\\') continue;  // "\x" or a doubled backslash.
    // The file functions take a folder of MAX_PATH characters or more in its
    // "\\?\" form.
    const std::wstring reachable = ExtendedLengthPath(folder);
    const DWORD attributes = GetFileAttributesW(reachable.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
      continue;
    }
    if (!CreateDirectoryW(reachable.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return true;
}

bool CreateDirectoriesA(const char* path) {
  if (path == nullptr) return false;
  return CreateDirectories(AnsiToWide(StringA(path)).GetData());
}

}  // namespace base
}  // namespace ppx
