/*
 * Holds one moment of local time as plain integers, taken from the clock or from the caller, and
 * formats it as the text that ToString returns.
 */
#include "base/local_time_stamp.h"

#include <windows.h>

#include <cstdio>

namespace ppx {
namespace base {

LocalTimeStamp::LocalTimeStamp() {
  SYSTEMTIME now;
  // One call supplies all the fields, so date and time cannot come from different sides of
  // midnight.
  GetLocalTime(&now);
  year = now.wYear;
  month = now.wMonth;
  day = now.wDay;
  hour = now.wHour;
  minute = now.wMinute;
  second = now.wSecond;
  millisecond = now.wMilliseconds;
}

LocalTimeStamp::LocalTimeStamp(int year, int month, int day, int hour, int minute, int second,
                               int millisecond)
    : year(year),
      month(month),
      day(day),
      hour(hour),
      minute(minute),
      second(second),
      millisecond(millisecond) {}

std::string LocalTimeStamp::ToString() const {
  // A stamp with a four-digit year takes 23 characters plus the terminator; snprintf cuts longer
  // text at the buffer's end.
  char text[64];
  snprintf(text, sizeof(text), "%04d/%02d/%02d %02u:%02u:%02u:%03u", year, month, day,
           static_cast<unsigned>(hour), static_cast<unsigned>(minute), static_cast<unsigned>(second),
           static_cast<unsigned>(millisecond));
  return text;
}

}  // namespace base
}  // namespace ppx
