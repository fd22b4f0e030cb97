// Benchmark: the launcher's start-up until its window is shown, against a
// bare Win32 program that only shows a window of the same size, both started
// and watched the same way in one run.
//
//   bench_launcher_start.exe OUT_FILE LAUNCHER_EXE [runs]
//
// Run by bench/bench_launcher.py, which lays out the program folder with its
// loopback doubles. With --bare the program is the peer: it shows a
// 1104 x 684 window until it is closed.
#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const wchar_t kBareClass[] = L"BenchBareWindow";
const wchar_t kLauncherClass[] = L"VellomoClass_2021";

// A named function: a window procedure is stdcall on 32 bits, which a lambda
// cannot be.
LRESULT CALLBACK BareWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProcW(window, message, wParam, lParam);
}

int RunBare(HINSTANCE instance) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = BareWindowProc;
  wc.hInstance = instance;
  wc.lpszClassName = kBareClass;
  RegisterClassExW(&wc);
  HWND window = CreateWindowExW(0, kBareClass, L"bare", WS_POPUP | WS_VISIBLE, 88, 170, 1104, 684, nullptr,
                                nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

// Waits, at most timeout_ms in all, for the processes that the ended process
// left running (the engine's sub-processes end after their browser process).
// Its handle must still be open, so that its id names no other process.
// False when one is still running at the bound.
bool WaitForChildren(HANDLE parent, DWORD timeout_ms) {
  const ULONGLONG deadline = GetTickCount64() + timeout_ms;
  FILETIME parent_created, parent_exited, kernel, user;
  if (!GetProcessTimes(parent, &parent_created, &parent_exited, &kernel, &user)) return false;
  const DWORD parent_id = GetProcessId(parent);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  std::vector<HANDLE> children;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID != parent_id) continue;
    HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (child == nullptr) continue;  // Ended meanwhile.
    // One made after the parent's end only took the id of a child that ended.
    FILETIME created, exited;
    if (GetProcessTimes(child, &created, &exited, &kernel, &user) &&
        CompareFileTime(&created, &parent_exited) < 0) {
      children.push_back(child);
    } else {
      CloseHandle(child);
    }
  }
  CloseHandle(snapshot);
  bool ended = true;
  for (HANDLE child : children) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    ended = WaitForSingleObject(child, left) == WAIT_OBJECT_0 && ended;
    CloseHandle(child);
  }
  return ended;
}

// Milliseconds from CreateProcess until a visible window of the class
// exists; -1 when it does not come within a minute. The process is then
// closed (WM_CLOSE with the launcher's real close code) and awaited, with the
// processes it left; lingered counts the runs where these outlived 20 s.
double TimeToWindow(const std::wstring& command_line, const wchar_t* window_class, int* lingered) {
  std::wstring line = command_line;
  STARTUPINFOW si = {};
  si.cb = sizeof(si);
  PROCESS_INFORMATION pi = {};
  const auto start = std::chrono::steady_clock::now();
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return -1;
  double ms = -1;
  HWND window = nullptr;
  for (;;) {
    window = FindWindowW(window_class, nullptr);
    const double elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (window != nullptr && IsWindowVisible(window)) {
      ms = elapsed;
      break;
    }
    if (elapsed > 60000) break;
    Sleep(1);
  }
  if (window != nullptr) PostMessageW(window, WM_CLOSE, 9999, 0);
  if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
  }
  if (!WaitForChildren(pi.hProcess, 20000)) ++*lingered;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return ms;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (argc >= 2 && std::wstring(argv[1]) == L"--bare") return RunBare(instance);
  if (argc < 3) return 2;
  const int runs = argc >= 4 ? _wtoi(argv[3]) : 5;
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::vector<double> launcher, bare;
  int lingered = 0;
  for (int i = 0; i < runs; ++i) {
    launcher.push_back(TimeToWindow(L"\"" + std::wstring(argv[2]) + L"\"", kLauncherClass, &lingered));
    bare.push_back(TimeToWindow(L"\"" + std::wstring(self) + L"\" --bare", kBareClass, &lingered));
  }
  FILE* out = _wfopen(argv[1], L"w");
  if (out == nullptr) return 3;
  fprintf(out, "start-up to window shown, median of %d runs:\n", runs);
  fprintf(out, "  Vellomo.exe      %8.1f ms\n", Median(launcher));
  fprintf(out, "  bare Win32 peer  %8.1f ms\n", Median(bare));
  fprintf(out, "  ratio            %8.1f x\n", Median(bare) > 0 ? Median(launcher) / Median(bare) : 0.0);
  for (int i = 0; i < runs; ++i) fprintf(out, "  run %d: %.1f ms / %.1f ms\n", i + 1, launcher[i], bare[i]);
  if (lingered > 0) fprintf(out, "  %d runs left processes running 20 s after their end\n", lingered);
  fclose(out);
  return 0;
}
