#include "base/ini.h"

#include <vector>

#include "base/long_path.h"

namespace ppx {
namespace base {

namespace {
constexpr DWORD kFirstBufferSize = 255;
constexpr DWORD kBufferGrowth = 1024;
}  // namespace

Ini::Ini() = default;
Ini::~Ini() = default;

void Ini::SetPath(const wchar_t* path) { path_ = path != nullptr ? path : L""; }

bool Ini::ReadString(const wchar_t* section, const wchar_t* key, StringW* value) const {
  if (path_.empty() || value == nullptr) return false;
  // The INI functions stop at MAX_PATH characters.
  const std::wstring path = PathForMaxPathApi(path_);
  std::vector<wchar_t> buffer;
  DWORD size = kFirstBufferSize;
  DWORD read = 0;
  DWORD error = 0;
  for (;;) {
    buffer.assign(size, L'\0');
    // Cleared first: the call does not reset it on success, and a stale code
    // would turn a present but empty value into a failure.
    SetLastError(ERROR_SUCCESS);
    read = GetPrivateProfileStringW(section, key, L"", buffer.data(), size, path.c_str());
    error = GetLastError();
    // A full buffer (size - 1 characters) is the system's sign of truncation.
    if (read != size - 1) break;
    size += kBufferGrowth;
  }
  value->Assign(buffer.data());
  return read > 0 || error == ERROR_SUCCESS;
}

}  // namespace base
}  // namespace ppx
