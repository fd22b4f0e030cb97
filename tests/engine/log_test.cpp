#include <gtest/gtest.h>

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

void Record(int severity, const char* file, int /*line*/, const char* message) {
  if (g_seen) g_seen->push_back({severity, file, message});
}

// Routes the log into a temporary file and records what the hook sees.
class LogTest : public testing::Test {
 protected:
  void SetUp() override {
    g_seen = &seen_;
    path_ = dir_.File(L"engine.log");
  }
  void TearDown() override {
    cef_set_log_hook(nullptr);
    g_seen = nullptr;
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
  EXPECT_EQ(text.find("] i\n"), std::string::npos) << "the hook does not change the file's filter";
  EXPECT_NE(text.find("] e\n"), std::string::npos);
}

TEST_F(LogTest, DisabledSeverityWritesNothing) {
  engine::ConfigureLog(path_, LOGSEVERITY_DISABLE);
  LOG(ERROR) << "not written";
  EXPECT_EQ(ppx_test::ReadFileBytes(path_), "");
}

TEST_F(LogTest, NotImplementedIsAnErrorLine) {
  cef_set_log_hook(&Record);
  NOTIMPLEMENTED() << "Received non-square scaling factors";
  ASSERT_EQ(seen_.size(), 1u);
  EXPECT_EQ(seen_[0].severity, LOGSEVERITY_ERROR);
  EXPECT_EQ(seen_[0].message, "NOT IMPLEMENTED Received non-square scaling factors");
}

TEST_F(LogTest, PassingCheckEvaluatesNoMessage) {
  int evaluated = 0;
  auto note = [&evaluated] { return ++evaluated; };
  CHECK(1 + 1 == 2) << note();
  EXPECT_EQ(evaluated, 0);
}

TEST_F(LogTest, FailedCheckWritesItsLineAndEndsTheProcess) {
  // The death test's child runs this body again, so both use one fixed file.
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring shared = std::wstring(temp) + L"engine_fatal_check.log";
  DeleteFileW(shared.c_str());
  engine::ConfigureLog(shared, LOGSEVERITY_INFO);
  HWND hwnd_ = nullptr;
  EXPECT_DEATH(CHECK(hwnd_), "");
  engine::ResetLog();
  std::string text = ppx_test::ReadFileBytes(shared);
  DeleteFileW(shared.c_str());
  EXPECT_NE(text.find(":FATAL:log_test.cpp("), std::string::npos) << text;
  EXPECT_NE(text.find("Check failed: hwnd_. "), std::string::npos);
}

}  // namespace
