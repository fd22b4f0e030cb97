// Page console lines that no display handler takes go to the engine's log,
// within a budget of each browser's own.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "include/cef_browser.h"
#include "tests/engine/browser/test_client.h"

namespace engine_test {
namespace {

size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

TEST(BrowserConsole, OnePagesFloodLeavesAnotherPagesErrorsInTheLog) {
  ParentWindow parent;
  // Three times what one console may write in a minute.
  CefRefPtr<TestClient> flood = new TestClient();
  OpenWindowed(
      flood, parent.hwnd(),
      HtmlUrl("<script>for (var i = 0; i < 300; ++i) console.error('console flood ' + i);</script>"));
  ASSERT_TRUE(flood->WaitForEvent("OnConsoleMessage", "console flood 299"));
  ASSERT_TRUE(flood->WaitForEvent("OnLoadEnd"));

  const std::string marker = "an error of the quiet page " + std::to_string(GetTickCount64());
  CefRefPtr<TestClient> quiet = new TestClient();
  OpenWindowed(quiet, parent.hwnd(), HtmlUrl("<script>console.error('" + marker + "');</script>"));
  ASSERT_TRUE(quiet->WaitForEvent("OnConsoleMessage", marker));
  // The line is written right after the handler was asked.
  EXPECT_TRUE(PumpUntil([&] { return EngineLog().find("Console: " + marker) != std::string::npos; }))
      << "the other browser's console error is in the log";
  // The flood itself stays within its own budget.
  EXPECT_EQ(100u, CountOf(EngineLog(), "Console: console flood "));
  CloseAndWait(quiet);
  CloseAndWait(flood);
}

}  // namespace
}  // namespace engine_test
