#include "base/ini.h"

#include <vector>

namespace ppx {
namespace base {

namespace {
constexpr DWORD kFirstBufferSize = 255;
constexpr DWORD kBufferGrowth = 1024;
}  // namespace

Ini::Ini() : path_{} {}
Ini::~Ini() = default;

void Ini::SetPath(const wchar_t* path) {
  path_[0] = L'\0';
  if (path == nullptr) return;
  size_t i = 0;
  for (; i + 1 < MAX_PATH && path[i] != L'\0'; ++i) path_[i] = path[i];
  path_[i] = L'\0';
}

bool Ini::ReadString(const wchar_t* section, const wchar_t* key, StringW* value) const {
  if (path_[0] == L'\0' || value == nullptr) return false;
  std::vector<wchar_t> buffer;
  DWORD size = kFirstBufferSize;
  DWORD read = 0;
  DWORD error = 0;
  for (;;) {
    buffer.assign(size, L'\0');
    // Cleared first: the call does not reset it on success, and a stale code
    // would turn a present but empty value into a failure.
    SetLastError(ERROR_SUCCESS);
    read = GetPrivateProfileStringW(section, key, L"", buffer.data(), size, path_);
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
