// Reads string values from an INI file (config.ini, ver.ini).
#pragma once

#include <windows.h>

#include "base/string_w.h"

namespace ppx {
namespace base {

class Ini {
 public:
  Ini();
  virtual ~Ini();

  // The file to read; an empty path means "not configured". Longer paths
  // than MAX_PATH - 1 characters are cut.
  void SetPath(const wchar_t* path);
  const wchar_t* GetPath() const { return path_; }

  // Reads section/key with the default "" into *value, whatever its length.
  // True when something was read or the system reported no error (a present
  // but empty value); false for a missing file or key, with *value empty.
  // With an empty path returns false and leaves *value untouched.
  bool ReadString(const wchar_t* section, const wchar_t* key, StringW* value) const;

 private:
  wchar_t path_[MAX_PATH];
};

}  // namespace base
}  // namespace ppx
