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
// more on a loaded one; one ended early leaves the dump to the in-process
// write, which the crashed process's own locks may stall.
const DWORD kWriterWaitMs = 8000;
// When the writer cannot be started or did not finish: the dump is written
// by a thread of this process, waited for this long (its threads may hold
// the locks that the write needs). Both bounds together keep the reporter's
// dialog within about 15 s of the crash.
const DWORD kDumpWaitMs = 5000;
// A dump is written under its name with this suffix and renamed once
// complete, so that a write cut short never carries a dump's name.
const wchar_t kPartialSuffix[] = L".partial";
// The dumps folder keeps this many dumps, the newest.
const int kKeptDumps = 10;
// At most this many files are removed per crash: the handler must end.
const int kMaxPrunedFiles = 200;

typedef BOOL(WINAPI* MiniDumpWriteDumpFn)(HANDLE process, DWORD process_id, HANDLE file, MINIDUMP_TYPE type,
                                          PMINIDUMP_EXCEPTION_INFORMATION exception,
                                          PMINIDUMP_USER_STREAM_INFORMATION user_streams,
                                          PMINIDUMP_CALLBACK_INFORMATION callback);
typedef BOOL(WINAPI* SymInitializeFn)(HANDLE process, PCWSTR search_path, BOOL invade_process);
typedef BOOL(WINAPI* SymCleanupFn)(HANDLE process);

// Plain data only: the filter may run after the globals' destructors.
struct CrashState {
  EXCEPTION_POINTERS* pointers;
  wchar_t dump_path[kPathRoom];
  wchar_t partial_path[kPathRoom];  // dump_path + kPartialSuffix while the dump is written.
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
  // The dumps folder's pruning: its search pattern, a file's path and the
  // oldest dump's name.
  wchar_t prune_pattern[kPathRoom];
  wchar_t prune_path[kPathRoom];
  wchar_t prune_oldest[MAX_PATH];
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
  SymInitializeFn initialize;  // Null when DbgHelp has none.
  SymCleanupFn cleanup;
  HANDLE file;
  MINIDUMP_EXCEPTION_INFORMATION exception;
  volatile LONG written;  // 1 once the write has returned success.
};
DumpJob g_dump_job;

