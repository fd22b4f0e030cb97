// The renderer processes as the browsers see them: each browser has one of
// its own, under the browser process's ids, which ends with the browser; and
// a navigation releases the old page's script context before the new one is
// created.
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
  EXPECT_TRUE(PumpUntil([&] {
    for (const Event& event : client->Events()) {
      if (event.name == "message:whoami") answer = event.detail;
    }
    return !answer.empty();
  }));
  return answer;
}

TEST(BrowserRenderer, EachBrowserHasARendererOfItsOwnThatEndsWithIt) {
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
  const std::string pid_two = answer_two.substr(answer_two.find(',') + 1);
  EXPECT_EQ(std::to_string(one->GetIdentifier()) + "," + pid_one, answer_one);
  EXPECT_EQ(std::to_string(two->GetIdentifier()) + "," + pid_two, answer_two);
  EXPECT_NE(pid_one, pid_two);
  EXPECT_NE(std::to_string(GetCurrentProcessId()), pid_one) << "the renderer is a process of its own";

  HANDLE process_one = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid_one)));
  ASSERT_NE(process_one, nullptr);
  CloseAndWait(first);
  EXPECT_EQ(WaitForSingleObject(process_one, 15000), static_cast<DWORD>(WAIT_OBJECT_0))
      << "the renderer ends with its browser";
  CloseHandle(process_one);
  EXPECT_EQ(AskRenderer(second, two), answer_two) << "the other browser's renderer goes on";
  EXPECT_FALSE(second->Has("OnRenderProcessTerminated"));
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

// Each way a renderer can be lost from under its browsers.
enum class Loss { kKilled, kMainThreadSilent, kFrozen };

// Whatever happened to the renderer, its browsers hear of it once, the process
// is gone, and the engine serves old and new browsers with a fresh one.
TEST(BrowserRenderer, ALostRendererIsReportedEndedAndReplaced) {
  struct Case {
    const char* name;
    Loss loss;
  };
  const Case kCases[] = {
      {"killed from outside", Loss::kKilled},
      {"main thread stops answering (chrome://hang)", Loss::kMainThreadSilent},
      {"every thread frozen", Loss::kFrozen},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ParentWindow parent;
    CefRefPtr<TestClient> client = new TestClient();
    const std::string before = HtmlUrl("<p>before</p>");
    CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), before);
    ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", before + " 200"));
    const std::string answer = AskRenderer(client, browser);
    const DWORD pid = static_cast<DWORD>(std::stoul(answer.substr(answer.find(',') + 1)));
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, pid);
    ASSERT_NE(process, nullptr);
    client->Clear();

    switch (c.loss) {
      case Loss::kKilled:
        ASSERT_TRUE(TerminateProcess(process, 1));
        break;
      case Loss::kMainThreadSilent:
        browser->GetMainFrame()->LoadURL("chrome://hang");
        break;
      case Loss::kFrozen:
        ASSERT_TRUE(FreezeProcess(pid));
        break;
    }
    // A browser created meanwhile lands on the lost renderer, or on the next.
    CefRefPtr<TestClient> meanwhile = new TestClient();
    const std::string meanwhile_url = HtmlUrl("<p>meanwhile</p>");
    OpenWindowed(meanwhile, parent.hwnd(), meanwhile_url);

    // The renderer is taken for hung after some seconds of silence.
    ASSERT_TRUE(client->WaitForEvent("OnRenderProcessTerminated", "", 40000));
    EXPECT_EQ(client->Count("OnRenderProcessTerminated"), 1);
    EXPECT_TRUE(
        client->Has("OnRenderProcessTerminated", std::to_string(static_cast<int>(TS_PROCESS_WAS_KILLED))));
    EXPECT_EQ(WaitForSingleObject(process, 10000), static_cast<DWORD>(WAIT_OBJECT_0))
        << "the lost renderer's process has ended";
    CloseHandle(process);
    EXPECT_FALSE(browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("whoami")))
        << "nothing is handed to a renderer that is gone";

    // The browser made meanwhile loaded in a working renderer, or heard that
    // its renderer was lost and loads when asked again.
    ASSERT_TRUE(PumpUntil([&] {
      return meanwhile->Has("OnLoadEnd", meanwhile_url + " 200") ||
             meanwhile->Has("OnRenderProcessTerminated");
    }));
    if (meanwhile->Has("OnRenderProcessTerminated")) {
      meanwhile->browser()->GetMainFrame()->LoadURL(meanwhile_url);
      EXPECT_TRUE(meanwhile->WaitForEvent("OnLoadEnd", meanwhile_url + " 200"));
    }

    // A browser created afterwards gets a working renderer of its own.
    CefRefPtr<TestClient> next = new TestClient();
    const std::string next_url = HtmlUrl("<p>next</p>");
    CefRefPtr<CefBrowser> next_browser = OpenWindowed(next, parent.hwnd(), next_url);
    ASSERT_TRUE(next->WaitForEvent("OnLoadEnd", next_url + " 200"));
    const std::string next_answer = AskRenderer(next, next_browser);
    EXPECT_NE(next_answer.substr(next_answer.find(',') + 1), std::to_string(pid));
    EXPECT_FALSE(next->Has("OnRenderProcessTerminated"));

    // And the first browser comes back when loaded again.
    const std::string after = HtmlUrl("<p>after</p>");
    browser->GetMainFrame()->LoadURL(after);
    EXPECT_TRUE(client->WaitForEvent("OnLoadEnd", after + " 200"));
    EXPECT_EQ(client->Count("OnRenderProcessTerminated"), 1);
    CloseAndWait(client);
    CloseAndWait(meanwhile);
    CloseAndWait(next);
  }
}

