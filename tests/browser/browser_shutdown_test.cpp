// Run alone, in a process of its own (--fresh-registry): the registry as the
// launcher finds it at start, and the library's shutdown with browsers still
// open, which ends the engine for the rest of the process.
#include <gtest/gtest.h>

#include <chrono>

#include "browser/src/main_context.h"
#include "browser/src/ppx_cef.h"
#include "browser/src/root_window_manager.h"
#include "tests/browser/browser_test_support.h"

namespace browser_test {
extern bool g_shut_down;
namespace {

TEST(BrowserShutdown, FirstSinkRuleThenShutdownWithBrowsersOpen) {
  // The first browser has no browser-events sink: the second's is the first
  // one set, and it hears when the last browser went.
  TestFrame frame_a;
  TestFrame frame_b;
  RecordingSink page_only;
  RecordingSink sink_b;
  const std::string url_a = HtmlUrl("<p>a</p>");
  ppx::easy_cef::CreateBrowser(frame_a.holder(), 200, 100, url_a, nullptr, &page_only, false, "", -1, 0, 0,
                               0);
  ASSERT_TRUE(page_only.WaitForEvent("OnLoadEnd", url_a));
  const int id_a = page_only.Events().back().browser_id;
  const int id_b = OpenBrowser(frame_b, sink_b, HtmlUrl("<p>b</p>"));
  ASSERT_GT(id_b, id_a);
  ppx::easy_cef::CloseBrowser(id_b);
  EXPECT_FALSE(sink_b.Has("OnAllBrowsersClosed"));
  ppx::easy_cef::CloseBrowser(id_a);
  ASSERT_TRUE(sink_b.WaitForEvent("OnAllBrowsersClosed"));

  // Two browsers still open when the library shuts down: the engine closes
  // them; their events reach the application's sinks but nothing reaches
  // the registry, which has gone.
  TestFrame frame_c;
  TestFrame frame_d;
  RecordingSink sink_c;
  RecordingSink sink_d;
  const std::string url_c = HtmlUrl("<p>c</p>");
  const std::string url_d = HtmlUrl("<p>d</p>");
  ASSERT_GT(OpenBrowser(frame_c, sink_c, url_c), 0);
  ASSERT_GT(OpenBrowser(frame_d, sink_d, url_d), 0);
  ASSERT_TRUE(sink_c.WaitForEvent("OnLoadEnd", url_c));
  ASSERT_TRUE(sink_d.WaitForEvent("OnLoadEnd", url_d));
  sink_b.Clear();
  const auto start = std::chrono::steady_clock::now();
  ppx::easy_cef::Shutdown();
  g_shut_down = true;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "the shut-down ends";
  EXPECT_TRUE(sink_c.Has("OnBrowserClosed"));
  EXPECT_TRUE(sink_d.Has("OnBrowserClosed"));
  EXPECT_FALSE(sink_b.Has("OnAllBrowsersClosed"));
  EXPECT_FALSE(ppx::easy_cef::CallJavascript(sink_c.browser_id(), "f", {}));
}

}  // namespace
}  // namespace browser_test
