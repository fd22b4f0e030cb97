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

// Writes bytes to a file, replacing it. False on failure.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
// The whole file, or an empty string when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);
// Deletes a folder and everything under it.
void DeleteTree(const std::wstring& folder);

}  // namespace ppx_test
