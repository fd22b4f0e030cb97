/*
 * Drives the engine's log from several entry points, the LOG, CHECK and NOTIMPLEMENTED macros,
 * cef_log and LogWithBudget, and compares what reaches a temporary file and a hook. The tests read
 * the file back straight after logging, so a line has to be in the file by the time the log call
 * returns. The hook and the clock are plain functions without captures, so what they share with a
 * test sits in file-level globals. SetUp points the hook's global at the fixture's vector, and
 * TearDown detaches both functions before that vector and the directory are destroyed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/src/engine_log.h"
#include "include/base/cef_logging.h"
#include "tests/support/temp_dir.h"

namespace {

struct Seen {
  int severity;
  std::string file;
  std::string message;
};
std::vector<Seen>* g_seen = nullptr;

// Copies both strings into the record, so the pointers need not outlive the call. With g_seen null
// the line is dropped.
void Record(int severity, const char* file, int /*line*/, const char* message) {
  if (g_seen) g_seen->push_back({severity, file, message});
}

// Milliseconds, moved by hand. The time stands still during a burst, so its lines fall into one
// window however slowly the machine runs.
uint64_t g_now = 0;
uint64_t TestClock() { return g_now; }

// One place in the code that logs.
void Flood(int i) { LOG(ERROR) << "flood line " << i; }

// Counts matches that do not overlap, since the search resumes behind the last one. The searched
// text must not be empty: the search would then find the same position again and never end.
size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// Routes the log into a temporary file and records what the hook sees.
class LogTest : public testing::Test {
 protected:
  // Chooses the path but does not configure the log; a test that reads the file does that itself,
  // with the severity it needs.
  void SetUp() override {
    g_seen = &seen_;
    path_ = dir_.File(L"engine.log");
  }
  void TearDown() override {
    cef_set_log_hook(nullptr);
    g_seen = nullptr;
    engine::SetLogClockForTesting(nullptr);
    engine::ResetLog();
  }

  ppx_test::TempDir dir_;
  std::wstring path_;
  std::vector<Seen> seen_;
};

TEST_F(LogTest, FileGetsOnlyLinesAtOrAboveTheSeverity) {
  engine::ConfigureLog(path_, LOGSEVERITY_WARNING);
  LOG(INFO) << "quiet line";
  LOG(WARNING) << "warning line " << 42;
  LOG(ERROR) << "error line";
  std::string text = ppx_test::ReadFileBytes(path_);
  EXPECT_EQ(text.find("quiet line"), std::string::npos);
  // The severity is followed directly by the bare file name, without its directory.
  EXPECT_NE(text.find(":WARNING:log_test.cpp("), std::string::npos) << text;
  EXPECT_NE(text.find("warning line 42\n"), std::string::npos);
  EXPECT_NE(text.find(":ERROR:"), std::string::npos);
}

TEST_F(LogTest, HookSeesEverySeverityWhateverTheFilter) {
  engine::ConfigureLog(path_, LOGSEVERITY_ERROR);
  cef_set_log_hook(&Record);
  LOG(VERBOSE) << "v";
  LOG(INFO) << "i";
  LOG(ERROR) << "e";
  ASSERT_EQ(seen_.size(), 3u);
  EXPECT_EQ(seen_[0].severity, LOGSEVERITY_VERBOSE);
  EXPECT_EQ(seen_[1].message, "i");
  EXPECT_EQ(seen_[2].file, "log_test.cpp");
  std::string text = ppx_test::ReadFileBytes(path_);
  // The "] " that ends a line's prefix anchors the match; a lone "i" could turn up anywhere in the
  // text.
  EXPECT_EQ(text.find("] i\n"), std::string::npos) << "the hook does not change the file's filter";
  EXPECT_NE(text.find("] e\n"), std::string::npos);
}

TEST_F(LogTest, DisabledSeverityWritesNothing) {
  engine::ConfigureLog(path_, LOGSEVERITY_DISABLE);
  LOG(ERROR) << "not written";
  EXPECT_EQ(ppx_test::ReadFileBytes(path_), "");
}