// An embedder waiting for a load hears of its end even when the renderer
// holding the document goes: the load fails, then the loading state ends,
// then the renderer's end is reported; the next load gets a new renderer.
TEST(BrowserRenderer, ALoadWhoseRendererEndsFailsAndItsLoadingStateEnds) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  const std::string url = HtmlUrl("<p>loading</p><script>EngineTest.Busy(120000);</script>");
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), url);
  ASSERT_TRUE(client->WaitForEvent("message:busy"));
  std::string pid;
  for (const Event& event : client->Events()) {
    if (event.name == "message:busy") pid = event.detail;
  }
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
  ASSERT_NE(process, nullptr);
  ASSERT_TRUE(browser->IsLoading());
  ASSERT_TRUE(TerminateProcess(process, 1));
  CloseHandle(process);

  ASSERT_TRUE(client->WaitForEvent("OnRenderProcessTerminated", "", 40000));
  std::vector<std::string> seen;
  bool after_busy = false;
  for (const Event& event : client->Events()) {
    after_busy = after_busy || event.name == "message:busy";
    if (after_busy && (event.name == "OnLoadError" || event.name == "OnLoadEnd" ||
                       event.name == "OnLoadingStateChange" || event.name == "OnRenderProcessTerminated")) {
      seen.push_back(event.name + " " + event.detail);
    }
  }
  EXPECT_THAT(seen,
              testing::ElementsAre(
                  "OnLoadError " + std::to_string(static_cast<int>(ERR_FAILED)) + " " + url,
                  "OnLoadingStateChange false",
                  "OnRenderProcessTerminated " + std::to_string(static_cast<int>(TS_PROCESS_WAS_KILLED))));
  EXPECT_FALSE(browser->IsLoading());

  const std::string next = HtmlUrl("<p>next</p>");
  browser->GetMainFrame()->LoadURL(next);
  EXPECT_TRUE(client->WaitForEvent("OnLoadEnd", next + " 200"));
  CloseAndWait(client);
}

// The launcher turns a game-core array of any length into one call: the
// values cross the process boundary and the script stack whole, both ways.
TEST(BrowserRenderer, TenThousandValuesCrossToThePageAndBack) {
  const int kCount = 10000;
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  const std::string page = HtmlUrl(
      "<p>many</p><script>window.onCall = function () {"
      " EngineTest.Ping('called', arguments.length, arguments[arguments.length - 1]); };"
      " function pingMany(n) { var list = []; for (var i = 0; i < n; ++i) list.push(i);"
      " EngineTest.Ping.apply(null, list); }</script>");
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), page);
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", page + " 200"));

  CefRefPtr<CefProcessMessage> call = CefProcessMessage::Create("call");
  for (int i = 0; i < kCount; ++i) call->GetArgumentList()->SetString(i, std::to_string(i));
  ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, call));
  EXPECT_TRUE(client->WaitForEvent("message:ping", "called,10000,9999")) << "native to page";

  std::string expected;
  for (int i = 0; i < kCount; ++i) expected += (i > 0 ? "," : "") + std::to_string(i);
  browser->GetMainFrame()->ExecuteJavaScript("pingMany(" + std::to_string(kCount) + ");", page, 0);
  EXPECT_TRUE(client->WaitForEvent("message:ping", expected)) << "page to native";
  EXPECT_FALSE(client->Has("OnRenderProcessTerminated"));
  CloseAndWait(client);
}

}  // namespace
}  // namespace engine_test
