/*
 * Keeps the crash history as text and judges from it whether the launcher is crashing in a loop.
 * NoteCrashAndCheckLoop reads the old record, lets RecentCrashTimes drop stale or malformed lines,
 * adds the present time, writes the shortened list back and decides by its length. The decision
 * rests on the list in memory, so it stands even when writing fails.
 */
#include "crashreport/RecentCrashes.h"

#include <windows.h>

#include "base/scoped_handle.h"

const wchar_t kRecentCrashesFile[] = L"recent_crashes.txt";

namespace {

// A record is a few short lines: anything longer is not ours and is read
// only this far.
const DWORD kMaxRecordBytes = 4096;
// Seconds between 1601 (FILETIME) and 1970.
const long long kUnixEpochSeconds = 11644473600LL;

// A missing file and a failed read both give an empty string, so the first crash needs no special
// case.
std::string ReadRecord(const std::wstring& path) {
  const ppx::base::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.IsValid()) return std::string();
  std::string bytes(kMaxRecordBytes, '\0');
  DWORD read = 0;
  if (!ReadFile(file.Get(), &bytes[0], kMaxRecordBytes, &read, nullptr)) return std::string();
  bytes.resize(read);
  return bytes;
}

// A line of 1 to 18 decimal digits (an optional carriage return at its end).
bool ParseTime(const std::string& line, long long* time) {
  size_t length = line.size();
  if (length > 0 && line[length - 1] == '\r') --length;
  // Eighteen digits stay below the limit of long long (about 9.2e18), so the loop below cannot
  // overflow.
  if (length == 0 || length > 18) return false;
  long long value = 0;
  for (size_t i = 0; i < length; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    value = value * 10 + (line[i] - '0');
  }
  *time = value;
  return true;
}

}  // namespace

std::vector<long long> RecentCrashTimes(const std::string& record, long long now) {
  std::vector<long long> times;
  size_t start = 0;
  while (start < record.size()) {
    size_t end = record.find('\n', start);
    // A last line without a newline ends at the end of the text; start then passes the size and
    // the loop stops.
    if (end == std::string::npos) end = record.size();
    long long time = 0;
    // Both bounds are exclusive: with now at 1000, times from 881 to 1119 count, while 880 and
    // 1120 do not.
    if (ParseTime(record.substr(start, end - start), &time) && time > now - kCrashLoopSeconds &&
        time < now + kCrashLoopSeconds) {
      times.push_back(time);
    }
    start = end + 1;
  }
  return times;
}

// Crashes at 1000, 1050 and 1110 make a loop, since 1000 is still later than 1110 - 120. Had the
// third come at 1120, 1000 would be dropped and only two would remain.
bool NoteCrashAndCheckLoop(const std::wstring& record_file, long long now) {
  std::vector<long long> times = RecentCrashTimes(ReadRecord(record_file), now);
  times.push_back(now);
  // Only the last few matter for the check.
  if (times.size() > static_cast<size_t>(kCrashLoopCount)) {
    // Drops from the front, where the earliest noted entries are, and so keeps the one just added.
    times.erase(times.begin(), times.end() - kCrashLoopCount);
  }
  std::string text;
  for (long long time : times) text += std::to_string(time) + "\r\n";
  const ppx::base::ScopedHandle file(CreateFileW(record_file.c_str(), GENERIC_WRITE, 0, nullptr,
                                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!file.IsValid() ||
      !WriteFile(file.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    OutputDebugStringA("Mervane: the crash record cannot be written.");
  }
  return times.size() >= static_cast<size_t>(kCrashLoopCount);
}

long long UnixTimeNow() {
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER value = {};
  value.LowPart = now.dwLowDateTime;
  value.HighPart = now.dwHighDateTime;
  // FILETIME counts units of 100 nanoseconds, ten million to a second; the division discards the
  // fraction.
  return static_cast<long long>(value.QuadPart / 10000000ULL) - kUnixEpochSeconds;
}
