// Reads string values from a key under HKEY_LOCAL_MACHINE.
//
// Keys are always opened in the registry view of a 32-bit process (the
// WOW6432Node branch on 64-bit Windows), where the installer of the 32-bit
// launcher writes, whatever the bitness of this build.
#pragma once

#include <windows.h>

#include "base/string_w.h"

namespace ppx {
namespace base {

class RegistryKey {
 public:
  explicit RegistryKey(const wchar_t* sub_key);
  ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Closes the key when open, then opens it with the access asked for (the
  // launcher asks for KEY_READ). Returns the system's error code, 0 on
  // success.
  LONG Open(REGSAM access);
  void Close();
  bool IsOpen() const { return key_ != nullptr; }

  // Reads a value into *out. Returns 0 for a REG_SZ value;
  // ERROR_INVALID_DATATYPE (1804) for another type and the system's code for
  // a failed read (in both cases *out still receives the text that was
  // read); E_FAIL, with *out untouched, when the value is missing, empty or
  // the key is not open.
  HRESULT ReadString(const wchar_t* value_name, StringW* out) const;

 private:
  HKEY root_;
  HKEY key_;  // Owned; null while closed.
  StringW sub_key_;
};

}  // namespace base
}  // namespace ppx
