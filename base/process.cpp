#include "base/process.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cwchar>
#include <string>

#include "base/long_path.h"
#include "base/scoped_handle.h"

namespace ppx {
namespace base {

namespace {

// The program part of a command line: the quoted text, or the whole line.
std::wstring ProgramOf(const std::wstring& line) {
  if (line.empty() || line[0] != L'"') return line;
  const size_t close = line.find(L'"', 1);
  return line.substr(1, close == std::wstring::npos ? std::wstring::npos : close - 1);
}

// The path without its last component, as PathRemoveFileSpecW would leave
// it ("C:\a\b.exe" -> "C:\a", "C:\b.exe" -> "C:\"), but for any length.
std::wstring RemoveFileSpec(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'\\');
  if (slash == std::wstring::npos) return std::wstring();
  if (slash == 0) return path.substr(0, 1);
  if (slash == 2 && path[1] == L':') return path.substr(0, 3);
  return path.substr(0, slash);
}

// The line with its program in the form CreateProcessW takes: a program path
// of MAX_PATH characters or more only in its short form.
std::wstring WithStartableProgram(const std::wstring& line, const std::wstring& program) {
  if (FitsMaxPath(program)) return line;
  const std::wstring startable = PathForMaxPathApi(program);
  if (line[0] == L'"') return L"\"" + startable + line.substr(std::min(line.size(), program.size() + 1));
  // Unquoted, the whole line names the program.
  return startable;
}

}  // namespace

BOOL EasyCreateProcess(const wchar_t* command_line, PROCESS_INFORMATION* info, BOOL inherit_handles) {
  if (command_line == nullptr || *command_line == L'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::wstring line(command_line);
  const std::wstring program = ProgramOf(line);
  // Process start takes neither a program nor a working folder of MAX_PATH
  // characters or more; their short forms name the same files.
  const std::wstring folder = PathForMaxPathApi(RemoveFileSpec(program));
  // CreateProcessW may write into the command line: give it a copy sized
  // from the text.
  std::wstring writable = WithStartableProgram(line, program);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION local = {};
  PROCESS_INFORMATION* out = info != nullptr ? info : &local;
  const BOOL started = CreateProcessW(nullptr, &writable[0], nullptr, nullptr, inherit_handles, 0, nullptr,
                                      folder.empty() ? nullptr : folder.c_str(), &startup, out);
  if (started && info == nullptr) {
    // The caller wants no handles: ours go with these owners.
    ScopedHandle thread(local.hThread);
    ScopedHandle process(local.hProcess);
  }
  return started;
}

bool CanBeParentOf(HANDLE parent, HANDLE child) {
  FILETIME parent_created = {}, child_created = {}, unused[3] = {};
  if (!GetProcessTimes(parent, &parent_created, &unused[0], &unused[1], &unused[2]) ||
      !GetProcessTimes(child, &child_created, &unused[0], &unused[1], &unused[2])) {
    return true;
  }
  return CompareFileTime(&parent_created, &child_created) <= 0;
}

std::vector<DWORD> GetProcessIdsByName(const wchar_t* exe_name) {
  std::vector<DWORD> ids;
  if (exe_name == nullptr) return ids;
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid()) return ids;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (_wcsicmp(entry.szExeFile, exe_name) == 0) ids.push_back(entry.th32ProcessID);
  }
  return ids;
}

}  // namespace base
}  // namespace ppx
