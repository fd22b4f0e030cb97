/*
 * Creates folder chains through the base library and lists a folder's files by name prefix.
 */
#include "Common/Utils/FileUtils.h"

#include <windows.h>

#include "base/create_directories.h"

namespace ppx {

bool CreateDirectoryPath(const wchar_t* path) { return base::CreateDirectories(path); }

std::vector<std::wstring> FindFilesWithPrefix(const std::wstring& folder, const std::wstring& prefix) {
  std::vector<std::wstring> files;
  std::wstring pattern = folder;
  if (!pattern.empty() && pattern.back() != L'\\') pattern += L'\\';
  pattern += L"*.*";
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return files;
  do {
    // In a do-while loop, continue still runs the FindNextFileW condition, so the search moves on.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::wstring name = data.cFileName;
    // A name shorter than prefix compares unequal; an empty prefix matches every file.
    if (name.compare(0, prefix.size(), prefix) == 0) files.push_back(folder + name);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return files;
}

}  // namespace ppx
