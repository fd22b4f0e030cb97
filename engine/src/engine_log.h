// Where the engine log goes in this process. Set by CefInitialize in the
// browser process and from the start-up switches in a renderer; before that
// (and after CefShutdown) lines go to "debug.log" beside the executable at
// INFO and above.
#ifndef ENGINE_SRC_ENGINE_LOG_H_
#define ENGINE_SRC_ENGINE_LOG_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

// What one process writes to the log is bounded, so that a flood from a page
// or a misbehaving renderer cannot fill the disk:
// - one source (a place in the code: file and line) writes at most
//   kLogLinesPerSource lines within kLogSourceWindowMs; the lines over it are
//   counted, and the count is written once the window has passed;
// - a message longer than kLogMaxMessageBytes is cut;
// - after kLogMaxBytesPerRun bytes the process writes one closing line and
//   nothing more (FATAL lines excepted).
const int kLogLinesPerSource = 100;
const uint64_t kLogSourceWindowMs = 60 * 1000;
const size_t kLogMaxMessageBytes = 16 * 1024;
const uint64_t kLogMaxBytesPerRun = 32ull * 1024 * 1024;

// Writes |message| at |severity| as a line of |file|:|line|, counted against
// the budget named |budget| instead of that place's: a place that logs on
// behalf of several parties (the page consoles of all browsers) gives each
// its own, so that one party's flood leaves the others' lines in the log.
// The log hook sees the line as it sees every other.
void LogWithBudget(const std::string& budget, const char* file, int line, int severity,
                   const std::string& message);
// Ends the budget named |budget| (its party is gone): a count of lines it
// left out is written now, and the budget's room in the table is freed.
void EndLogBudget(const std::string& budget);

// |severity| LOGSEVERITY_DEFAULT means INFO. An empty |path| keeps the
// default file.
void ConfigureLog(const std::wstring& path, int severity);
std::wstring LogFilePath();
int LogSeverity();

// Process-wide settings back to their defaults; the bounds start afresh.
void ResetLog();

// Tests: the clock the sources' windows are measured with, in milliseconds;
// null goes back to GetTickCount64.
void SetLogClockForTesting(uint64_t (*now)());

}  // namespace engine

#endif  // ENGINE_SRC_ENGINE_LOG_H_
