#include "base/registry_key.h"

#include <new>
#include <vector>

namespace ppx {
namespace base {

RegistryKey::RegistryKey(const wchar_t* sub_key)
    : root_(HKEY_LOCAL_MACHINE), key_(nullptr), sub_key_(sub_key) {}

RegistryKey::~RegistryKey() { Close(); }

LONG RegistryKey::Open(REGSAM access) {
  Close();
  HKEY key = nullptr;
  const LONG result = RegOpenKeyExW(root_, sub_key_.GetData(), 0, access | KEY_WOW64_32KEY, &key);
  if (result == ERROR_SUCCESS) key_ = key;
  return result;
}

void RegistryKey::Close() {
  if (key_ != nullptr) RegCloseKey(key_);
  key_ = nullptr;
}

HRESULT RegistryKey::ReadString(const wchar_t* value_name, StringW* out) const {
  if (key_ == nullptr || out == nullptr) return E_FAIL;
  DWORD size = 0;
  if (RegQueryValueExW(key_, value_name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS || size == 0) {
    return E_FAIL;
  }
  // Room for the data plus a terminator, zeroed: the stored data need not end
  // with one.
  const size_t chars = size / sizeof(wchar_t) + 2;
  std::vector<wchar_t> buffer;
  try {
    buffer.assign(chars, L'\0');
  } catch (const std::bad_alloc&) {
    return E_FAIL;
  }
  DWORD type = REG_NONE;
  DWORD read = size;
  const LONG result =
      RegQueryValueExW(key_, value_name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &read);
  // The last element always stays zero, so the text ends inside the buffer.
  buffer.back() = L'\0';
  out->Assign(buffer.data());
  if (result != ERROR_SUCCESS) return result;
  if (type != REG_SZ) return ERROR_INVALID_DATATYPE;
  return 0;
}

}  // namespace base
}  // namespace ppx
