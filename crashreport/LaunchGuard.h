// Who may start the crash reporter. The launcher's crash handler starts it
// with the launcher's path relative to the reporter's folder and then ends
// itself; a developer may start it from the IDE. Any other start (by hand,
// from a shell) is refused.
#pragma once

#include <windows.h>

#include <string>

// The id of the process that created process pid (ntdll's
// ProcessBasicInformation); 0 when the process cannot be opened or the query
// fails.
DWORD GetParentProcessId(DWORD pid);

// The executable file name of the running process with that id (Toolhelp);
// empty when no running process has that id.
std::wstring GetProcessExeName(DWORD pid);

// The guard's decision for a known parent: admitted when the parent has
// ended (empty name), is "devenv.exe" (any case), or is the program that the
// restart target names (the crashed launcher starting its reporter; file
// names compared without case).
bool LaunchGuardAdmits(const std::wstring& parent_exe_name, const std::wstring& restart_target);

// Looks up this process's parent and decides with LaunchGuardAdmits. A
// parent that has ended counts as ended also when its id now belongs to a
// program started after this one. A parent that cannot be told (id 0) is
// refused. On refusal sends "Crash Dump Not Allowed Start Indirectly!" to
// the debugger output.
bool IsLaunchAllowed(const std::wstring& restart_target);

// This process's parent, open for waiting on its end, while it still runs
// and is the program that the restart target names: the crashed launcher,
// which ends itself right after starting this program and may still be
// ending. Null when the parent has ended (its id may belong to a later
// program by now) or is another program (the IDE).
// The caller owns the handle.
HANDLE OpenEndingParent(const std::wstring& restart_target);
