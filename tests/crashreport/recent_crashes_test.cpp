/*
 * Checks crash-loop detection at two levels: picking the recent times out of a record's text, and
 * updating the record file crash by crash. The current time is passed in, in seconds, so no test
 * waits for the clock.
 */
#include "crashreport/RecentCrashes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_dir.h"

namespace {

using ::testing::ElementsAreArray;

TEST(RecentCrashTimes, KeepsWellFormedTimesWithinTwoMinutesOfNow) {
  // The window leaves out both its ends: 1699999880 is 120 s back and dropped, 1699999881 is 119 s
  // back and kept, and the same holds ahead of now.
  const long long now = 1700000000;
  struct Case {
    const char* what;
    std::string record;
    std::vector<long long> times;
  };
  const Case cases[] = {
      {"empty", "", {}},
      {"two recent, one old", "1699999850\r\n1699999890\r\n1699999999\r\n", {1699999890, 1699999999}},
      {"the window's edges", "1699999880\n1699999881\n1700000119\n1700000120\n", {1699999881, 1700000119}},
      {"the last line without its end", "1699999990", {1699999990}},
      {"not times", "abc\n-1699999990\n 1699999990\n1699999990x\n\n1.5\n", {}},
      {"too many digits", "0000000000000001699999990\n", {}},
      {"between rubbish", "\x01\xff\n1699999995\r\n\r\n1700000000\n", {1699999995, 1700000000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THAT(RecentCrashTimes(c.record, now), ElementsAreArray(c.times));
  }
}

TEST(NoteCrashAndCheckLoop, TheThirdCrashWithinTwoMinutesIsALoop) {
  ppx_test::TempDir folder;
  const std::wstring record = folder.File(kRecentCrashesFile);
  struct Step {
    long long at;
    bool loop;
  };
  const Step steps[] = {
      {1000, false}, {1050, false}, {1110, true},  // Three within two minutes.
      {1150, true},                                // And every further one.
      {1400, false}, {1450, false}, {1500, true},  // After a quiet while the count starts again.
  };
  // The steps share one record, so their order matters: at 1150 the crash at 1000 is too old, but
  // 1050, 1110 and 1150 still make three.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at);
    EXPECT_EQ(NoteCrashAndCheckLoop(record, step.at), step.loop);
  }
  // Only what the check needs is kept.
  EXPECT_EQ(ppx_test::ReadFileBytes(record), "1400\r\n1450\r\n1500\r\n");
}

TEST(NoteCrashAndCheckLoop, ABadRecordCountsAsEmpty) {
  ppx_test::TempDir folder;
  const std::wstring record = folder.File(kRecentCrashesFile);
  // One overlong run of digits; the new time must replace it, not follow it.
  ASSERT_TRUE(ppx_test::WriteFileBytes(record, std::string(100000, '9')));
  EXPECT_FALSE(NoteCrashAndCheckLoop(record, 5000));
  EXPECT_EQ(ppx_test::ReadFileBytes(record), "5000\r\n");

  // A record that can be neither read nor written: every crash is the first.
  const std::wstring blocked = folder.File(L"blocked");
  // A directory at this path cannot be written as a file. Had 5000 and 5001 been stored, 5002
  // would report a loop.
  ASSERT_TRUE(CreateDirectoryW(blocked.c_str(), nullptr));
  for (long long at : {5000, 5001, 5002}) EXPECT_FALSE(NoteCrashAndCheckLoop(blocked, at));
}

}  // namespace
