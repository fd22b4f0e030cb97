// A small Windows program that the end-to-end scripts run to look at and
// poke the launcher's windows from inside the Wine session. It writes one
// JSON object to the file named by --out (a pipe from Wine can hang its
// reader).
//
//   win_probe --out FILE window CLASS [TITLE]  where the window is, its state
//   win_probe --out FILE child CLASS CHILD    the same for the first child window of class CHILD
//   win_probe --out FILE windows CLASS EXE   how many top-level windows of that class belong to
//                                            processes of that file name (other programs of the
//                                            Wine session may have windows of the same class)
//   win_probe --out FILE move CLASS X Y      moves the window (size kept)
//   win_probe --out FILE kill EXE            terminates every process of that name
//   win_probe --out FILE sleep SECONDS       waits (a stand-in process)
//   win_probe --out FILE twin EVENT CLASS hung|nowindow SECONDS
//                                            a stand-in launcher left hung: holds the named
//                                            event and, for "hung", a window of CLASS whose
//                                            thread never takes its messages; writes FILE
//                                            once it is so, then waits SECONDS
//   win_probe --out FILE killrest CLASS EXE  terminates every process of that name that owns
//                                            no top-level window of that class (a launcher's
//                                            engine sub-processes)
//   win_probe --out FILE post CLASS MSG WPARAM LPARAM
//   win_probe --out FILE count EXE           processes with that file name
//   win_probe --out FILE cursor X Y          puts the mouse cursor there
//   win_probe --out FILE click X Y           a real left click there (SendInput)
//   win_probe --out FILE rclick X Y          a real right click there (SendInput)
//   win_probe --out FILE key VK              a real press and release of that key (SendInput)
//   win_probe --out FILE dblcaption CLASS    a real double click on the window's caption
//   win_probe --out FILE drag X Y DX DY      a real press at X, Y, moves to X+DX, Y+DY, release
//   win_probe --out FILE acp                 the ANSI code page of a process of the session
//   win_probe --out FILE clickwhenshown CLASS W H X Y SECONDS
//                                            waits (bounded) until a visible window of
//                                            the class is W by H, then posts a click at
//                                            X, Y of it at once
//   win_probe --out FILE whenshown CLASS W H SECONDS [EXE...]
//                                            waits (bounded) until a visible window of
//                                            the class is W by H, then counts the
//                                            processes of each EXE at once
//   win_probe --out FILE opened ADDRESS      appends ADDRESS as a UTF-8 line to FILE: the
//                                            system browser's stand-in, named in the
//                                            test's http/https association
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "base/process.h"
#include "base/scoped_handle.h"

