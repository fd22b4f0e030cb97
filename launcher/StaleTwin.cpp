#include "launcher/StaleTwin.h"

#include <vector>

#include "Common/Utils/ExePath.h"
#include "Common/Utils/Logger.h"
#include "base/process.h"
#include "base/scoped_handle.h"
#include "launcher/Application.h"
#include "launcher/Logic/MainWindowMessages.h"

namespace {

// A start-up without a window: the update check (bounded by its three
// attempts), the engine's start and a slow game-core load (bounded by
// itself) come before the window, so this is well beyond their sum.
constexpr DWORD kTwinWindowWaitMs = 60000;
// A launcher's UI thread that does not answer within this is hung. Generous:
// a starting launcher's thread runs the update check and the engine's start
// before it reads messages, seconds on a loaded machine.
constexpr DWORD kTwinAnswerMs = 20000;
// How long the start-up waits for a terminated stale twin to end.
constexpr DWORD kTwinExitWaitMs = 1000;
// Between two looks for the twin's window; the wait is on the process, so
// its end is seen at once.
constexpr DWORD kWindowPollMs = 250;

struct WindowSearch {
  const wchar_t* window_class;
  DWORD pid;
  HWND found;
};

// Named: enumeration callbacks are stdcall on 32 bits, which a lambda
// cannot be.
BOOL CALLBACK MatchWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->pid) return TRUE;
  wchar_t name[64] = {};
  if (GetClassNameW(window, name, static_cast<int>(sizeof(name) / sizeof(name[0]))) == 0) return TRUE;
  if (wcscmp(name, search->window_class) != 0) return TRUE;
  search->found = window;
  return FALSE;
}

// The process's top-level window of that class (hidden ones too: a launcher
// in the tray has its window hidden), or null.
HWND FindProcessWindow(DWORD pid, const wchar_t* window_class) {
  WindowSearch search = {window_class, pid, nullptr};
  EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool InstanceEventExists(const wchar_t* name) {
  const ppx::base::ScopedHandle event(OpenEventW(SYNCHRONIZE, FALSE, name));
  // Denied: it exists, made by a process of other rights.
  return event.IsValid() || GetLastError() == ERROR_ACCESS_DENIED;
}

}  // namespace

bool IsStaleTwin(TwinState state) { return state == TwinState::kHung || state == TwinState::kNoWindow; }

const char* TwinStateName(TwinState state) {
  switch (state) {
    case TwinState::kEnded:
      return "ended by itself";
    case TwinState::kNotStarted:
      return "not yet past its single-instance step";
    case TwinState::kAnswers:
      return "its window answers";
    case TwinState::kHung:
      return "its window does not answer";
    case TwinState::kNoWindow:
      return "no window after its start-up's bound";
  }
  return "?";
}

TwinState ExamineTwin(HANDLE process, DWORD pid, const TwinProbe& probe) {
  if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return TwinState::kEnded;
  HWND window = FindProcessWindow(pid, probe.window_class);
  if (window == nullptr) {
    if (!InstanceEventExists(probe.instance_event)) return TwinState::kNotStarted;
    // Still starting up, or stuck there: give it its bound to show its
    // window (or to end).
    const ULONGLONG deadline = GetTickCount64() + probe.window_wait_ms;
    while (window == nullptr) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return TwinState::kNoWindow;
      const DWORD step = static_cast<DWORD>(deadline - now < kWindowPollMs ? deadline - now : kWindowPollMs);
      if (WaitForSingleObject(process, step) == WAIT_OBJECT_0) return TwinState::kEnded;
      window = FindProcessWindow(pid, probe.window_class);
    }
  }
  DWORD_PTR result = 0;
  // Not SMTO_ABORTIFHUNG: the system takes a thread that has not read its
  // messages for 5 s as hung, which a launcher that has just made its window
  // after its update check is; only no answer within the bound counts.
  if (SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, probe.answer_ms, &result)) {
    return TwinState::kAnswers;
  }
  // A window destroyed meanwhile does not answer either: an exit under way.
  if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return TwinState::kEnded;
  return TwinState::kHung;
}

void EndStaleTwin() {
  const std::vector<DWORD> ids = ppx::base::GetProcessIdsByName(ppx::GetExeFileName().c_str());
  // With three or more, a launcher's engine sub-processes count: it works.
  if (ids.size() != 2) return;
  const DWORD own = GetCurrentProcessId();
  DWORD other = 0;
  for (DWORD id : ids) {
    if (id != own) {
      other = id;
      break;
    }
  }
  ppx::base::ScopedHandle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, other));
  if (!process.IsValid()) {
    PPX_LOG_SYSERR(INFO, GetLastError()) << "The other process " << other << " cannot be opened; it is left";
    return;
  }
  const TwinProbe probe = {kMainWindowClass, kSingleInstanceEvent, kTwinWindowWaitMs, kTwinAnswerMs};
  const TwinState state = ExamineTwin(process.Get(), other, probe);
  if (!IsStaleTwin(state)) {
    PPX_LOG(INFO) << "The other process " << other << " is left running: " << TwinStateName(state);
    return;
  }
  PPX_LOG(INFO) << "Invalid Process Terminate PID:" << other << " own PID:" << own << " ("
                << TwinStateName(state) << ")";
  if (!TerminateAndAwait(process.Get(), kTwinExitWaitMs)) {
    PPX_LOG(ERROR) << "The terminated process " << other << " did not end within " << kTwinExitWaitMs
                   << " ms";
  }
}
