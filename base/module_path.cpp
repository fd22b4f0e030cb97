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

// The executable's path never changes while it runs, and GetModuleFileName
// takes the loader lock: read once, a later call does not wait behind a
// library that another thread is loading.
const std::wstring& ExecutablePathW() {
  static const std::wstring path = ModulePath<wchar_t>(GetModuleFileNameW, nullptr);
  return path;
}

}  // namespace

std::wstring GetModuleFilePathW(HMODULE module) {
  return module == nullptr ? ExecutablePathW() : ModulePath<wchar_t>(GetModuleFileNameW, module);
}

StringW GetModuleDirW() { return StringW(FolderWithBackslash(ExecutablePathW())); }

StringA GetModuleDirA() {
  // Converted as the ANSI file functions would convert it.
  const std::wstring folder = FolderWithBackslash(ExecutablePathW());
  const UINT code_page = AreFileApisANSI() ? CP_ACP : CP_OEMCP;
  const int wide_length = static_cast<int>(folder.size());
  const int size =
      WideCharToMultiByte(code_page, 0, folder.data(), wide_length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return StringA();
  std::string bytes(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(code_page, 0, folder.data(), wide_length, &bytes[0], size, nullptr, nullptr);
  return StringA(bytes);
}

}  // namespace base
}  // namespace ppx
