// The process-wide crash handler. Installed while the program's globals are
// constructed, it catches an exception that reaches the top of any thread
// unhandled, writes a mini-dump into the folder
// <program folder>bin\crashreport\dumps (under a partial name that becomes
// the dump's once the dump is complete; the folder keeps the newest ten
// dumps), records the dump's name as config.ini [app] "dumpfile", tells the
// application, ends the program's child processes (except the cloud-save
// program), starts the crash reporter bin\crashreport\Mervane.exe and ends
// the process with exit code 0.
//
// When several threads crash at once, the first one handles the crash and
// the others wait for the process to end.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

class CMiniDump {
 public:
  // Told the dump path (empty when no dump file was built), on the crashing
  // thread, before the reporter starts.
  using Callback = std::function<void(const std::wstring& dump_path)>;
  // The current version and the channel (ANSI code page) that name the dump
  // file. The launcher's settings register theirs at start-up; until then
  // both read as empty.
  using VersionSource = std::wstring (*)();
  using ChannelSource = std::string (*)();

  // Installs the filter for the whole process and keeps the callback.
  static void Install(Callback callback);
  // Releases the callback and the dump lock. The filter stays registered; a
  // later crash is still handled, without callback.
  static void Uninstall();
  static void SetNameSources(VersionSource version, ChannelSource channel);
  // Whether a crash starts the reporter (the default). A helper process of
  // the program (an engine sub-process) writes its dump and ends without
  // it: the program's main process still runs, and the reporter's restart
  // would end that one. The launcher's exit sequence turns it off too: once
  // the user has asked to exit, a crash must not bring the launcher back.
  static void SetStartsReporter(bool starts);

  // The top-level filter. It does not return once it has claimed the crash:
  // the process ends. Returns EXCEPTION_CONTINUE_SEARCH only when no token
  // can be opened, leaving the crash to the system.
  static LONG WINAPI UnhandledExceptionFilter(EXCEPTION_POINTERS* pointers);

  // Builds the dump path <program folder>bin\crashreport\dumps\<exe file
  // name>._<version>_<channel>_<unix time>, at whatever length the program
  // folder gives it; a name longer than a volume takes (255 characters) is
  // shortened to <exe file name>._<unix time>. Creates the dumps folder
  // when missing (its parent must exist) and writes the name to
  // bin\config\config.ini [app] "dumpfile". Uses the program folder and file
  // name that the filter has just read.
  static void PrepareDumpFile();
};

// Enables SeDebugPrivilege in token, keeping the previous state in
// *previous. False when the lookup or the adjustment fails or the privilege
// was not assigned.
bool EnableDebugPrivilege(HANDLE token, TOKEN_PRIVILEGES* previous);

// False when exe_name contains the name of a spared child ("Brevisk.exe";
// case-sensitive substring), true otherwise.
bool ShouldTerminateChild(const std::wstring& exe_name);

// The ids of the current process's direct children that ShouldTerminateChild
// lets go. A process listed under this process's id but created before it is
// left out: its parent ended and the id was handed on to this process.
std::vector<DWORD> ChildProcessList();

// Terminates every process of ChildProcessList with exit code 0.
void TerminateChildProcesses();
