/*
 * Covers PPX_DCHECK with a recording handler, with checks switched off, and with the default
 * handler that ends the process. The fixture installs Keep, which copies each failure into g_seen
 * for the test to inspect. Keep returns, so a test carries on after a failed check.
 */
#include "base/check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

struct Seen {
  std::string file;
  int line = 0;
  std::string condition;
  std::string message;
  int count = 0;
};
Seen g_seen;

void Keep(const ppx::base::CheckFailure& failure) {
  g_seen.file = failure.file;
  g_seen.line = failure.line;
  g_seen.condition = failure.condition;
  g_seen.message = failure.message;
  ++g_seen.count;
}

// Puts the handler and the switch back whatever the test does.
class CheckTest : public testing::Test {
 protected:
  void SetUp() override {
    // Cleared before each test, since g_seen is global and its count would carry over.
    g_seen = Seen();
    previous_ = ppx::base::SetCheckHandler(&Keep);
  }
  void TearDown() override {
    ppx::base::SetCheckHandler(previous_);
    ppx::base::SetChecksOn(true);
  }

 private:
  ppx::base::CheckHandler previous_ = nullptr;
};

TEST_F(CheckTest, TestProgramsHaveTheChecksOn) { EXPECT_TRUE(ppx::base::AreChecksOn()); }

TEST_F(CheckTest, AFailedCheckHandsItsPlaceConditionAndRuleToTheHandler) {
  const int limit = 3;
  PPX_DCHECK(limit < 2, "the limit stays below two");
  // Must stay directly below the check, because the expected line is worked out from this one.
  const int line = __LINE__ - 1;
  EXPECT_EQ(g_seen.count, 1);
  EXPECT_THAT(g_seen.file, testing::EndsWith("check_test.cpp"));
  EXPECT_EQ(g_seen.line, line);
  EXPECT_EQ(g_seen.condition, "limit < 2");
  EXPECT_EQ(g_seen.message, "the limit stays below two");

  PPX_DCHECK(limit > 2, "passes");
  EXPECT_EQ(g_seen.count, 1) << "a passing check reached the handler";
}

TEST_F(CheckTest, ChecksThatAreOffDoNotEvaluateTheirCondition) {
  ppx::base::SetChecksOn(false);
  int evaluated = 0;
  PPX_DCHECK(++evaluated == 0, "never evaluated");
  EXPECT_EQ(evaluated, 0);
  EXPECT_EQ(g_seen.count, 0);
}

// Uses no fixture, so Keep isn't installed and the default handler answers.
TEST(CheckDeathTest, TheDefaultHandlerWritesTheRuleAndEndsTheProcess) {
  EXPECT_DEATH(PPX_DCHECK(1 + 1 == 3, "sums hold"),
               "Check failed: check_test\\.cpp\\(\\d+\\): 1 \\+ 1 == 3: sums hold");
}

}  // namespace
