/*
 * Gives process tests their text, folder and thread tools, and steers a freed process id to a
 * chosen new program. For that, HandOnProcessId keeps the ended process's handle open while
 * CycleThread uses and frees one more id, then closes it, so that the two ids are freed in a known
 * order. It then watches thread ids come round and starts a program only when the wanted id is
 * due; EndStarted removes a program that got another one.
 */
#include "tests/support/process_test_support.h"

#include <tlhelp32.h>

#include <sstream>

namespace ppx_test {

namespace {

DWORD WINAPI EndAtOnce(void*) { return 0; }

// Starts one thread of this program and waits for its end; its id, 0 when
// it could not be started or did not end.
DWORD CycleThread() {
  DWORD id = 0;
  HANDLE thread =
      CreateThread(nullptr, 64 * 1024, &EndAtOnce, nullptr, STACK_SIZE_PARAM_IS_A_RESERVATION, &id);
  if (thread == nullptr) return 0;
  const bool ended = WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0;
  // An id stays taken while a handle to its thread is open, so this close is part of freeing it.
  CloseHandle(thread);
  return ended ? id : 0;
}

void EndStarted(PROCESS_INFORMATION* info) {
  TerminateProcess(info->hProcess, 1);
  // TerminateProcess only begins the end, so the wait comes before the handles are closed.
  WaitForSingleObject(info->hProcess, 10000);
  CloseHandle(info->hThread);
  CloseHandle(info->hProcess);
  *info = PROCESS_INFORMATION();
}

}  // namespace

std::string Narrow(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  // The length was passed explicitly, so size counts no terminating null; empty text gives 0 and
  // an empty string.
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], size, nullptr,
                      nullptr);
  return out;
}

std::wstring TestFolder() {
  std::wstring path(32768, L'\0');
  // The call returns the length without the null, which cuts the buffer down to the path.
  path.resize(GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size())));
  return path.substr(0, path.rfind(L'\\') + 1);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::wstring> ListFiles(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return names;
}

bool FreezeProcess(DWORD pid) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  THREADENTRY32 entry = {};
  entry.dwSize = sizeof(entry);
  int frozen = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    // The thread snapshot covers the whole system whatever process id it is given, so the owner is
    // compared here.
    if (entry.th32OwnerProcessID != pid) continue;
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
    if (thread == nullptr) continue;
    if (SuspendThread(thread) != static_cast<DWORD>(-1)) ++frozen;
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
  return frozen > 0;
}

PROCESS_INFORMATION HandOnProcessId(HANDLE ended, const std::function<bool(PROCESS_INFORMATION*)>& start,
                                    DWORD timeout_ms) {
  PROCESS_INFORMATION info = {};
  const DWORD wanted = GetProcessId(ended);
  // GetProcessId gives 0 on failure. The handle is closed on this path too, since the function has
  // taken it over.
  if (wanted == 0 || WaitForSingleObject(ended, timeout_ms) != WAIT_OBJECT_0) {
    CloseHandle(ended);
    return info;
  }
  // Freed one right after the other: the wanted id comes next after this one.
  DWORD before_wanted = CycleThread();
  CloseHandle(ended);
  DWORD previous = before_wanted;
  bool wanted_is_next = false;
  const DWORD began = GetTickCount();
  while (GetTickCount() - began < timeout_ms) {
    if (wanted_is_next) {
      if (!start(&info)) return PROCESS_INFORMATION();
      if (info.dwProcessId == wanted) return info;
      // Another program's thread came between: wait for the id's next round.
      EndStarted(&info);
      wanted_is_next = false;
    }
    const DWORD id = CycleThread();
    if (id == 0) break;
    if (id == wanted) {
      // If the ids come as 40, 44, 48 and 48 is wanted, a thread that takes 48 makes 44 the new
      // sign that 48 is due.
      before_wanted = previous;  // A thread got it; it comes round again.
    } else if (id == before_wanted) {
      // The next pass must start the program at once, because another thread here would use the
      // wanted id up.
      wanted_is_next = true;
    }
    previous = id;
  }
  return PROCESS_INFORMATION();
}

}  // namespace ppx_test
