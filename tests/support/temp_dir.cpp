/*
 * Creates and removes the scratch folders of tests, and reads and writes whole files. TempDir
 * names its folder from the process id and a counter shared by the process, and its destructor
 * hands the path to DeleteTree, which empties folders from the inside out. Results of deletions
 * are not checked, so a file that cannot be deleted leaves its folders behind without an error.
 */
#include "tests/support/temp_dir.h"

#include <string>

// Handles are closed by hand here: the engine's tests build this file too,
// and the engine's layer may not use base's owners.

namespace ppx_test {

TempDir::TempDir() {
  wchar_t base[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, base);
  static LONG counter = 0;
  for (;;) {
    const std::wstring candidate = std::wstring(base) + L"vellomo_test_" +
                                   std::to_wstring(GetCurrentProcessId()) + L"_" +
                                   std::to_wstring(InterlockedIncrement(&counter));
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate + L"\\";
      return;
    }
    // A name that is already taken leads to the next number. On another error path_ stays empty,
    // and the destructor then deletes nothing.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

TempDir::~TempDir() {
  if (!path_.empty()) DeleteTree(path_);
}

void DeleteTree(const std::wstring& folder) {
  std::wstring base = folder;
  if (!base.empty() && base.back() != L'\\') base += L'\\';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((base + L"*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      // Following ".." would take the recursion up and out of the folder.
      if (name == L"." || name == L"..") continue;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        DeleteTree(base + name);
      } else {
        // DeleteFileW refuses a read-only file, so that attribute is cleared first.
        SetFileAttributesW((base + name).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW((base + name).c_str());
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  // Works only on an empty folder, hence after the contents are gone and the search handle is
  // closed.
  RemoveDirectoryW(base.c_str());
}

std::wstring MakeFolderOfLength(const std::wstring& parent, size_t length) {
  std::wstring folder = parent;
  // Each level adds its name and a backslash; the last one takes the rest.
  while (folder.size() < length) {
    const size_t rest = length - folder.size();
    // A level needs at least one character and its backslash, so a rest of 1 cannot be filled.
    if (rest < 2) return std::wstring();
    size_t name_length = rest - 1;
    // A level of 60 uses up 61 and must not leave 1. With a rest of 62 it would, so the name gets
    // 40 characters and the last level takes the other 21.
    if (name_length > 60) name_length = rest - 1 - 60 < 2 ? 40 : 60;
    folder += std::wstring(name_length, static_cast<wchar_t>(L'a' + folder.size() % 26));
    // A folder of 248 characters or more is made only through the "\\?\"
    // form on Windows.
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS &&
        !CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return std::wstring();
    }
    folder += L'\\';
  }
  // A parent already longer than length skips the loop and fails here.
  return folder.size() == length ? folder : std::wstring();
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes.size();
}

std::string ReadFileBytes(const std::wstring& path) {
  // Sharing write and delete access lets a test read a file that another program still has open
  // for writing.
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string bytes;
  char chunk[65536];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

}  // namespace ppx_test