namespace {

// Enumeration callbacks are named functions: they are stdcall on 32 bits,
// which a lambda cannot be.
BOOL CALLBACK CountOne(HWND, LPARAM count) {
  ++*reinterpret_cast<int*>(count);
  return TRUE;
}

std::string WindowJson(HWND window) {
  if (window == nullptr) return "{\"found\":0}";
  RECT rc = {};
  GetWindowRect(window, &rc);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
  // Styles are 32-bit flag words on both targets; a 32-bit LONG_PTR would
  // print WS_POPUP as a negative number.
  const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  // An ended process's id may be handed on to the next process: the id and
  // the start time together tell processes apart.
  unsigned long long started = 0;
  {
    const ppx::base::ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    FILETIME created = {}, ended = {}, kernel = {}, user = {};
    if (process.IsValid() && GetProcessTimes(process.Get(), &created, &ended, &kernel, &user)) {
      started = (static_cast<unsigned long long>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    }
  }
  // The browser's window sits in the placeholder's child window.
  int descendants = 0;
  EnumChildWindows(window, CountOne, reinterpret_cast<LPARAM>(&descendants));
  char text[512];
  snprintf(text, sizeof(text),
           "{\"found\":1,\"hwnd\":%lld,\"x\":%ld,\"y\":%ld,\"w\":%ld,\"h\":%ld,\"visible\":%d,\"iconic\":%d,"
           "\"topmost\":%d,\"pid\":%lu,\"style\":%lu,\"exstyle\":%lu,\"children\":%d,\"work\":[%ld,%ld,%ld,"
           "%ld],\"started\":%llu}",
           static_cast<long long>(reinterpret_cast<intptr_t>(window)), rc.left, rc.top, rc.right - rc.left,
           rc.bottom - rc.top, IsWindowVisible(window) ? 1 : 0, IsIconic(window) ? 1 : 0,
           (ex_style & WS_EX_TOPMOST) ? 1 : 0, pid, static_cast<unsigned long>(style),
           static_cast<unsigned long>(ex_style), descendants, monitor.rcWork.left, monitor.rcWork.top,
           monitor.rcWork.right, monitor.rcWork.bottom, started);
  return text;
}

// target: a window class (its first window), or "hwnd:" and a window handle
// in decimal (that very window: a message meant for one window must not
// reach the next of its class).
std::string Post(const wchar_t* target, UINT message, WPARAM wParam, LPARAM lParam) {
  const wchar_t kHandle[] = L"hwnd:";
  const size_t prefix = wcslen(kHandle);
  HWND window = wcsncmp(target, kHandle, prefix) == 0
                    ? reinterpret_cast<HWND>(static_cast<ULONG_PTR>(wcstoull(target + prefix, nullptr, 10)))
                    : FindWindowW(target, nullptr);
  const BOOL ok = window != nullptr && PostMessageW(window, message, wParam, lParam);
  return std::string("{\"posted\":") + (ok ? "1" : "0") + "}";
}

// Waits (bounded) until a visible window of the class is width by height
// (any size when both are 0); then, at once, posts a click at point (when given) and counts the processes
// of each name in names. Started before the window exists, so that no process
// start stands between its showing and the look: a window that goes by itself
// soon after (a countdown) is still there for it on a loaded machine.
std::string WhenShown(const wchar_t* class_name, int width, int height, DWORD seconds, const LPARAM* point,
                      const std::vector<const wchar_t*>& names) {
  const ULONGLONG start = GetTickCount64();
  while (GetTickCount64() - start < seconds * 1000ull) {
    HWND window = FindWindowW(class_name, nullptr);
    RECT rc = {};
    if (window != nullptr && IsWindowVisible(window) && GetWindowRect(window, &rc) &&
        ((width == 0 && height == 0) || (rc.right - rc.left == width && rc.bottom - rc.top == height))) {
      std::string result = "{\"shown\":1,\"hwnd\":" + std::to_string(reinterpret_cast<ULONG_PTR>(window));
      if (point != nullptr) {
        const BOOL ok = PostMessageW(window, WM_MOUSEMOVE, 0, *point) &&
                        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, *point) &&
                        PostMessageW(window, WM_LBUTTONUP, 0, *point);
        result += std::string(",\"clicked\":") + (ok ? "1" : "0");
      }
      result += ",\"after_ms\":" + std::to_string(GetTickCount64() - start) + ",\"counts\":{";
      for (size_t i = 0; i < names.size(); ++i) {
        const std::string name = ppx::base::WideToUtf8(ppx::base::StringW(names[i])).ToStdString();
        result += (i > 0 ? ",\"" : "\"") + name +
                  "\":" + std::to_string(ppx::base::GetProcessIdsByName(names[i]).size());
      }
      return result + "}}";
    }
    Sleep(10);
  }
  return point != nullptr ? "{\"clicked\":0,\"shown\":0}" : "{\"shown\":0}";
}

struct ClassCount {
  const wchar_t* class_name;
  std::vector<DWORD> processes;
  int count;
};

BOOL CALLBACK CountOfClass(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<ClassCount*>(data);
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  if (wcscmp(name, found->class_name) != 0) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (std::find(found->processes.begin(), found->processes.end(), pid) != found->processes.end())
    ++found->count;
  return TRUE;
}

std::string CountWindows(const wchar_t* class_name, const wchar_t* exe) {
  ClassCount found = {class_name, ppx::base::GetProcessIdsByName(exe), 0};
  EnumWindows(CountOfClass, reinterpret_cast<LPARAM>(&found));
  return "{\"count\":" + std::to_string(found.count) + "}";
}

std::string Kill(const wchar_t* exe) {
  int killed = 0;
  for (DWORD id : ppx::base::GetProcessIdsByName(exe)) {
    if (id == GetCurrentProcessId()) continue;
    const ppx::base::ScopedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    if (!process.IsValid()) continue;
    if (TerminateProcess(process.Get(), 1)) ++killed;
    WaitForSingleObject(process.Get(), 5000);
  }
  return "{\"killed\":" + std::to_string(killed) + "}";
}

struct OwnerSearch {
  const wchar_t* class_name;
  std::vector<DWORD> owners;
};

BOOL CALLBACK OwnerOfClass(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<OwnerSearch*>(data);
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  DWORD pid = 0;
  if (wcscmp(name, search->class_name) == 0 && GetWindowThreadProcessId(window, &pid) != 0) {
    search->owners.push_back(pid);
  }
  return TRUE;
}

std::string KillRest(const wchar_t* class_name, const wchar_t* exe) {
  OwnerSearch search = {class_name, {}};
  EnumWindows(OwnerOfClass, reinterpret_cast<LPARAM>(&search));
  int killed = 0;
  for (DWORD id : ppx::base::GetProcessIdsByName(exe)) {
    if (id == GetCurrentProcessId()) continue;
    if (std::find(search.owners.begin(), search.owners.end(), id) != search.owners.end()) continue;
    const ppx::base::ScopedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id));
    if (!process.IsValid()) continue;
    if (TerminateProcess(process.Get(), 1)) ++killed;
    WaitForSingleObject(process.Get(), 5000);
  }
  return "{\"killed\":" + std::to_string(killed) + ",\"kept\":" + std::to_string(search.owners.size()) + "}";
}

