// A program that installs the crash handler, starts two sleeping children
// (Brevisk.exe and Helper.exe from its own folder), writes their ids to
// children.txt, waits for the named event given on its command line and
// then crashes.
//
//   crasher.exe <mode> <event name>
//
// Modes: "crash" (one access violation), "two" (two threads crash at the
// same moment), "uninstalled" (the handler is uninstalled before the crash),
// "callback_crashes" (the crash callback itself crashes), "no_reporter" (a
// helper process: the handler is told not to start the reporter).
// Before the crash it writes threads.txt: "crash <id>" (the thread that
// crashes in the one-crash modes), "waiter <id>" (a thread that waits on an
// event, as the game core's do) and "crash_fn <hex>" (the address of the
// function that faults).
// Started again as the dump writer, it writes the dump, unless the
// environment has CRASH_TREE_WRITER=hang: then it sleeps 120 s (a writer
// stuck in the crashed process's threads), =slow: then it waits 3 s, writes
// the dump and appends "written by the writer" to writer.txt, or =crash: then
// it installs the crash handler and crashes.
// The crash callback writes the dump path it is given to callback.txt
// (appending, UTF-8); the log goes to crash.log. Every start, with or
// without arguments (a restart by the crash reporter has none), appends
// "start cwd=<working folder> cmd=<command line>" to starts.txt.
#include <windows.h>

#include <string>
#include <thread>

#include "Common/Utils/FileLogSink.h"
#include "Common/Utils/Logger.h"
#include "Common/Utils/MiniDump.h"
#include "Common/Utils/MiniDumpWriter.h"
#include "base/encoding.h"
#include "base/scoped_handle.h"
#include "tests/support/process_test_support.h"

namespace {

void AppendUtf8(const std::wstring& file, const std::wstring& text) {
  std::string bytes = ppx::base::WideToUtf8(ppx::base::StringW(text)).ToStdString();
  const ppx::base::ScopedHandle handle(CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.IsValid()) return;
  DWORD written = 0;
  WriteFile(handle.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

DWORD StartChild(const std::wstring& program) {
  std::wstring command = L"\"" + program + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    return 0;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return info.dwProcessId;
}

std::wstring Version() { return L"1.2.3.4"; }
// CRASH_TREE_CHANNEL, when set, stands for config.ini's channel.
std::string Channel() {
  char channel[1024] = {};
  const DWORD length = GetEnvironmentVariableA("CRASH_TREE_CHANNEL", channel, sizeof(channel));
  return length > 0 && length < sizeof(channel) ? std::string(channel, length) : std::string("abc");
}

[[noreturn]] __attribute__((noinline)) void Crash() {
  *static_cast<volatile int*>(nullptr) = 1;
  for (;;) Sleep(1000);
}

// A thread that waits on an event, as a game core's threads do; a named
// function because a thread procedure is stdcall on 32 bits.
DWORD WINAPI WaitOnEvent(LPVOID event) { return WaitForSingleObject(static_cast<HANDLE>(event), 120000); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (IsDumpWriterCommandLine(GetCommandLineW())) {
    wchar_t writer_mode[16] = {};
    GetEnvironmentVariableW(L"CRASH_TREE_WRITER", writer_mode, 16);
    if (std::wstring(writer_mode) == L"hang") Sleep(120000);
    if (std::wstring(writer_mode) == L"slow") {
      // A writer on a loaded machine: it starts late, then writes.
      Sleep(3000);
      const int code = RunDumpWriter(GetCommandLineW());
      AppendUtf8(ppx_test::TestFolder() + L"writer.txt", L"written by the writer\n");
      return code;
    }
    if (std::wstring(writer_mode) == L"crash") {
      // As the launcher's writer, which has the handler from its start.
      CMiniDump::Install(nullptr);
      Crash();
    }
    return RunDumpWriter(GetCommandLineW());
  }
  std::wstring folder = ppx_test::TestFolder();
  wchar_t cwd[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, cwd);
  AppendUtf8(folder + L"starts.txt",
             std::wstring(L"start cwd=") + cwd + L" cmd=" + GetCommandLineW() + L"\n");
  if (argc < 3) return 2;
  std::wstring mode = argv[1];
  ppx::SetLogFilePath(ppx::base::StringW(folder + L"crash.log"));
  ppx::AddLogSink(ppx::FileLogSink::Instance(), ppx::LOG_INFO);

  const bool callback_crashes = mode == L"callback_crashes";
  CMiniDump::Install([folder, callback_crashes](const std::wstring& dump_path) {
    AppendUtf8(folder + L"callback.txt", dump_path + L"\n");
    if (callback_crashes) Crash();
  });
  CMiniDump::SetNameSources(&Version, &Channel);
  if (mode == L"uninstalled") CMiniDump::Uninstall();
  if (mode == L"no_reporter") CMiniDump::SetStartsReporter(false);

  DWORD brevisk = StartChild(folder + L"Brevisk.exe");
  DWORD helper = StartChild(folder + L"Helper.exe");
  std::wstring ids = L"Brevisk " + std::to_wstring(brevisk) + L"\nHelper " + std::to_wstring(helper) + L"\n";
  AppendUtf8(folder + L"children.tmp", ids);
  MoveFileW((folder + L"children.tmp").c_str(), (folder + L"children.txt").c_str());

  HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  DWORD waiter_id = 0;
  HANDLE waiter = CreateThread(nullptr, 0, &WaitOnEvent, never, 0, &waiter_id);
  if (waiter) CloseHandle(waiter);
  wchar_t crash_fn[32] = {};
  _snwprintf(crash_fn, 31, L"%llx", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(&Crash)));
  AppendUtf8(folder + L"threads.tmp", L"crash " + std::to_wstring(GetCurrentThreadId()) + L"\nwaiter " +
                                          std::to_wstring(waiter_id) + L"\ncrash_fn " + crash_fn + L"\n");
  MoveFileW((folder + L"threads.tmp").c_str(), (folder + L"threads.txt").c_str());

  HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, argv[2]);
  if (!go || WaitForSingleObject(go, 30000) != WAIT_OBJECT_0) return 3;

  if (mode == L"two") {
    HANDLE start = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread first([start] {
      WaitForSingleObject(start, INFINITE);
      Crash();
    });
    std::thread second([start] {
      WaitForSingleObject(start, INFINITE);
      Crash();
    });
    SetEvent(start);
    first.join();
    second.join();
    return 4;
  }
  Crash();
}
