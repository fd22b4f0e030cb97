/*
 * Reads the executable's path once and cuts the file name and base name out of it.
 */
#include "Common/Utils/ExePath.h"

#include <windows.h>

#include "base/module_path.h"

namespace ppx {

std::wstring GetExePath() {
  // A local static is initialised exactly once, even when several threads arrive together.
  static const std::wstring path = base::GetModuleFilePathW(nullptr);
  return path;
}

std::wstring GetExeFileName() {
  const std::wstring path = GetExePath();
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring GetExeBaseName() {
  const std::wstring name = GetExeFileName();
  const size_t dot = name.find(L".exe");
  return dot == std::wstring::npos ? name : name.substr(0, dot);
}

}  // namespace ppx
