// A browser's life through the public operations, as the launcher drives it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "browser/src/main_context.h"
#include "browser/src/ppx_cef.h"
#include "browser/src/root_window_manager.h"
#include "tests/browser/browser_test_support.h"

namespace browser_test {
namespace {

using testing::ElementsAre;

// Takes a browser through creation, loading, placing, going back and closing, and checks which
// events its sink records and on which threads. Events arrive from the engine's threads while the
// test pumps messages, so a check usually follows a wait, except after CloseBrowser, which does
// its own waiting. Both tests close their browser, which leaves the shared registry empty for the
// next one.
size_t RootWindowCount() {
  ppx::easy_cef::RootWindowManager* manager = ppx::easy_cef::MainContext::Get()->GetRootWindowManager();
  return manager != nullptr ? manager->GetRootWindowCount() : 0;
}

// The names of |sink|'s events of the given kinds, in order.
std::vector<std::string> Only(RecordingSink& sink, const std::vector<std::string>& kinds) {
  std::vector<std::string> out;
  // Looping over the recorded names first keeps their order and any repeats, so a second
  // OnLoadStart would fail the comparison.
  for (const std::string& name : sink.Names()) {
    for (const std::string& kind : kinds) {
      if (name == kind) out.push_back(name);
    }
  }
  return out;
}

TEST(BrowserLifecycle, CreateLoadPlaceAndCloseFromTheApplication) {
  TestFrame frame;
  RecordingSink sink;
  const std::string first = HtmlUrl("<p>first</p>");
  const int id = OpenBrowser(frame, sink, first);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(sink.WaitForEvent("OnLoadEnd", first));
  EXPECT_TRUE(sink.Has("OnAddressChange", first));
  EXPECT_TRUE(sink.Has("OnContextCreated", first));
  EXPECT_THAT(Only(sink, {"OnBrowserCreated", "OnLoadStart", "OnLoadEnd"}),
              ElementsAre("OnBrowserCreated", "OnLoadStart", "OnLoadEnd"));

  // The browser's window is a child of the holder, placed by SetBound.
  HWND browser_window = GetWindow(frame.holder(), GW_CHILD);
  ASSERT_NE(nullptr, browser_window);
  ppx::easy_cef::SetBound(id, 250, 120);
  RECT rect;
  GetClientRect(browser_window, &rect);
  EXPECT_EQ(250, rect.right);
  EXPECT_EQ(120, rect.bottom);
  ppx::easy_cef::SetFocus(id);

  const std::string second = HtmlUrl("<p>second</p>");
  ppx::easy_cef::LoadURL(id, second);
  ASSERT_TRUE(sink.WaitForEvent("OnLoadEnd", second));
  EXPECT_TRUE(sink.Has("OnBeforeBrowse", second));
  // The first page's OnLoadEnd is already recorded; without clearing it, the wait after GoBack
  // would succeed at once.
  sink.Clear();
  ppx::easy_cef::GoBack(id);
  ASSERT_TRUE(sink.WaitForEvent("OnLoadEnd", first));

  // The first sink outlives single tests, so only the rise from this value counts.
  const int all_closed = FirstSink().Count("OnAllBrowsersClosed");
  ClearLog();
  ppx::easy_cef::CloseBrowser(id);
  EXPECT_TRUE(LogHas("ppx::easy_cef::CloseBrowser"));
  EXPECT_TRUE(LogHas("browser [" + std::to_string(id) + "] OnBeforeClose"));
  // Returned only once the browser has gone.
  EXPECT_TRUE(sink.Has("OnBrowserClosed"));
  EXPECT_EQ(0u, RootWindowCount());
  EXPECT_FALSE(IsWindow(browser_window));
  ASSERT_TRUE(PumpUntil([&] { return FirstSink().Count("OnAllBrowsersClosed") > all_closed; }));
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(all_closed + 1, FirstSink().Count("OnAllBrowsersClosed"));
  // The id was valid until the close; now it has to be refused like one never given out.
  EXPECT_FALSE(ppx::easy_cef::CallJavascript(id, "f", {}));
}

TEST(BrowserLifecycle, EventsArriveOnTheEngineThreadsTheInterfacesName) {
  TestFrame frame;
  RecordingSink sink;
  const std::string url = HtmlUrl("<p>threads</p>");
  const int id = OpenBrowser(frame, sink, url);
  ASSERT_TRUE(sink.WaitForEvent("OnLoadEnd", url));
  // Ensures that at least one IO thread event is recorded, so that branch of the loop below has
  // something to check.
  ASSERT_TRUE(sink.WaitForEvent("OnResourceLoadComplete"));
  // Closing before the events are read brings the closing events into the thread check too.
  ppx::easy_cef::CloseBrowser(id);
  for (const Event& event : sink.Events()) {
    SCOPED_TRACE(event.name);
    if (event.name == "OnBeforePopup" || event.name == "OnResourceLoadComplete" ||
        event.name == "OnBeforeResourceLoad") {
      EXPECT_EQ("IO", event.thread);
    } else if (event.name != "OnAllBrowsersClosed") {
      // OnAllBrowsersClosed is left out of the check; any other event not listed above must come
      // on the UI thread.
      EXPECT_EQ("UI", event.thread);
    }
  }
}

}  // namespace
}  // namespace browser_test
