// Starting programs and finding running ones.
#pragma once

#include <windows.h>

#include <vector>

namespace ppx {
namespace base {

// Starts the program named at the start of command_line, with the folder of
// that program as working folder: the text up to the closing double quote
// when the line starts with one (the rest of the line when it has none),
// otherwise the whole line, without its last path component. Any length of
// command line is accepted. A program or working folder of MAX_PATH
// characters or more, which process start refuses, is given in its short
// form; where the volume has none, the start fails (ERROR_INVALID_NAME or
// ERROR_PATH_NOT_FOUND) and the caller logs the path. With info, the caller closes the two handles in
// it; without, they are closed here. Returns CreateProcessW's result; the
// last error tells why it failed.
BOOL EasyCreateProcess(const wchar_t* command_line, PROCESS_INFORMATION* info = nullptr,
                       BOOL inherit_handles = FALSE);

// The ids of all processes whose executable file name equals exe_name,
// compared without case; empty when no snapshot can be taken.
std::vector<DWORD> GetProcessIdsByName(const wchar_t* exe_name);

// Whether the process `parent` can be the parent of the process `child`:
// it was created no later than the child. The parent id that the system
// keeps for a process stays after the parent has ended, and the id may then
// be handed on to a program started since, which is no parent of it. Both
// handles need PROCESS_QUERY_LIMITED_INFORMATION. True when a creation time
// cannot be read: the caller then goes by the id alone.
bool CanBeParentOf(HANDLE parent, HANDLE child);

}  // namespace base
}  // namespace ppx
