// The renderer process as the browsers see it: one renderer serves them all
// under the browser process's ids, and a navigation releases the old
// page's script context before the new one is created.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "tests/engine/browser/test_client.h"

namespace engine_test {
namespace {

// "id,pid" as the renderer answers "whoami" for |browser|.
std::string AskRenderer(CefRefPtr<TestClient> client, CefRefPtr<CefBrowser> browser) {
  EXPECT_TRUE(browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("whoami")));
  std::string answer;
  EXPECT_TRUE(WaitFor([&] {
    for (const Event& event : client->Events()) {
      if (event.name == "message:whoami") answer = event.detail;
    }
    return !answer.empty();
  }));
  return answer;
}

TEST(BrowserRenderer, OneRendererServesEveryBrowserUnderTheSameIds) {
  ParentWindow parent;
  CefRefPtr<TestClient> first = new TestClient();
  CefRefPtr<TestClient> second = new TestClient();
  CefRefPtr<CefBrowser> one = OpenWindowed(first, parent.hwnd(), HtmlUrl("<p>one</p>"));
  CefRefPtr<CefBrowser> two = OpenWindowed(second, parent.hwnd(), HtmlUrl("<p>two</p>"));
  ASSERT_TRUE(first->WaitForEvent("OnLoadEnd"));
  ASSERT_TRUE(second->WaitForEvent("OnLoadEnd"));
  const std::string answer_one = AskRenderer(first, one);
  const std::string answer_two = AskRenderer(second, two);
  const std::string pid_one = answer_one.substr(answer_one.find(',') + 1);
  EXPECT_EQ(std::to_string(one->GetIdentifier()) + "," + pid_one, answer_one);
  EXPECT_EQ(std::to_string(two->GetIdentifier()) + "," + pid_one, answer_two);
  EXPECT_NE(std::to_string(GetCurrentProcessId()), pid_one) << "the renderer is a process of its own";
  CloseAndWait(first);
  CloseAndWait(second);
}

TEST(BrowserRenderer, ANavigationReleasesTheOldContextBeforeTheNewOneIsCreated) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  const std::string before = HtmlUrl("<p>before</p>");
  const std::string after = HtmlUrl("<p>after</p><script>EngineTest.Ping('after');</script>");
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), before);
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", before + " 200"));
  client->Clear();
  browser->GetMainFrame()->LoadURL(after);
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", after + " 200"));
  std::vector<std::string> seen;
  for (const Event& event : client->Events()) {
    if (event.name.compare(0, 8, "message:") == 0 || event.name == "OnLoadStart" ||
        event.name == "OnLoadEnd") {
      seen.push_back(event.name + " " + event.detail);
    }
  }
  EXPECT_THAT(seen, testing::ElementsAre("OnLoadStart " + after, "message:context-released ",
                                         "message:context-created " + after, "message:ping after",
                                         "OnLoadEnd " + after + " 200"));
  CloseAndWait(client);
}

}  // namespace
}  // namespace engine_test
