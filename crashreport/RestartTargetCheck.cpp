/*
 * Decides whether the restart target may be used, first by its text alone and then by a look at
 * the disk. The target is scanned for refused characters, split at its backslashes and checked
 * part by part; only a target that passes all this is joined to the folder and looked up.
 */
#include "crashreport/RestartTargetCheck.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "base/long_path.h"
#include "base/module_path.h"

namespace {

// Longer targets are no launcher path.
const size_t kMaxTargetLength = MAX_PATH;

// Empty parts are kept: a leading or doubled backslash yields an empty name, which IsPlainName
// refuses, so rooted and network paths fail there.
std::vector<std::wstring> SplitAtBackslash(const std::wstring& path) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = path.find(L'\\', start);
    parts.push_back(path.substr(start, slash == std::wstring::npos ? std::wstring::npos : slash - start));
    if (slash == std::wstring::npos) return parts;
    start = slash + 1;
  }
}

bool HasRefusedCharacter(const std::wstring& target) {
  for (wchar_t c : target) {
    if (c < 0x20 || c == 0x7F) return true;
    // wcschr would also find the terminating null, but a null character has already been refused
    // by the line above.
    if (wcschr(L"\"/:*?<>|", c) != nullptr) return true;
  }
  return target.find(L" -") != std::wstring::npos;
}

bool IsPlainName(const std::wstring& name) {
  // The empty test must come first, as front() and back() need at least one character.
  if (name.empty() || name == L"." || name == L"..") return false;
  if (name.front() == L' ' || name.front() == L'-') return false;
  return name.back() != L' ' && name.back() != L'.';
}

bool HasExeExtension(const std::wstring& name) {
  // More than four characters are required, so a bare ".exe" is no program name.
  return name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0;
}

}  // namespace

bool IsRestartTargetAcceptable(const std::wstring& folder, const std::wstring& target) {
  if (target.empty() || target.size() > kMaxTargetLength || HasRefusedCharacter(target)) return false;
  const std::vector<std::wstring> parts = SplitAtBackslash(target);
  size_t i = 0;
  while (i < parts.size() && parts[i] == L"..") ++i;
  // Nothing but ".." steps names no file.
  if (i == parts.size()) return false;
  // Leading ".." steps are behind us, so one found here is refused: "..\Bin\App.exe" passes this
  // loop, "..\Bin\..\App.exe" does not.
  for (; i < parts.size(); ++i) {
    if (!IsPlainName(parts[i])) return false;
  }
  if (!HasExeExtension(parts.back())) return false;
  // A long program folder is looked at through the "\\?\" form.
  const DWORD attributes = GetFileAttributesW(ppx::base::ExtendedLengthPath(folder + target).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool CheckRestartTarget(const std::wstring& target) {
  if (IsRestartTargetAcceptable(ppx::base::GetModuleDirW().ToStdWString(), target)) return true;
  OutputDebugStringA("Crash Dump Restart Target Not Allowed!");
  return false;
}
