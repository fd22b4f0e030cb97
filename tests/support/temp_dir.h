// A fresh folder under the temporary folder, deleted with everything in it
// when the object goes.
#pragma once

#include <windows.h>

#include <string>

namespace ppx_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder with a trailing backslash.
  const std::wstring& path() const { return path_; }
  std::wstring File(const std::wstring& name) const { return path_ + name; }

 private:
  std::wstring path_;
};

// Creates a folder under parent (which ends with a backslash) whose path,
// trailing backslash included, is exactly length characters long, made of
// nested folders of at most 60 characters; returns it, or an empty string
// when length is too short for parent or a folder cannot be made.
std::wstring MakeFolderOfLength(const std::wstring& parent, size_t length);

// Writes bytes to a file, replacing it. False on failure.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
// The whole file, or an empty string when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);
// Deletes a folder and everything under it.
void DeleteTree(const std::wstring& folder);

}  // namespace ppx_test
