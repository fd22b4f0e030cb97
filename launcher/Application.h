// The launcher's process entry: start-up, message loop and shutdown for the
// browser process, and the short path of the browser engine's
// sub-processes, which the engine starts from the same executable with a
// "type=" switch.
#pragma once

#include <windows.h>

#include <string>

// The whole life of the process; always 0 (also on every early exit).
int RunApplication(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show);

// True when the command line (without the program name) holds
// "type=renderer" or "type=utility" anywhere (case-sensitive).
bool IsEngineSubProcess(const std::wstring& command_line);

// Terminates process with exit code 0 and waits, at most bound_ms, until it
// has ended: a stale launcher still holds the single-instance event until
// then. True when it has ended. process needs PROCESS_TERMINATE and
// SYNCHRONIZE access.
bool TerminateAndAwait(HANDLE process, DWORD bound_ms);

// exe_folder (with its trailing backslash) + "bin\webhelper;" + old_path.
std::wstring BuildWebHelperSearchPath(const std::wstring& exe_folder, const std::wstring& old_path);

// Puts <program folder>bin\webhelper first on PATH and makes it the DLL
// folder, so that the delay-loaded engine library is found there. Runs
// during static construction.
void AddWebHelperToDllPath();

// Deletes the files (not folders, no recursion) of folder whose names begin
// with "GameUpdateSetup_", read-only ones included; failures are ignored.
// folder ends with a backslash.
void DeleteUpdateLeftoversIn(const std::wstring& folder);
// The same for <program folder>bin\.
void DeleteUpdateLeftovers();

// The crash handler's application callback: logs the dump with the version
// and channel.
void LogCrashDump(const std::wstring& dump_path);
