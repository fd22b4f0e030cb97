#include "base/module_path.h"

#include <vector>

namespace ppx {
namespace base {

namespace {

// GetModuleFileName cuts a long path silently (it returns the buffer size),
// so the buffer grows until the whole path fits.
template <typename Char, typename Getter>
std::basic_string<Char> ModulePath(Getter getter, HMODULE module) {
  std::vector<Char> buffer(MAX_PATH);
  for (;;) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = getter(module, buffer.data(), size);
    if (length == 0) return std::basic_string<Char>();
    if (length < size) return std::basic_string<Char>(buffer.data(), length);
    if (buffer.size() >= 32768) return std::basic_string<Char>();  // Longer than any Windows path.
    buffer.resize(buffer.size() * 2);
  }
}

template <typename Char>
std::basic_string<Char> FolderWithBackslash(const std::basic_string<Char>& path) {
  const size_t slash = path.find_last_of(static_cast<Char>('\\'));
  if (slash == std::basic_string<Char>::npos) return std::basic_string<Char>();
  return path.substr(0, slash + 1);
}

}  // namespace

std::wstring GetModuleFilePathW(HMODULE module) { return ModulePath<wchar_t>(GetModuleFileNameW, module); }

StringW GetModuleDirW() { return StringW(FolderWithBackslash(GetModuleFilePathW(nullptr))); }

StringA GetModuleDirA() {
  return StringA(FolderWithBackslash(ModulePath<char>(GetModuleFileNameA, nullptr)));
}

}  // namespace base
}  // namespace ppx