bool WriteResult(const wchar_t* out, const std::string& result) {
  FILE* file = _wfopen(out, L"wb");
  if (file == nullptr) return false;
  fwrite(result.data(), 1, result.size(), file);
  fclose(file);
  return true;
}

// Holds the event (and the window) until it is ended or the time is up.
int Twin(const wchar_t* out, const wchar_t* event_name, const wchar_t* class_name, const std::wstring& mode,
         DWORD seconds) {
  const ppx::base::ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, event_name));
  if (!event.IsValid()) return 3;
  HWND window = nullptr;
  if (mode == L"hung") {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = class_name;
    if (!RegisterClassW(&wc)) return 3;
    window = CreateWindowW(class_name, L"stale twin", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                           wc.hInstance, nullptr);
    if (window == nullptr) return 3;
  } else if (mode != L"nowindow") {
    return 2;
  }
  if (!WriteResult(out, "{\"ready\":1}")) return 3;
  // Never looks at its messages again.
  Sleep(seconds * 1000);
  return 0;
}

std::string Count(const wchar_t* exe) {
  return "{\"count\":" + std::to_string(ppx::base::GetProcessIdsByName(exe).size()) + "}";
}

void Button(DWORD flags) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  SendInput(1, &input, sizeof(input));
  Sleep(50);
}

std::string Key(WORD key) {
  INPUT input[2] = {};
  input[0].type = INPUT_KEYBOARD;
  input[0].ki.wVk = key;
  input[1] = input[0];
  input[1].ki.dwFlags = KEYEVENTF_KEYUP;
  const UINT sent = SendInput(2, input, sizeof(INPUT));
  Sleep(50);
  return "{\"sent\":" + std::to_string(sent) + "}";
}

