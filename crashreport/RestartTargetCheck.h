// The restart target comes from the command line of a program that runs
// with administrator rights, so it is taken only in the one shape the crash
// handler gives it: a relative path, from the reporter's folder, to an
// existing program.
#pragma once

#include <string>

// True when target is a relative path made of "..\" steps followed by plain
// names (no ".", no "..", no empty name, no name with leading or trailing
// spaces or a trailing dot), without quotes, switches (" -", "/"), drive or
// stream colons, wildcards or control characters, ending in a ".exe" file
// name (any case) that exists under folder (given with a trailing
// backslash) and is not a directory.
bool IsRestartTargetAcceptable(const std::wstring& folder, const std::wstring& target);

// IsRestartTargetAcceptable for the program's own folder; on refusal sends
// "Crash Dump Restart Target Not Allowed!" to the debugger output.
bool CheckRestartTarget(const std::wstring& target);
