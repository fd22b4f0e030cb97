// A page's scripts that hoard memory are refused past their heap's bound:
// the script that asked gets an error ("alloc failed") it can catch, the heap never holds
// more than the bound, and the page's next scripts run as usual.
#include "engine/page/script_memory_limit.h"

#include <duktape.h>
#include <gmock/gmock.h>

#include <string>

#include "engine/page/script_heap_limits.h"
#include "page_fixture.h"

namespace page {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

constexpr size_t kLimit = size_t{8} << 20;

// The page fixture over a heap bounded to kLimit.
class ScriptMemoryLimitTest : public PageTest {
 protected:
  ScriptMemoryLimitTest() {
    duk_destroy_heap(ctx_);
    ctx_ = CreateBoundedHeap(&limits_, nullptr);
  }
  ~ScriptMemoryLimitTest() override {
    // The heap goes while its limits still exist.
    page_.reset();
    duk_destroy_heap(ctx_);
    ctx_ = nullptr;
  }

  int refusals_reported_ = 0;
  ScriptHeapLimits limits_{ScriptTimeLimit(), ScriptMemoryLimit(kLimit, [this] { ++refusals_reported_; })};
};

TEST_F(ScriptMemoryLimitTest, HoardingScriptsGetAnErrorAndThePageGoesOn) {
  // Each shape grows the heap its own way: many small blocks, one block
  // grown in place, and one block asked for at once.
  struct Case {
    const char* name;
    const char* hoard;
  };
  const Case cases[] = {
      {"many strings",
       "var kept = [], piece = new Array(4096).join('x'); for (var i = 0; ; ++i) kept.push(piece + i);"},
      {"one growing array", "var kept = []; for (var i = 0; ; ++i) kept[i] = i;"},
      {"one huge buffer", "var kept = new Uint8Array(64 * 1024 * 1024);"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    console_.clear();
    Open(std::string("<script>var caught = '';"
                     "try { ") +
         row.hoard +
         " } catch (e) { kept = null; caught = String(e); }</script>"
         "<script>var after = [1, 2, 3].join('-');</script>");
    EXPECT_EQ(Eval("caught"), "Error: alloc failed");
    EXPECT_EQ(Eval("after"), "1-2-3") << "the page's next script still runs";
    EXPECT_LE(limits_.memory.used(), kLimit);
  }
  EXPECT_EQ(refusals_reported_, 1) << "the first refusal is reported, not every one";

  // Uncaught, the error reaches the page's console.
  Open(
      "<script>var kept = [], piece = new Array(4096).join('y'); for (;;) kept.push(piece + "
      "kept.length);</script>");
  EXPECT_THAT(console_, Contains(HasSubstr("Uncaught Error: alloc failed")));
}

TEST(ScriptMemoryLimit, CountsWhatItHandsOutAndKeepsARefusedBlock) {
  ScriptMemoryLimit limit(1000);
  void* a = limit.Allocate(600);
  ASSERT_NE(a, nullptr);
  static_cast<char*>(a)[599] = 'a';
  EXPECT_EQ(limit.used(), 600u);
  EXPECT_EQ(limit.Allocate(401), nullptr) << "past the limit";
  EXPECT_EQ(limit.Reallocate(a, 1001), nullptr) << "grown past the limit";
  EXPECT_EQ(static_cast<char*>(a)[599], 'a') << "a refused growth leaves the block as it was";
  void* b = limit.Reallocate(a, 1000);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<char*>(b)[599], 'a');
  EXPECT_EQ(limit.used(), 1000u);
  b = limit.Reallocate(b, 10);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(limit.used(), 10u);
  EXPECT_EQ(limit.Allocate(static_cast<size_t>(-1)), nullptr) << "no overflow of the block's header";
  EXPECT_EQ(limit.Reallocate(b, 0), nullptr);
  EXPECT_EQ(limit.used(), 0u);
}

}  // namespace
}  // namespace page
