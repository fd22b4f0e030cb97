// The local date and time that starts every log line.
#pragma once

#include <string>

namespace ppx {
namespace base {

struct LocalTimeStamp {
  // Filled from the local clock (GetLocalTime).
  LocalTimeStamp();
  // Explicit fields, for callers that already hold a time.
  LocalTimeStamp(int year, int month, int day, int hour, int minute, int second, int millisecond);

  // "2021/08/13 18:41:38:007": every field zero-padded.
  std::string ToString() const;

  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
  int millisecond;
};

}  // namespace base
}  // namespace ppx
