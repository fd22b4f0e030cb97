// Helpers of the tests that start programs and read what they leave behind
// (logs, mini-dumps, records): the test program's folder, UTF-8 text for
// messages and matchers, a file's lines, a folder's files, a bounded poll and
// a process frozen in place.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace ppx_test {

// UTF-8 of text.
std::string Narrow(const std::wstring& text);
// The folder of the running test program, with a trailing backslash.
std::wstring TestFolder();
// text split at line feeds (a carriage return stays with its line).
std::vector<std::string> Lines(const std::string& text);
// The names of the files (not folders) directly in folder, which ends in a
// backslash.
std::vector<std::wstring> ListFiles(const std::wstring& folder);
// Suspends every thread of process pid: it keeps its handles and pipes but
// runs nothing. False when no thread could be suspended.
bool FreezeProcess(DWORD pid);

// Hands the id of the ended process `ended` on to a program that start
// starts (suspended, so that it runs nothing yet): programs are started until
// one gets that id, the others ended at once. Takes over the handle `ended`;
// its id is free once that last handle is closed. Threads of this program
// are started and ended in between to move ids along: Wine hands freed ids
// out again oldest first, so the wanted id comes right after the id freed
// just before it. Returns the program that got the id (the caller owns its
// handles, resumes or ends it); hProcess is null when the id did not come
// round within timeout_ms or a start failed.
PROCESS_INFORMATION HandOnProcessId(HANDLE ended, const std::function<bool(PROCESS_INFORMATION*)>& start,
                                    DWORD timeout_ms);

// Polls done every 50 ms until it holds; false after timeout_ms.
template <typename Predicate>
bool WaitUntil(Predicate done, DWORD timeout_ms) {
  const DWORD start = ::GetTickCount();
  while (!done()) {
    if (::GetTickCount() - start >= timeout_ms) return false;
    ::Sleep(50);
  }
  return true;
}

}  // namespace ppx_test
