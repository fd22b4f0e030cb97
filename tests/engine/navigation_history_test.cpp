/*
 * Checks the list behind Back and Forward: it is bounded in length, loses the entries ahead when a
 * new document arrives, and keeps no entry for an address over the length limit. The tests move
 * through it as a browser would, with Push for a new document and Revisit for an index that is
 * already kept. Both change what BackIndex and ForwardIndex answer next, so the indices are asked
 * for afresh after each move.
 */
#include "engine/src/navigation_history.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::NavigationHistory;

TEST(NavigationHistory, KeepsTheNewestEntriesOnly) {
  NavigationHistory history;
  // Ten more than fit, so pages 0 to 9 are dropped and page 10 becomes index 0.
  const int kPushed = static_cast<int>(NavigationHistory::kMaxEntries) + 10;
  for (int i = 0; i < kPushed; ++i) history.Push("http://page/" + std::to_string(i));
  ASSERT_EQ(NavigationHistory::kMaxEntries, history.size());
  EXPECT_EQ("http://page/10", history.UrlAt(0)) << "the oldest went first";
  // Back from the newest walks every kept entry, then stops.
  int steps = 0;
  while (history.CanGoBack()) {
    history.Revisit(history.BackIndex());
    ++steps;
  }
  // From the last index, kMaxEntries - 1, down to 0 takes one step fewer than there are entries.
  EXPECT_EQ(static_cast<int>(NavigationHistory::kMaxEntries) - 1, steps);
  EXPECT_EQ(1, history.ForwardIndex());
}

TEST(NavigationHistory, AnAddressTooLongIsShownWithoutAnEntry) {
  // The prefix has 13 characters, so the whole address is exactly as long as allowed, and one more
  // "q" is too much.
  const std::string longest = "http://page/?" + std::string(NavigationHistory::kMaxUrlLength - 13, 'q');
  const std::string too_long = longest + "q";
  ASSERT_EQ(NavigationHistory::kMaxUrlLength, longest.size());

  NavigationHistory history;
  history.Push("http://page/a");
  history.Push(longest);
  EXPECT_EQ(2u, history.size()) << "an address at the bound is kept";

  history.Push(too_long);
  EXPECT_EQ(2u, history.size());
  EXPECT_FALSE(history.CanGoForward());
  // Back leads to the entry before it, not past it.
  ASSERT_EQ(1, history.BackIndex());
  history.Revisit(history.BackIndex());
  EXPECT_EQ(longest, history.UrlAt(1));
  EXPECT_FALSE(history.CanGoForward()) << "nothing leads forward to a document without an entry";
  EXPECT_EQ(0, history.BackIndex());
}

TEST(NavigationHistory, ANewDocumentDropsTheEntriesAhead) {
  struct Case {
    const char* name;
    bool long_address;  // the new document's address is over the bound
  } cases[] = {{"kept address", false}, {"address too long", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NavigationHistory history;
    history.Push("http://page/a");
    history.Push("http://page/b");
    history.Push("http://page/c");
    // Going to the first of three entries leaves two ahead for the next Push to drop.
    history.Revisit(0);
    EXPECT_TRUE(history.CanGoForward());
    const std::string next = c.long_address
                                 ? "http://page/?" + std::string(NavigationHistory::kMaxUrlLength, 'q')
                                 : "http://page/d";
    history.Push(next);
    EXPECT_FALSE(history.CanGoForward());
    // Both cases drop b and c. The kept address then joins a, making 2; the long one adds nothing,
    // but a is still the way back.
    EXPECT_EQ(c.long_address ? 1u : 2u, history.size());
    ASSERT_EQ(0, history.BackIndex());
    EXPECT_EQ("http://page/a", history.UrlAt(history.BackIndex()));
  }
}

}  // namespace
