#include "Common/Utils/MiniDumpWriter.h"

#include <dbghelp.h>

#include <cwchar>

#include <string>

#include "base/long_path.h"
#include "base/module_export.h"
#include "base/module_path.h"
#include "base/scoped_handle.h"

namespace {

const wchar_t kSwitch[] = L"--vellomo-dump-writer=";
const UINT kWriterCrashExitCode = 2;

typedef BOOL(WINAPI* MiniDumpWriteDumpFn)(HANDLE process, DWORD process_id, HANDLE file, MINIDUMP_TYPE type,
                                          PMINIDUMP_EXCEPTION_INFORMATION exception,
                                          PMINIDUMP_USER_STREAM_INFORMATION user_streams,
                                          PMINIDUMP_CALLBACK_INFORMATION callback);
typedef BOOL(WINAPI* SymInitializeFn)(HANDLE process, PCWSTR search_path, BOOL invade_process);
typedef BOOL(WINAPI* SymCleanupFn)(HANDLE process);

// Appends text at *at, keeping one element for the terminator.
bool Put(wchar_t*& at, wchar_t* end, const wchar_t* text) {
  for (; *text; ++text) {
    if (at + 1 >= end) return false;
    *at++ = *text;
  }
  *at = 0;
  return true;
}

bool PutHex(wchar_t*& at, wchar_t* end, unsigned long long value) {
  wchar_t digits[17];
  int count = 0;
  do {
    digits[count++] = L"0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  wchar_t reversed[17];
  for (int i = 0; i < count; ++i) reversed[i] = digits[count - 1 - i];
  reversed[count] = 0;
  return Put(at, end, reversed);
}

// Reads one hexadecimal value up to the separator (or the end of the text
// for separator 0); advances *text past the separator.
bool ReadHex(const wchar_t** text, wchar_t separator, unsigned long long* value) {
  const wchar_t* at = *text;
  unsigned long long result = 0;
  int digits = 0;
  for (; *at && *at != separator && *at != L' '; ++at, ++digits) {
    unsigned digit;
    if (*at >= L'0' && *at <= L'9') {
      digit = *at - L'0';
    } else if (*at >= L'a' && *at <= L'f') {
      digit = *at - L'a' + 10;
    } else if (*at >= L'A' && *at <= L'F') {
      digit = *at - L'A' + 10;
    } else {
      return false;
    }
    if (digits >= 16) return false;
    result = (result << 4) | digit;
  }
  if (digits == 0) return false;
  if (separator != 0) {
    if (*at != separator) return false;
    ++at;
  }
  *text = at;
  *value = result;
  return true;
}

LONG WINAPI WriterCrashed(EXCEPTION_POINTERS*) {
  // The crashed process's handler goes on without this dump; this process
  // must not start a reporter of its own.
  TerminateProcess(GetCurrentProcess(), kWriterCrashExitCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

bool FormatDumpWriterCommandLine(const wchar_t* program, const DumpWriterJob& job, wchar_t* buffer,
                                 size_t buffer_size) {
  if (buffer_size == 0) return false;
  wchar_t* at = buffer;
  wchar_t* end = buffer + buffer_size;
  *at = 0;
  return Put(at, end, L"\"") && Put(at, end, program) && Put(at, end, L"\" ") && Put(at, end, kSwitch) &&
         PutHex(at, end, job.process_id) && Put(at, end, L",") &&
         PutHex(at, end, reinterpret_cast<ULONG_PTR>(job.file)) && Put(at, end, L",") &&
         PutHex(at, end, job.thread_id) && Put(at, end, L",") && PutHex(at, end, job.pointers);
}

// The switch where it begins an argument; null when there is none.
static const wchar_t* FindSwitch(const wchar_t* command_line) {
  if (command_line == nullptr) return nullptr;
  for (const wchar_t* at = wcsstr(command_line, kSwitch); at != nullptr; at = wcsstr(at + 1, kSwitch)) {
    if (at == command_line || at[-1] == L' ' || at[-1] == L'\t') return at;
  }
  return nullptr;
}

bool IsDumpWriterCommandLine(const wchar_t* command_line) { return FindSwitch(command_line) != nullptr; }

bool ParseDumpWriterCommandLine(const wchar_t* command_line, DumpWriterJob* job) {
  const wchar_t* at = FindSwitch(command_line);
  if (at == nullptr) return false;
  at += wcslen(kSwitch);
  unsigned long long process_id = 0, file = 0, thread_id = 0, pointers = 0;
  if (!ReadHex(&at, L',', &process_id) || !ReadHex(&at, L',', &file) || !ReadHex(&at, L',', &thread_id) ||
      !ReadHex(&at, 0, &pointers)) {
    return false;
  }
  if (*at != 0 && *at != L' ') return false;
  if (process_id > 0xFFFFFFFFull || thread_id > 0xFFFFFFFFull || pointers > static_cast<ULONG_PTR>(-1) ||
      file > static_cast<ULONG_PTR>(-1)) {
    return false;
  }
  job->process_id = static_cast<DWORD>(process_id);
  job->file = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(file));
  job->thread_id = static_cast<DWORD>(thread_id);
  job->pointers = static_cast<ULONG_PTR>(pointers);
  return true;
}

HMODULE LoadDbgHelp(const wchar_t* program_folder) {
  // The loader takes a path of MAX_PATH characters or more only in its
  // short form.
  const std::wstring path = ppx::base::PathForMaxPathApi(std::wstring(program_folder) + L"DBGHELP.DLL");
  HMODULE dbghelp = LoadLibraryW(path.c_str());
  if (!dbghelp) dbghelp = LoadLibraryW(L"DBGHELP.DLL");
  return dbghelp;
}

// Writes the dump of process into file, both this process's handles.
static int WriteDumpOf(HANDLE process, DWORD process_id, HANDLE file, const DumpWriterJob& job) {
  HMODULE dbghelp = LoadDbgHelp(ppx::base::GetModuleDirW().GetData());
  if (!dbghelp) return 1;
  auto write_dump = ppx::base::GetExport<MiniDumpWriteDumpFn>(dbghelp, "MiniDumpWriteDump");
  if (!write_dump) return 1;

  // The dump needs no symbols. Registering the process without its modules
  // keeps DbgHelp from loading every module's debug information, which for
  // the launcher takes seconds.
  auto initialize = ppx::base::GetExport<SymInitializeFn>(dbghelp, "SymInitializeW");
  auto cleanup = ppx::base::GetExport<SymCleanupFn>(dbghelp, "SymCleanup");
  const bool registered = initialize && initialize(process, nullptr, FALSE);

  MINIDUMP_EXCEPTION_INFORMATION exception = {};
  exception.ThreadId = job.thread_id;
  exception.ExceptionPointers = reinterpret_cast<PEXCEPTION_POINTERS>(job.pointers);
  exception.ClientPointers = TRUE;
  const BOOL written = write_dump(process, process_id, file, MiniDumpNormal, &exception, nullptr, nullptr);
  if (registered && cleanup) cleanup(process);
  FlushFileBuffers(file);
  return written ? 0 : 1;
}

int RunDumpWriter(const wchar_t* command_line) {
  SetUnhandledExceptionFilter(&WriterCrashed);
  DumpWriterJob job;
  if (!ParseDumpWriterCommandLine(command_line, &job) || job.pointers == 0 || job.process_id == 0 ||
      job.thread_id == 0) {
    return 1;
  }
  const ppx::base::ScopedHandle process(
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE, FALSE, job.process_id));
  if (!process.IsValid()) return 1;
  HANDLE duplicate = nullptr;
  if (!DuplicateHandle(process.Get(), job.file, GetCurrentProcess(), &duplicate, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return 1;
  }
  const ppx::base::ScopedHandle file(duplicate);
  // Only a file on disk: a handle value that names anything else is refused.
  if (GetFileType(file.Get()) != FILE_TYPE_DISK) return 1;
  return WriteDumpOf(process.Get(), job.process_id, file.Get(), job);
}
