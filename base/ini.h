// Reads string values from an INI file (config.ini, ver.ini).
#pragma once

#include <windows.h>

#include <string>

#include "base/string_w.h"

namespace ppx {
namespace base {

class Ini {
 public:
  Ini();
  virtual ~Ini();

  // The file to read, of any length; an empty path means "not configured".
  void SetPath(const wchar_t* path);
  const wchar_t* GetPath() const { return path_.c_str(); }

  // Reads section/key with the default "" into *value, whatever its length.
  // True when something was read or the system reported no error (a present
  // but empty value); false for a missing file or key, with *value empty.
  // With an empty path returns false and leaves *value untouched. A path of
  // MAX_PATH characters or more is read through its short form; where the
  // volume has none, the read fails as for a missing file.
  bool ReadString(const wchar_t* section, const wchar_t* key, StringW* value) const;

 private:
  std::wstring path_;
};

}  // namespace base
}  // namespace ppx