DWORD WINAPI WriteDumpThread(LPVOID) {
  // As the writer does: the process registered without its modules, so that
  // DbgHelp does not load every module's debug information first.
  const bool registered = g_dump_job.initialize && g_dump_job.initialize(GetCurrentProcess(), nullptr, FALSE);
  if (g_dump_job.write(GetCurrentProcess(), GetCurrentProcessId(), g_dump_job.file, MiniDumpNormal,
                       &g_dump_job.exception, nullptr, nullptr)) {
    InterlockedExchange(&g_dump_job.written, 1);
  }
  if (registered && g_dump_job.cleanup) g_dump_job.cleanup(GetCurrentProcess());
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

// The dump written by a thread of this process, for when the writer cannot
// be started or did not finish. Sets *running when the thread has not ended
// within its bound (it may still write). True when the dump was written.
bool WriteDumpInside(HMODULE dbghelp, MiniDumpWriteDumpFn write_dump, HANDLE file, bool* running) {
  g_dump_job.write = write_dump;
  g_dump_job.initialize = ppx::base::GetExport<SymInitializeFn>(dbghelp, "SymInitializeW");
  g_dump_job.cleanup = ppx::base::GetExport<SymCleanupFn>(dbghelp, "SymCleanup");
  g_dump_job.file = file;
  g_dump_job.exception.ThreadId = GetCurrentThreadId();
  g_dump_job.exception.ExceptionPointers = g_state.pointers;
  g_dump_job.exception.ClientPointers = FALSE;
  InterlockedExchange(&g_dump_job.written, 0);
  *running = false;
  const ppx::base::ScopedHandle writer(CreateThread(nullptr, 0, &WriteDumpThread, nullptr, 0, nullptr));
  if (writer.IsValid()) {
    *running = WaitForSingleObject(writer.Get(), kDumpWaitMs) != WAIT_OBJECT_0;
  } else {
    WriteDumpThread(nullptr);
  }
  return !*running && g_dump_job.written != 0;
}

// Writes the dump under its partial name and gives it the dump's name once
// complete; every failing step is skipped, and a dump that is not complete
// goes.
void WriteDump(HANDLE token) {
  HMODULE dbghelp = LoadDbgHelp(g_state.program_folder);
  if (!dbghelp) return;
  auto write_dump = ppx::base::GetExport<MiniDumpWriteDumpFn>(dbghelp, "MiniDumpWriteDump");
  if (!write_dump) return;
  CMiniDump::PrepareDumpFile();
  if (!g_state.dump_path[0]) return;
  g_state.partial_path[0] = 0;
  if (!Append(g_state.partial_path, g_state.dump_path) || !Append(g_state.partial_path, kPartialSuffix)) {
    return;
  }
  // DELETE: a write that does not finish marks its file for removal.
  ppx::base::ScopedHandle file(CreateFileW(ppx::base::ExtendedLengthPath(g_state.partial_path).c_str(),
                                           GENERIC_WRITE | DELETE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return;
  TOKEN_PRIVILEGES previous = {};
  bool changed = EnableDebugPrivilege(token, &previous);
  CRITICAL_SECTION* lock = g_state.dump_lock;
  if (lock) EnterCriticalSection(lock);
  bool written = WriteDumpOutside(file.Get());
  bool running = false;
  if (!written) {
    // What a failed writer left goes: the dump is written anew.
    SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN);
    SetEndOfFile(file.Get());
    written = WriteDumpInside(dbghelp, write_dump, file.Get(), &running);
  }
  if (lock) LeaveCriticalSection(lock);
  if (changed) AdjustTokenPrivileges(token, FALSE, &previous, sizeof(previous), nullptr, nullptr);
  if (!written) {
    // Removed when its last handle closes, at the latest when this process
    // ends: a dump thread still running keeps its file open, on purpose.
    FILE_DISPOSITION_INFO remove = {};
    remove.DeleteFile = TRUE;
    SetFileInformationByHandle(file.Get(), FileDispositionInfo, &remove, sizeof(remove));
    if (running) file.Release();
    return;
  }
  file.Close();
  if (!MoveFileExW(ppx::base::ExtendedLengthPath(g_state.partial_path).c_str(),
                   ppx::base::ExtendedLengthPath(g_state.dump_path).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(ppx::base::ExtendedLengthPath(g_state.partial_path).c_str());
  }
}

bool IsPartialDumpName(const wchar_t* name) {
  const size_t length = wcslen(name);
  const size_t suffix = wcslen(kPartialSuffix);
  return length >= suffix && _wcsicmp(name + length - suffix, kPartialSuffix) == 0;
}

// Keeps the newest kKeptDumps dumps of the dumps folder and removes older
// ones, and the partial files that no write holds open any more (left by a
// process that ended while writing). Uses the state's buffers only: one
// pass over the folder per removal.
void PruneDumpFolder() {
  g_state.prune_pattern[0] = 0;
  if (!Append(g_state.prune_pattern, g_state.program_folder) || !Append(g_state.prune_pattern, kDumpFolder) ||
      !Append(g_state.prune_pattern, L"*")) {
    return;
  }
  const size_t folder_length = wcslen(g_state.prune_pattern) - 1;
  int removed = 0;
  bool partials_done = false;
  while (removed < kMaxPrunedFiles) {
    WIN32_FIND_DATAW found = {};
    HANDLE search = FindFirstFileW(g_state.prune_pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return;
    int dumps = 0;
    FILETIME oldest = {};
    g_state.prune_oldest[0] = 0;
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      if (IsPartialDumpName(found.cFileName)) {
        if (partials_done) continue;
        // Fails for a file that a running write holds: that one stays.
        wcsncpy(g_state.prune_path, g_state.prune_pattern, folder_length);
        g_state.prune_path[folder_length] = 0;
        if (Append(g_state.prune_path, found.cFileName) && DeleteFileW(g_state.prune_path)) ++removed;
        continue;
      }
      ++dumps;
      if (!g_state.prune_oldest[0] || CompareFileTime(&found.ftLastWriteTime, &oldest) < 0) {
        oldest = found.ftLastWriteTime;
        wcscpy(g_state.prune_oldest, found.cFileName);
      }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    partials_done = true;
    if (dumps <= kKeptDumps) return;
    wcsncpy(g_state.prune_path, g_state.prune_pattern, folder_length);
    g_state.prune_path[folder_length] = 0;
    if (!Append(g_state.prune_path, g_state.prune_oldest) || !DeleteFileW(g_state.prune_path)) return;
    ++removed;
  }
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
  PruneDumpFolder();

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

namespace {

// The process with that id, open with access, when it can be a child of this
// process; null when it cannot be opened or was created before this process.
HANDLE OpenChild(DWORD id, DWORD access) {
  ppx::base::ScopedHandle process(OpenProcess(access | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (!process.IsValid() || !ppx::base::CanBeParentOf(GetCurrentProcess(), process.Get())) return nullptr;
  return process.Release();
}

}  // namespace

std::vector<DWORD> ChildProcessList() {
  std::vector<DWORD> children;
  const ppx::base::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.IsValid()) return children;
  DWORD self = GetCurrentProcessId();
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more;
       more = Process32NextW(snapshot.Get(), &entry)) {
    if (entry.th32ParentProcessID != self || entry.th32ProcessID == self ||
        !ShouldTerminateChild(entry.szExeFile)) {
      continue;
    }
    const ppx::base::ScopedHandle child(OpenChild(entry.th32ProcessID, 0));
    if (child.IsValid()) children.push_back(entry.th32ProcessID);
  }
  return children;
}

void TerminateChildProcesses() {
  for (DWORD id : ChildProcessList()) {
    // Asked again on the open handle, which keeps the id from being handed on.
    const ppx::base::ScopedHandle process(OpenChild(id, PROCESS_TERMINATE));
    if (process.IsValid()) TerminateProcess(process.Get(), 0);
  }
}