std::string Click(int x, int y, int times, bool right = false) {
  const BOOL moved = SetCursorPos(x, y);
  Sleep(100);
  for (int i = 0; i < times; ++i) {
    Button(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
    Button(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
  }
  return std::string("{\"clicked\":") + (moved ? "1" : "0") + "}";
}

// An absolute move of the real mouse, in steps.
void MoveTo(int x, int y) {
  INPUT input = {};
  input.type = INPUT_MOUSE;
  input.mi.dx = MulDiv(x, 65536, GetSystemMetrics(SM_CXSCREEN)) + 1;
  input.mi.dy = MulDiv(y, 65536, GetSystemMetrics(SM_CYSCREEN)) + 1;
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &input, sizeof(input));
  Sleep(50);
}

// Presses at (x, y), moves the real mouse by (dx, dy) in steps and releases.
// The release waits, bounded, until the window under the press has followed
// the cursor: a window that lags behind the input on a loaded machine reads
// the cursor as it takes each move, and Wine may hand it a place the cursor
// has already left, so a release at once could end the drag short. While
// the window is short of the goal the cursor moves off by a pixel and back
// each second, as a hand would. A window that has not moved at all 3 s
// after the last step does not drag.
std::string Drag(int x, int y, int dx, int dy) {
  MoveTo(x, y);
  Sleep(100);
  HWND top = GetAncestor(WindowFromPoint(POINT{x, y}), GA_ROOT);
  RECT before = {};
  if (top != nullptr) GetWindowRect(top, &before);
  Button(MOUSEEVENTF_LEFTDOWN);
  const int steps = 5;
  for (int i = 1; i <= steps; ++i) MoveTo(x + dx * i / steps, y + dy * i / steps);
  const ULONGLONG last_step = GetTickCount64();
  RECT now = {};
  for (int polls = 1; top != nullptr && GetWindowRect(top, &now); ++polls) {
    const int moved_x = now.left - before.left;
    const int moved_y = now.top - before.top;
    const ULONGLONG waited = GetTickCount64() - last_step;
    if ((moved_x == dx && moved_y == dy) || (moved_x == 0 && moved_y == 0 && waited > 3000) ||
        waited > 20000) {
      break;
    }
    Sleep(50);
    if (polls % 20 == 0 && (moved_x != 0 || moved_y != 0)) {
      MoveTo(x + dx + 1, y + dy);
      MoveTo(x + dx, y + dy);
    }
  }
  Button(MOUSEEVENTF_LEFTUP);
  Sleep(200);
  POINT cursor = {};
  GetCursorPos(&cursor);
  return "{\"x\":" + std::to_string(cursor.x) + ",\"y\":" + std::to_string(cursor.y) + "}";
}

// One line per start, so that every address the shell handed over is seen.
int AppendLine(const wchar_t* out, const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string line(size > 0 ? size : 1, '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, -1, &line[0], size, nullptr, nullptr);
  line.resize(line.size() - 1);  // the converted terminator
  line += "\n";
  // Several addresses can be handed over at once, and Wine's appends from
  // two processes can land at the same offset: one probe appends at a time.
  const ppx::base::ScopedHandle turn(CreateMutexW(nullptr, FALSE, L"Local\\win_probe_opened"));
  const DWORD waited = turn.IsValid() ? WaitForSingleObject(turn.Get(), 10000) : WAIT_FAILED;
  int result = 3;
  {
    const ppx::base::ScopedHandle file(CreateFileW(out, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                   nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file.IsValid()) {
      result = WriteFile(file.Get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ? 0 : 3;
    }
  }  // Closed before the next probe may append.
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) ReleaseMutex(turn.Get());
  return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4 || wcscmp(argv[1], L"--out") != 0) return 2;
  const wchar_t* out = argv[2];
  const std::wstring command = argv[3];
  if (command == L"opened" && argc == 5) return AppendLine(out, argv[4]);
  if (command == L"twin" && argc == 8) {
    return Twin(out, argv[4], argv[5], argv[6], static_cast<DWORD>(wcstoul(argv[7], nullptr, 10)));
  }
  if (command == L"whenshown" || command == L"clickwhenshown") {
    // The caller waits for this before it starts what shows the window.
    const ppx::base::ScopedHandle ready(CreateFileW((std::wstring(out) + L".ready").c_str(), GENERIC_WRITE, 0,
                                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  std::string result;
  if (command == L"window" && (argc == 5 || argc == 6)) {
    // "-" stands for any class.
    result = WindowJson(
        FindWindowW(wcscmp(argv[4], L"-") == 0 ? nullptr : argv[4], argc == 6 ? argv[5] : nullptr));
  } else if (command == L"child" && argc == 6) {
    HWND parent = FindWindowW(argv[4], nullptr);
    result = WindowJson(parent != nullptr ? FindWindowExW(parent, nullptr, argv[5], nullptr) : nullptr);
  } else if (command == L"windows" && argc == 6) {
    result = CountWindows(argv[4], argv[5]);
  } else if (command == L"move" && argc == 7) {
    HWND window = FindWindowW(argv[4], nullptr);
    const BOOL ok = window != nullptr && SetWindowPos(window, nullptr, _wtoi(argv[5]), _wtoi(argv[6]), 0, 0,
                                                      SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    result = std::string("{\"moved\":") + (ok ? "1" : "0") + "}";
  } else if (command == L"kill" && argc == 5) {
    result = Kill(argv[4]);
  } else if (command == L"sleep" && argc == 5) {
    Sleep(static_cast<DWORD>(wcstoul(argv[4], nullptr, 10)) * 1000);
    result = "{}";
  } else if (command == L"post" && argc == 8) {
    result = Post(argv[4], static_cast<UINT>(wcstoul(argv[5], nullptr, 0)),
                  static_cast<WPARAM>(wcstoull(argv[6], nullptr, 0)),
                  static_cast<LPARAM>(wcstoll(argv[7], nullptr, 0)));
  } else if (command == L"clickwhenshown" && argc == 10) {
    const LPARAM point = MAKELPARAM(_wtoi(argv[7]), _wtoi(argv[8]));
    result = WhenShown(argv[4], _wtoi(argv[5]), _wtoi(argv[6]),
                       static_cast<DWORD>(wcstoul(argv[9], nullptr, 10)), &point, {});
  } else if (command == L"whenshown" && argc >= 8) {
    result =
        WhenShown(argv[4], _wtoi(argv[5]), _wtoi(argv[6]), static_cast<DWORD>(wcstoul(argv[7], nullptr, 10)),
                  nullptr, std::vector<const wchar_t*>(argv + 8, argv + argc));
  } else if (command == L"killrest" && argc == 6) {
    result = KillRest(argv[4], argv[5]);
  } else if (command == L"count" && argc == 5) {
    result = Count(argv[4]);
  } else if (command == L"cursor" && argc == 6) {
    result = std::string("{\"moved\":") + (SetCursorPos(_wtoi(argv[4]), _wtoi(argv[5])) ? "1" : "0") + "}";
  } else if (command == L"rclick" && argc == 6) {
    result = Click(_wtoi(argv[4]), _wtoi(argv[5]), 1, true);
  } else if (command == L"key" && argc == 5) {
    result = Key(static_cast<WORD>(_wtoi(argv[4])));
  } else if (command == L"click" && argc == 6) {
    result = Click(_wtoi(argv[4]), _wtoi(argv[5]), 1);
  } else if (command == L"drag" && argc == 8) {
    result = Drag(_wtoi(argv[4]), _wtoi(argv[5]), _wtoi(argv[6]), _wtoi(argv[7]));
  } else if (command == L"acp" && argc == 4) {
    result = "{\"acp\":" + std::to_string(GetACP()) + "}";
  } else if (command == L"dblcaption" && argc == 5) {
    HWND window = FindWindowW(argv[4], nullptr);
    RECT rc = {};
    if (window != nullptr) GetWindowRect(window, &rc);
    // Just inside the top edge, away from the page's own buttons on the right.
    result = window != nullptr ? Click(rc.left + 200, rc.top + 10, 2) : "{\"clicked\":0}";
  } else {
    return 2;
  }
  return WriteResult(out, result) ? 0 : 3;
}