TEST_F(LogTest, NotImplementedIsAnErrorLine) {
  // No ConfigureLog here: the hook gets its lines even when the test has set up no log file.
  cef_set_log_hook(&Record);
  NOTIMPLEMENTED() << "Received non-square scaling factors";
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].severity, LOGSEVERITY_ERROR);
  EXPECT_EQ(seen_[0].message, "NOT IMPLEMENTED Received non-square scaling factors");
}

TEST_F(LogTest, AFloodFromOnePlaceIsCountedNotWritten) {
  g_now = 1000000;
  engine::SetLogClockForTesting(&TestClock);
  engine::ConfigureLog(path_, LOGSEVERITY_INFO);
  // One LOG statement at one clock time, so 5000 lines draw on a single budget.
  for (int i = 0; i < 5000; ++i) Flood(i);
  LOG(ERROR) << "another place";
  std::string text = ppx_test::ReadFileBytes(path_);
  // The "] " keeps the count to real flood lines, whatever else the log writes about them.
  EXPECT_EQ(static_cast<size_t>(engine::kLogLinesPerSource), CountOf(text, "] flood line "));
  EXPECT_EQ(1u, CountOf(text, "lines from here within 60 s; more are counted, not written"));
  EXPECT_NE(text.find("] another place\n"), std::string::npos) << "other places keep their own budget";

  // Once the window has passed, the count is told, with the place it came from.
  g_now += engine::kLogSourceWindowMs;
  // This line comes from a different place, which shows that the summary does not wait for the
  // flooding place to log again. Exactly one window length is enough to end the window.
  LOG(INFO) << "a minute later";
  text = ppx_test::ReadFileBytes(path_);
  const size_t note = text.find(" more lines from here were left out");
  ASSERT_NE(note, std::string::npos) << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
  // Start of the line that holds the note. If it were the first line, rfind would give npos, and
  // adding 1 wraps that to 0.
  const size_t note_line = text.rfind('\n', note) + 1;
  EXPECT_NE(text.substr(note_line, note - note_line).find("log_test.cpp("), std::string::npos);
  // 5000 lines attempted less the 100 written leaves 4900.
  EXPECT_NE(text.substr(note_line, note - note_line).find("] engine log: 4900"), std::string::npos)
      << text.substr(note_line, note - note_line);
  // And the place may write again.
  Flood(-1);
  EXPECT_NE(ppx_test::ReadFileBytes(path_).find("] flood line -1\n"), std::string::npos);
}

// One place that logs for several parties (each browser's console) counts
// each party's lines apart: a flood of one leaves the others' lines written.
TEST_F(LogTest, NamedBudgetsAreCountedApartFromEachOtherAndFromThePlace) {
  g_now = 1000000;
  engine::SetLogClockForTesting(&TestClock);
  engine::ConfigureLog(path_, LOGSEVERITY_INFO);
  cef_set_log_hook(&Record);
  auto console = [](const std::string& budget, const std::string& text) {
    // File and line are the same for both parties, so nothing but the budget's name can keep their
    // counts apart.
    engine::LogWithBudget(budget, "host.cpp", 7, LOGSEVERITY_ERROR, text);  // one place for both
  };
  for (int i = 0; i < 500; ++i) console("console A", "A flood " + std::to_string(i));
  console("console B", "B error");
  LOG(ERROR) << "the place's own line";
  std::string text = ppx_test::ReadFileBytes(path_);
  EXPECT_EQ(static_cast<size_t>(engine::kLogLinesPerSource), CountOf(text, "] A flood "));
  EXPECT_NE(text.find(":ERROR:host.cpp(7)] B error\n"), std::string::npos) << "B has a budget of its own";
  EXPECT_NE(text.find("] the place's own line\n"), std::string::npos);
  EXPECT_NE(text.find(":host.cpp(7)] engine log: 100 lines of console A within 60 s"), std::string::npos);
  // 500 lines of A, one of B and one from LOG make 502, so the log's own notice about the limit is
  // not passed to the hook.
  EXPECT_EQ(seen_.size(), 502u) << "the hook sees every line, written or not";

  // Ending A's budget tells what it left out at once, and frees its room.
  engine::EndLogBudget("console A");
  text = ppx_test::ReadFileBytes(path_);
  EXPECT_NE(text.find(":host.cpp(7)] engine log: 400 more lines of console A were left out\n"),
            std::string::npos);
  // Still the same clock time: the line is written because the name starts with a fresh budget.
  console("console A", "A again");
  EXPECT_NE(ppx_test::ReadFileBytes(path_).find("] A again\n"), std::string::npos);
  engine::EndLogBudget("no such budget");
}

