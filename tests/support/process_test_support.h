// Helpers of the tests that start programs and read what they leave behind
// (logs, mini-dumps, records): the test program's folder, UTF-8 text for
// messages and matchers, a file's lines, a folder's files, a bounded poll and
// a process frozen in place.
#pragma once

#include <windows.h>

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
