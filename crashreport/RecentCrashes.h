// The crash loop check: the reporter notes the time of every crash it is
// started for in a small file of its own folder, beside the dumps
// (recent_crashes.txt, one Unix time in seconds per line, only the recent
// ones kept), so the count survives the restarts and belongs to the install.
// The third crash within two minutes is a crash loop: the dialog then waits
// for the user instead of restarting by itself.
#pragma once

#include <string>
#include <vector>

// Crashes within kCrashLoopSeconds of each other that make a loop.
constexpr int kCrashLoopCount = 3;
constexpr long long kCrashLoopSeconds = 120;

// The record's file name in the reporter's folder.
extern const wchar_t kRecentCrashesFile[];

// The times of record (its text) less than kCrashLoopSeconds away from now,
// in the record's order; lines that are not a plain decimal time are
// skipped. A time ahead of now (the clock was set back) counts the same way.
std::vector<long long> RecentCrashTimes(const std::string& record, long long now);

// Notes a crash at now in the record file (replacing it with the recent
// times and now) and tells whether it is the kCrashLoopCount-th crash or a
// later one within kCrashLoopSeconds. A record that cannot be read counts
// as empty; one that cannot be written is reported to the debugger output.
bool NoteCrashAndCheckLoop(const std::wstring& record_file, long long now);

// The current time in Unix seconds.
long long UnixTimeNow();