TEST_F(LogTest, LongMessagesAreCutAndARunStopsAtItsBound) {
  engine::ConfigureLog(path_, LOGSEVERITY_INFO);
  // Exactly 5000 bytes over the limit, the number the cut line must report.
  const std::string message(engine::kLogMaxMessageBytes + 5000, 'm');
  cef_log("writer.cc", 1, LOGSEVERITY_ERROR, message.c_str());
  std::string text = ppx_test::ReadFileBytes(path_);
  // The 200 bytes leave room for the line's prefix and the note about the cut.
  EXPECT_LT(text.size(), engine::kLogMaxMessageBytes + 200);
  EXPECT_NE(text.find(" ... (5000 more bytes left out)\n"), std::string::npos);

  // Many places, each within its own budget, together pass the run's bound.
  const uint64_t kAttempted = 2 * engine::kLogMaxBytesPerRun;
  // A place can write at most kLogLinesPerSource messages of full length, so this is the number of
  // places needed to attempt twice the bound. The division rounds down, and the added 1 makes up
  // for it.
  const int kPlaces =
      static_cast<int>(kAttempted / engine::kLogMaxMessageBytes / engine::kLogLinesPerSource) + 1;
  for (int place = 2; place < 2 + kPlaces; ++place) {
    for (int i = 0; i < engine::kLogLinesPerSource; ++i)
      cef_log("writer.cc", place, LOGSEVERITY_ERROR, message.c_str());
  }
  LOG(ERROR) << "after the bound";
  text = ppx_test::ReadFileBytes(path_);
  EXPECT_LE(text.size(), engine::kLogMaxBytesPerRun);
  // Guards the other side: the log may not give up more than two full messages short of its bound.
  EXPECT_GT(text.size(), engine::kLogMaxBytesPerRun - 2 * engine::kLogMaxMessageBytes);
  EXPECT_EQ(1u, CountOf(text, "its bound for one run; later lines are left out"));
  // That place had an unused budget, so the bound for the run overrides the budgets.
  EXPECT_EQ(text.find("after the bound"), std::string::npos);
}

TEST_F(LogTest, PassingCheckEvaluatesNoMessage) {
  int evaluated = 0;
  auto note = [&evaluated] { return ++evaluated; };
  // The message is streamed only on failure, so an expression with side effects must not be put
  // there.
  CHECK(1 + 1 == 2) << note();
  EXPECT_EQ(evaluated, 0);
}

TEST_F(LogTest, FailedCheckWritesItsLineAndEndsTheProcess) {
  // The death test's child runs this body again, so both use one fixed file.
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring shared = std::wstring(temp) + L"engine_fatal_check.log";
  // Removes what an earlier run may have left, so the FATAL line found below cannot be an old one.
  DeleteFileW(shared.c_str());
  engine::ConfigureLog(shared, LOGSEVERITY_INFO);
  HWND hwnd_ = nullptr;
  // The empty pattern accepts whatever the child prints; the proof is read from the file. The
  // variable's name appears in the expected text because CHECK writes out its condition.
  EXPECT_DEATH(CHECK(hwnd_), "");
  engine::ResetLog();
  std::string text = ppx_test::ReadFileBytes(shared);
  DeleteFileW(shared.c_str());
  EXPECT_NE(text.find(":FATAL:log_test.cpp("), std::string::npos) << text;
  EXPECT_NE(text.find("Check failed: hwnd_. "), std::string::npos);
}

}  // namespace
