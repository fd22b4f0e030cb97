#include "Common/Utils/MiniDump.h"

#include <windows.h>

#include <dbghelp.h>
#include <io.h>
#include <tlhelp32.h>

#include <ctime>

#include "Common/Utils/Logger.h"
#include "Common/Utils/MiniDumpWriter.h"
#include "base/encoding.h"
#include "base/long_path.h"
#include "base/module_export.h"
#include "base/process.h"
#include "base/scoped_handle.h"

namespace {

const wchar_t kReporterPath[] = L"bin\\crashreport\\Mervane.exe";
const wchar_t kDumpFolder[] = L"bin\\crashreport\\dumps\\";
const wchar_t kConfigFile[] = L"bin\\config\\config.ini";
const wchar_t* const kSparedChildren[] = {L"Brevisk.exe"};
// Room for a path of any length Windows handles: the program folder is
// whatever the user installed into.
const size_t kPathRoom = 32768;
// The longest file name a volume takes; a longer dump name gets the short
// form.
const size_t kLongestFileName = 255;
// A second crashing thread waits this long for the first to end the process.
const DWORD kOtherCrashWaitMs = 60000;
// The dump is written by the program started again as a dump writer, waited
// for this long and then ended: a dump that cannot finish must not keep the
// reporter from starting. A writer takes 1.6 to 3.7 s on a quiet machine and
// several times that on a loaded one; one ended early leaves the dump to the
// in-process write, which the crashed process's own locks mostly stall.
const DWORD kWriterWaitMs = 10000;
// Only when the writer cannot be started: the dump is written by a thread of
// this process, waited for this long (its threads may hold the locks that
// the write needs).
const DWORD kDumpWaitMs = 20000;

typedef BOOL(WINAPI* MiniDumpWriteDumpFn)(HANDLE process, DWORD process_id, HANDLE file, MINIDUMP_TYPE type,
                                          PMINIDUMP_EXCEPTION_INFORMATION exception,
                                          PMINIDUMP_USER_STREAM_INFORMATION user_streams,
                                          PMINIDUMP_CALLBACK_INFORMATION callback);

// Plain data only: the filter may run after the globals' destructors.
struct CrashState {
  EXCEPTION_POINTERS* pointers;
  wchar_t dump_path[kPathRoom];
  wchar_t program_folder[kPathRoom];
  wchar_t program_file[kPathRoom];
  const wchar_t* reporter_path;
  CMiniDump::Callback* callback;  // Owned; null before Install and after Uninstall.
  CRITICAL_SECTION* dump_lock;    // Owned; same lifetime as callback.
  CMiniDump::VersionSource version_source;
  CMiniDump::ChannelSource channel_source;
  volatile LONG handling_thread;  // Id of the thread that owns the crash, 0 before.
  volatile LONG reporter_tried;   // 1 once the reporter's start was attempted.
  volatile LONG no_reporter;      // 1 in a process that must not start the reporter.
  // The writer's command line; here rather than on the crashing thread's
  // stack, which may be the one that overflowed.
  wchar_t writer_command[kPathRoom + 96];
  wchar_t module_path[kPathRoom];
};

CrashState g_state;

// Takes plain text: the filter uses it, where the heap may be what crashed.
// buffer holds kPathRoom characters.
bool Append(wchar_t* buffer, const wchar_t* text) {
  size_t used = wcslen(buffer);
  if (used + wcslen(text) >= kPathRoom) return false;
  wcscpy(buffer + used, text);
  return true;
}

void ReadProgramLocation() {
  // Into a buffer as long as any path: no growing, no heap.
  wchar_t* path = g_state.module_path;
  DWORD length = GetModuleFileNameW(nullptr, path, kPathRoom);
  if (length == 0 || length >= kPathRoom) path[0] = 0;
  wchar_t* slash = wcsrchr(path, L'\\');
  g_state.program_folder[0] = 0;
  g_state.program_file[0] = 0;
  if (slash) {
    wcscpy(g_state.program_file, slash + 1);
    slash[1] = 0;
    wcscpy(g_state.program_folder, path);
  } else {
    wcscpy(g_state.program_file, path);
  }
}

// What the dump thread writes. Static: a dump thread that outlives its wait
// still reads it until the process ends.
struct DumpJob {
  MiniDumpWriteDumpFn write;
  HANDLE file;
  MINIDUMP_EXCEPTION_INFORMATION exception;
};
DumpJob g_dump_job;

DWORD WINAPI WriteDumpThread(LPVOID) {
  g_dump_job.write(GetCurrentProcess(), GetCurrentProcessId(), g_dump_job.file, MiniDumpNormal,
                   &g_dump_job.exception, nullptr, nullptr);
  return 0;
}

// Starts the dump writer on this process and waits for it with a bound.
// False when it cannot be started or does not finish the dump. Builds its command line in the state
// record: the crashed process's heap may be what crashed.
bool WriteDumpOutside(HANDLE file) {
  wchar_t* program = g_state.module_path;
  program[0] = 0;
  DumpWriterJob job;
  job.process_id = GetCurrentProcessId();
  job.file = file;
  job.thread_id = GetCurrentThreadId();
  job.pointers = reinterpret_cast<ULONG_PTR>(g_state.pointers);
  if (!Append(program, g_state.program_folder) || !Append(program, g_state.program_file) ||
      !FormatDumpWriterCommandLine(program, job, g_state.writer_command,
                                   sizeof(g_state.writer_command) / sizeof(g_state.writer_command[0]))) {
    return false;
  }
  // Process start takes the program and its folder only in their short
  // forms once they are MAX_PATH characters or more.
  const std::wstring startable = ppx::base::PathForMaxPathApi(program);
  const std::wstring folder = ppx::base::PathForMaxPathApi(g_state.program_folder);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  // Nothing is inherited: the writer takes what it needs from this process.
  if (!CreateProcessW(startable.c_str(), g_state.writer_command, nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                      nullptr, folder.c_str(), &startup, &info)) {
    return false;
  }
  const ppx::base::ScopedHandle writer(info.hProcess);
  const ppx::base::ScopedHandle writer_thread(info.hThread);
  if (WaitForSingleObject(writer.Get(), kWriterWaitMs) != WAIT_OBJECT_0) {
    TerminateProcess(writer.Get(), 1);
    WaitForSingleObject(writer.Get(), 1000);
    return false;
  }
  DWORD exit_code = 1;
  return GetExitCodeProcess(writer.Get(), &exit_code) && exit_code == 0;
}

// The dump written by a thread of this process, for when no writer can be
// started.
bool WriteDumpInside(MiniDumpWriteDumpFn write_dump, HANDLE file) {
  g_dump_job.write = write_dump;
  g_dump_job.file = file;
  g_dump_job.exception.ThreadId = GetCurrentThreadId();
  g_dump_job.exception.ExceptionPointers = g_state.pointers;
  g_dump_job.exception.ClientPointers = FALSE;
  bool finished = true;
  const ppx::base::ScopedHandle writer(CreateThread(nullptr, 0, &WriteDumpThread, nullptr, 0, nullptr));
  if (writer.IsValid()) {
    finished = WaitForSingleObject(writer.Get(), kDumpWaitMs) == WAIT_OBJECT_0;
  } else {
    WriteDumpThread(nullptr);
  }
  return finished;
}

// Writes the dump; every failing step is skipped.
void WriteDump(HANDLE token) {
  HMODULE dbghelp = LoadDbgHelp(g_state.program_folder);
  if (!dbghelp) return;
  auto write_dump = ppx::base::GetExport<MiniDumpWriteDumpFn>(dbghelp, "MiniDumpWriteDump");
  if (!write_dump) return;
  CMiniDump::PrepareDumpFile();
  if (!g_state.dump_path[0]) return;
  ppx::base::ScopedHandle file(CreateFileW(ppx::base::ExtendedLengthPath(g_state.dump_path).c_str(),
                                           GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return;
  TOKEN_PRIVILEGES previous = {};
  bool changed = EnableDebugPrivilege(token, &previous);
  CRITICAL_SECTION* lock = g_state.dump_lock;
  if (lock) EnterCriticalSection(lock);
  bool finished = WriteDumpOutside(file.Get());
  if (!finished) {
    // What a failed writer left goes: the dump is written anew.
    SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN);
    SetEndOfFile(file.Get());
    finished = WriteDumpInside(write_dump, file.Get());
  }
  if (lock) LeaveCriticalSection(lock);
  if (changed) AdjustTokenPrivileges(token, FALSE, &previous, sizeof(previous), nullptr, nullptr);
  // A writer thread still running keeps its file: left open on purpose.
  if (!finished) file.Release();
}

// The crashing thread's token (its process's when the thread has none), open
// for adjusting privileges; null when neither can be opened.
HANDLE OpenAdjustableToken() {
  HANDLE token = nullptr;
  if (OpenThreadToken(GetCurrentThread(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, TRUE, &token)) return token;
  if (GetLastError() != ERROR_NO_TOKEN ||
      !OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) {
    return nullptr;
  }
  return token;
}

// <program file>._<version>_<channel>_<unix time>; a name longer than a
// volume takes (a long channel) drops the version and channel, and, when
// the program's own name is that long, keeps only the time.
std::wstring DumpFileName(long long now) {
  const std::wstring time_text = std::to_wstring(now);
  const std::wstring version = g_state.version_source ? g_state.version_source() : std::wstring();
  const std::string channel = g_state.channel_source ? g_state.channel_source() : std::string();
  std::wstring name = std::wstring(g_state.program_file) + L"._" + version + L"_" +
                      ppx::base::AnsiToWide(ppx::base::StringA(channel)).ToStdWString() + L"_" + time_text;
  if (name.size() <= kLongestFileName) return name;
  name = std::wstring(g_state.program_file) + L"._" + time_text;
  if (name.size() <= kLongestFileName) return name;
  return time_text;
}

void StartReporter() {
  if (g_state.no_reporter) return;
  // At most once: a second crash inside the handling may come back here.
  if (InterlockedExchange(&g_state.reporter_tried, 1) != 0) return;
  std::wstring command = L"\"" + std::wstring(g_state.program_folder) + g_state.reporter_path +
                         L"\" ..\\..\\" + g_state.program_file;
  PROCESS_INFORMATION info = {};
  if (ppx::base::EasyCreateProcess(command.c_str(), &info, TRUE)) {
    {
      // Started and let go; closed before the last error is logged.
      const ppx::base::ScopedHandle thread(info.hThread);
      const ppx::base::ScopedHandle process(info.hProcess);
    }
    PPX_LOG_SYSERR(ERROR, GetLastError()) << "Start Dumper Process Success ";
  } else {
    // With the path: a folder too long for process start fails here.
    const DWORD error = GetLastError();
    PPX_LOG_SYSERR(ERROR, error)
        << "Start Dumper Process Error "
        << ppx::base::WideToMultiByte(ppx::base::StringW(command), CP_ACP).ToStdString();
  }
}

}  // namespace

void CMiniDump::Install(Callback callback) {
  g_state.reporter_path = kReporterPath;
  delete g_state.callback;
  g_state.callback = callback ? new Callback(std::move(callback)) : nullptr;
  SetUnhandledExceptionFilter(&CMiniDump::UnhandledExceptionFilter);
  if (!g_state.dump_lock) {
    g_state.dump_lock = new CRITICAL_SECTION;
    InitializeCriticalSection(g_state.dump_lock);
  }
}

void CMiniDump::Uninstall() {
  CRITICAL_SECTION* lock = g_state.dump_lock;
  Callback* callback = g_state.callback;
  g_state.dump_lock = nullptr;
  g_state.callback = nullptr;
  if (lock) {
    DeleteCriticalSection(lock);
    delete lock;
  }
  delete callback;
}

void CMiniDump::SetStartsReporter(bool starts) { InterlockedExchange(&g_state.no_reporter, starts ? 0 : 1); }

void CMiniDump::SetNameSources(VersionSource version, ChannelSource channel) {
  g_state.version_source = version;
  g_state.channel_source = channel;
}

LONG WINAPI CMiniDump::UnhandledExceptionFilter(EXCEPTION_POINTERS* pointers) {
  // A dump writer that crashes ends at once: the crashed process it was
  // writing goes on without its dump, and starts the only reporter.
  if (IsDumpWriterCommandLine(GetCommandLineW())) TerminateProcess(GetCurrentProcess(), 2);
  LONG self = static_cast<LONG>(GetCurrentThreadId());
  LONG owner = InterlockedCompareExchange(&g_state.handling_thread, self, 0);
  if (owner == self) {
    // A crash inside the handling itself: the dump is lost, but the user
    // still gets the reporter (and its restart) unless starting it was what
    // crashed. Then end at once.
    if (!g_state.reporter_path) g_state.reporter_path = kReporterPath;
    if (g_state.program_file[0]) StartReporter();
    TerminateProcess(GetCurrentProcess(), 0);
  }
  if (owner != 0) {
    // Another thread owns this crash and will end the process.
    Sleep(kOtherCrashWaitMs);
    TerminateProcess(GetCurrentProcess(), 0);
    return EXCEPTION_EXECUTE_HANDLER;
  }
  g_state.pointers = pointers;
  if (!g_state.reporter_path) g_state.reporter_path = kReporterPath;

  {
    const ppx::base::ScopedHandle token(OpenAdjustableToken());
    if (!token.IsValid()) return EXCEPTION_CONTINUE_SEARCH;
    ReadProgramLocation();
    g_state.dump_path[0] = 0;
    WriteDump(token.Get());
  }

  if (g_state.callback) (*g_state.callback)(std::wstring(g_state.dump_path));
  TerminateChildProcesses();
  StartReporter();
  TerminateProcess(GetCurrentProcess(), 0);
  return EXCEPTION_EXECUTE_HANDLER;
}

void CMiniDump::PrepareDumpFile() {
  long long now = static_cast<long long>(time(nullptr));
  const std::wstring folder = std::wstring(g_state.program_folder) + kDumpFolder;
  // The file functions take a folder of any length in its "\\?\" form.
  const std::wstring reachable_folder = ppx::base::ExtendedLengthPath(folder);
  if (GetFileAttributesW(reachable_folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
    CreateDirectoryW(reachable_folder.c_str(), nullptr);
  }

  const std::wstring name = DumpFileName(now);
  const std::wstring path = folder + name;
  if (path.size() >= kPathRoom) return;
  wcscpy(g_state.dump_path, path.c_str());

  // The INI functions take no path of MAX_PATH characters or more.
  const std::wstring config =
      ppx::base::PathForMaxPathApi(std::wstring(g_state.program_folder) + kConfigFile);
  WritePrivateProfileStringW(L"app", L"dumpfile", name.c_str(), config.c_str());
}

bool EnableDebugPrivilege(HANDLE token, TOKEN_PRIVILEGES* previous) {
  TOKEN_PRIVILEGES privileges = {};
  privileges.PrivilegeCount = 1;
  if (!LookupPrivilegeValueW(nullptr, L"SeDebugPrivilege", &privileges.Privileges[0].Luid)) return false;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  DWORD previous_size = sizeof(*previous);
  if (!AdjustTokenPrivileges(token, FALSE, &privileges, sizeof(privileges), previous, &previous_size)) {
    return false;
  }
  return GetLastError() != ERROR_NOT_ALL_ASSIGNED;
}

bool ShouldTerminateChild(const std::wstring& exe_name) {
  for (const wchar_t* spared : kSparedChildren) {
    if (exe_name.find(spared) != std::wstring::npos) return false;
  }
  return true;
}

std::vector<DWORD> ChildProcessList() {
  std::vector<DWORD> children;
  const ppx::base::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid()) return children;
  DWORD self = GetCurrentProcessId();
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ParentProcessID == self && entry.th32ProcessID != self &&
        ShouldTerminateChild(entry.szExeFile)) {
      children.push_back(entry.th32ProcessID);
    }
  }
  return children;
}

void TerminateChildProcesses() {
  for (DWORD id : ChildProcessList()) {
    const ppx::base::ScopedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, id));
    if (!process.IsValid()) continue;
    TerminateProcess(process.Get(), 0);
  }
}
