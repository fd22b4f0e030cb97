#include "crashreport/LaunchGuard.h"

#include <tlhelp32.h>
#include <winternl.h>

#include <cwchar>

#include "base/process.h"
#include "base/scoped_handle.h"

namespace {

using QueryInformationProcessFn = LONG(NTAPI*)(HANDLE process, PROCESSINFOCLASS info_class, PVOID info,
                                               ULONG length, PULONG returned);

// ProcessBasicInformation as ntdll fills it; winternl.h hides the parent's
// id in a reserved field.
struct BasicProcessInformation {
  LONG_PTR exit_status;
  PVOID peb_base;
  ULONG_PTR affinity_mask;
  LONG_PTR base_priority;
  ULONG_PTR unique_process_id;
  ULONG_PTR inherited_from_unique_process_id;
};

QueryInformationProcessFn QueryInformationProcess() {
  static const QueryInformationProcessFn query = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll");
    if (ntdll == nullptr) return QueryInformationProcessFn(nullptr);
    return reinterpret_cast<QueryInformationProcessFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQueryInformationProcess")));
  }();
  return query;
}

// The file name part of a relative path ("..\..\Vellomo.exe" -> "Vellomo.exe").
std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// This process's parent while it still runs, open for waiting on its end:
// null once it has ended, also when its id now belongs to a program started
// after this one, and when it cannot be opened (*denied, when given, then
// says whether that was for want of rights). Held open, the id cannot be handed on while
// the caller looks up its name.
ppx::base::ScopedHandle OpenRunningParent(DWORD parent, bool* denied = nullptr) {
  ppx::base::ScopedHandle process(
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent));
  if (denied != nullptr) *denied = !process.IsValid() && GetLastError() == ERROR_ACCESS_DENIED;
  if (!process.IsValid() || WaitForSingleObject(process.Get(), 0) != WAIT_TIMEOUT ||
      !ppx::base::CanBeParentOf(process.Get(), GetCurrentProcess())) {
    return ppx::base::ScopedHandle();
  }
  return process;
}

// The parent's file name while it runs; empty once it has ended or its id
// belongs to a later program. A parent that this process may not open is
// told by its id alone.
std::wstring RunningParentName(DWORD parent) {
  bool denied = false;
  const ppx::base::ScopedHandle process = OpenRunningParent(parent, &denied);
  return process.IsValid() || denied ? GetProcessExeName(parent) : std::wstring();
}

}  // namespace

DWORD GetParentProcessId(DWORD pid) {
  QueryInformationProcessFn query = QueryInformationProcess();
  if (query == nullptr) return 0;
  const ppx::base::ScopedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid));
  if (!process.IsValid()) return 0;
  BasicProcessInformation info = {};
  ULONG returned = 0;
  const LONG status = query(process.Get(), ProcessBasicInformation, &info, sizeof(info), &returned);
  if (status < 0) return 0;
  return static_cast<DWORD>(info.inherited_from_unique_process_id);
}

std::wstring GetProcessExeName(DWORD pid) {
  std::wstring name;
  const ppx::base::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid()) return name;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ProcessID == pid) {
      name = entry.szExeFile;
      break;
    }
  }
  return name;
}

bool LaunchGuardAdmits(const std::wstring& parent_exe_name, const std::wstring& restart_target) {
  if (parent_exe_name.empty()) return true;
  if (_wcsicmp(parent_exe_name.c_str(), L"devenv.exe") == 0) return true;
  const std::wstring target_name = FileNameOf(restart_target);
  return !target_name.empty() && _wcsicmp(parent_exe_name.c_str(), target_name.c_str()) == 0;
}

HANDLE OpenEndingParent(const std::wstring& restart_target) {
  const DWORD parent = GetParentProcessId(GetCurrentProcessId());
  if (parent == 0) return nullptr;
  ppx::base::ScopedHandle process = OpenRunningParent(parent);
  if (!process.IsValid()) return nullptr;
  const std::wstring name = GetProcessExeName(parent);
  const std::wstring target_name = FileNameOf(restart_target);
  if (name.empty() || target_name.empty() || _wcsicmp(name.c_str(), target_name.c_str()) != 0) return nullptr;
  return process.Release();
}

bool IsLaunchAllowed(const std::wstring& restart_target) {
  const DWORD parent = GetParentProcessId(GetCurrentProcessId());
  if (parent != 0 && LaunchGuardAdmits(RunningParentName(parent), restart_target)) return true;
  OutputDebugStringA("Crash Dump Not Allowed Start Indirectly!");
  return false;
}
