// A second start and the one other process of the launcher's name that it
// may find.
//
// A launcher left hung still holds the single-instance event, so every later
// start would only ask its dead window forward and leave: such a twin is
// ended. A launcher that still works is never ended, whatever its process
// count (a launcher whose page renderer has gone runs as one process): its
// window answers, or, still starting up, it shows that window in time. The
// single-instance step then hands over to it as usual.
#pragma once

#include <windows.h>

// What the other process was found doing.
enum class TwinState {
  kEnded,       // It ended by itself while it was looked at.
  kNotStarted,  // No single-instance event exists: it has not come as far as
                // the single-instance step (a start at the same moment, say),
                // so it holds up no one; the step decides between the two.
  kAnswers,     // Its main window answered.
  kHung,        // Its main window did not answer within the bound.
  kNoWindow,    // It holds the single-instance event but showed no main
                // window within the bound: its start-up never finished.
};

// True for the states in which the other process is ended.
bool IsStaleTwin(TwinState state);

// Short text of a state, for the log.
const char* TwinStateName(TwinState state);

struct TwinProbe {
  const wchar_t* window_class;    // The launcher's main window class.
  const wchar_t* instance_event;  // The single-instance event's name.
  DWORD window_wait_ms;           // How long a start-up may take to show its window.
  DWORD answer_ms;                // How long its window may take to answer.
};

// Looks at the process with id pid; process is a handle to it that can be
// waited on (its end is noticed at once). Blocks at most about
// window_wait_ms + answer_ms.
TwinState ExamineTwin(HANDLE process, DWORD pid, const TwinProbe& probe);

// The start-up step: with exactly two processes of this program's name, the
// other one is examined and ended (exit code 0, its end awaited within a
// bound) only when it is a stale twin. Logs what it found.
void EndStaleTwin();
