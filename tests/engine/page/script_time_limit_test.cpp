// Runs of a page's scripts that never end are stopped after the heap's time
// limit; the page's next script, handler or timer then runs as usual.
#include "engine/page/script_time_limit.h"

#include <duktape.h>
#include <gmock/gmock.h>

#include "engine/page/script_heap_limits.h"
#include "page_fixture.h"

namespace page {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// The page fixture over a heap that has a short time limit.
class ScriptTimeLimitTest : public PageTest {
 protected:
  ScriptTimeLimitTest() {
    duk_destroy_heap(ctx_);
    ctx_ = CreateBoundedHeap(&limits_, nullptr);
  }
  ~ScriptTimeLimitTest() override {
    // The heap goes while its limit still exists.
    page_.reset();
    duk_destroy_heap(ctx_);
    ctx_ = nullptr;
  }

  int timeouts_ = 0;
  ScriptHeapLimits limits_{ScriptTimeLimit(std::chrono::milliseconds(200), [this] { ++timeouts_; }),
                           ScriptMemoryLimit()};
};

TEST_F(ScriptTimeLimitTest, EndlessScriptsStopAndTheNextOneRuns) {
  // Catch and finally clauses do not get to start the loop again.
  Open(
      "<script>var ran = [];</script>"
      "<script>ran.push('loop'); for (;;) {}</script>"
      "<script>try { for (;;) {} } catch (e) { for (;;) {} }</script>"
      "<script>try { for (;;) {} } finally { for (;;) {} }</script>"
      "<script>ran.push('next');</script>");
  EXPECT_EQ(Eval("ran.join()"), "loop,next");
  EXPECT_EQ(timeouts_, 3);
  EXPECT_THAT(console_, Contains(HasSubstr("error: Uncaught RangeError")));
}

TEST_F(ScriptTimeLimitTest, EndlessHandlersAndTimersStop) {
  Open(
      "<button id='b' style='position: absolute; left: 0px; top: 0px; width: 80px; height: 30px'"
      " onclick='clicks++; if (clicks == 1) for (;;) {}'>b</button>"
      "<script>var clicks = 0, ticks = 0;"
      "setTimeout(function () { ticks++; for (;;) {} }, 10);"
      "setTimeout(function () { ticks++; }, 20);</script>");
  page_->Layout(200, 100);
  ASSERT_TRUE(page_->Click(10, 10));
  EXPECT_EQ(timeouts_, 1);
  ASSERT_TRUE(page_->Click(10, 10));
  EXPECT_EQ(Eval("clicks"), "2");

  ASSERT_EQ(timers_.size(), 2u);
  for (const auto& timer : std::map<int, Timer>(timers_)) page_->RunTimer(timer.first);
  EXPECT_EQ(Eval("ticks"), "2");
  EXPECT_EQ(timeouts_, 2);
  EXPECT_TRUE(page_->Execute("clicks = 0;", kUrl));
}

TEST_F(ScriptTimeLimitTest, GettersReadFromOutsideScriptsStop) {
  Open(
      "<button id='b' style='position: absolute; left: 0px; top: 0px; width: 80px; height: 30px'>b</button>"
      "<script>Object.defineProperty(document.getElementById('b'), 'onclick',"
      " {get: function () { for (;;) {} }});</script>");
  page_->Layout(200, 100);
  EXPECT_TRUE(page_->Click(10, 10));
  EXPECT_EQ(timeouts_, 1);
  EXPECT_THAT(console_, Contains(HasSubstr("RangeError")));
}

TEST_F(ScriptTimeLimitTest, NestedRunsShareTheOutermostClock) {
  // Handlers dispatched from inside a script get no fresh limit of their
  // own: a script that clicks for ever is stopped all the same.
  Open("<button id='b' onclick='clicks++'>b</button><script>var clicks = 0;</script>");
  EXPECT_FALSE(page_->Execute("for (;;) document.getElementById('b').click();", kUrl));
  EXPECT_NE(Eval("clicks"), "0");
  EXPECT_EQ(timeouts_, 1);
}

}  // namespace
}  // namespace page
