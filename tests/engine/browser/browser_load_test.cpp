// Creation, navigation and closing of browsers: the events, their order and
// their threads, ids, superseded navigations, unknown schemes, close.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "include/base/cef_logging.h"
#include "include/cef_browser.h"
#include "include/cef_command_line.h"
#include "include/wrapper/cef_closure_task.h"
#include "tests/engine/browser/test_client.h"

namespace engine_test {
namespace {

using testing::ElementsAre;

// Only the events of one navigation's kinds, in order.
std::vector<std::string> LoadEvents(CefRefPtr<TestClient> client) {
  std::vector<std::string> names;
  for (const Event& event : client->Events()) {
    if (event.name.compare(0, 8, "message:") == 0 || event.name == "OnTitleChange" ||
        event.name == "OnPaint" || event.name == "OnDraggableRegionsChanged" || event.name == "OnGotFocus" ||
        event.name == "OnConsoleMessage") {
      continue;
    }
    names.push_back(event.name + (event.name == "OnLoadingStateChange" ? "(" + event.detail + ")" : ""));
  }
  return names;
}

TEST(BrowserLoad, CreationAndLoadRaiseEventsInOrderOnTheirThreads) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  std::string url = HtmlUrl("<title>first</title><p>hello</p>");
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), url);
  ASSERT_TRUE(browser.get() != nullptr);
  ASSERT_TRUE(client->WaitForEvent("OnLoadingStateChange", "false"));

  EXPECT_THAT(LoadEvents(client),
              ElementsAre("OnAfterCreated", "OnBeforeBrowse", "OnBeforeResourceLoad", "GetResourceHandler",
                          "OnResourceLoadComplete", "OnLoadingStateChange(true)", "OnAddressChange",
                          "OnLoadStart", "OnLoadEnd", "OnLoadingStateChange(false)"));
  for (const Event& event : client->Events()) {
    SCOPED_TRACE(event.name);
    bool io = event.name == "OnBeforeResourceLoad" || event.name == "GetResourceHandler" ||
              event.name == "OnResourceLoadComplete";
    EXPECT_EQ(io ? "IO" : "UI", event.thread);
    EXPECT_EQ(browser->GetIdentifier(), event.browser_id);
  }
  EXPECT_TRUE(client->Has("OnLoadEnd", url + " 200"));
  EXPECT_TRUE(client->Has("OnTitleChange", "first"));
  EXPECT_TRUE(client->Has("message:context-created", url));  // the renderer's OnContextCreated

  EXPECT_GE(browser->GetIdentifier(), 1);
  int64 frame_id = browser->GetMainFrame()->GetIdentifier();
  EXPECT_GT(frame_id, 0);
  EXPECT_LT(frame_id, int64{1} << 31);
  EXPECT_EQ(url, browser->GetMainFrame()->GetURL().ToString());

  // The host window: a child of the parent holding exactly one view at (0, 0)
  // that fills it.
  HWND host = browser->GetHost()->GetWindowHandle();
  ASSERT_TRUE(IsWindow(host));
  EXPECT_EQ(parent.hwnd(), GetParent(host));
  HWND view = GetWindow(host, GW_CHILD);
  ASSERT_TRUE(view != nullptr);
  EXPECT_EQ(nullptr, GetWindow(view, GW_HWNDNEXT));
  RECT host_rect, view_rect;
  GetClientRect(host, &host_rect);
  GetWindowRect(view, &view_rect);
  POINT origin = {view_rect.left, view_rect.top};
  ScreenToClient(host, &origin);
  EXPECT_EQ(0, origin.x);
  EXPECT_EQ(0, origin.y);
  EXPECT_EQ(host_rect.right, view_rect.right - view_rect.left);
  EXPECT_EQ(host_rect.bottom, view_rect.bottom - view_rect.top);

  client->Clear();
  CloseAndWait(client);
  EXPECT_THAT(client->Names(), ElementsAre("DoClose", "OnBeforeClose"));
  EXPECT_FALSE(IsWindow(host));
}

TEST(BrowserLoad, NoCallWaitsForABusyEngineUiThread) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), HtmlUrl("<p>busy</p>"));
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  // The engine's UI thread is kept busy for three seconds; every call of the
  // application's thread returns long before it is free again.
  std::atomic<bool> busy{true};
  CefPostTask(TID_UI, base::Bind(
                          [](std::atomic<bool>* flag) {
                            Sleep(3000);
                            *flag = false;
                          },
                          &busy));
  PumpUntil([] { return false; }, 100);
  ASSERT_TRUE(busy.load());
  CefRefPtr<TestClient> other = new TestClient();
  CefWindowInfo info;
  info.SetAsChild(parent.hwnd(), RECT{0, 0, 100, 100});
  EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, other.get(), "about:blank", CefBrowserSettings(), nullptr));
  browser->GetMainFrame()->LoadURL(HtmlUrl("<p>next</p>"));
  browser->GetMainFrame()->ExecuteJavaScript("document.title = 'x';", "", 0);
  EXPECT_TRUE(browser->GetHost()->GetWindowHandle() != nullptr);
  EXPECT_TRUE(browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create("nothing")));
  browser->GetHost()->SetFocus(true);
  browser->GetHost()->CloseBrowser(false);
  EXPECT_TRUE(busy.load()) << "a call waited for the engine's UI thread";
  ASSERT_TRUE(client->WaitForEvent("OnBeforeClose"));
  ASSERT_TRUE(other->WaitForEvent("OnAfterCreated"));
  CloseAndWait(other);
}

TEST(BrowserLoad, IdsStartAtOneAndAreNeverReused) {
  ParentWindow parent;
  CefRefPtr<TestClient> first = new TestClient();
  int first_id = OpenWindowed(first, parent.hwnd(), "about:blank")->GetIdentifier();
  CloseAndWait(first);
  CefRefPtr<TestClient> second = new TestClient();
  int second_id = OpenWindowed(second, parent.hwnd(), "about:blank")->GetIdentifier();
  EXPECT_GE(first_id, 1);
  EXPECT_GT(second_id, first_id);
  CloseAndWait(second);
}

TEST(BrowserLoad, ANavigationUnderWayIsSupersededWithAborted) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), "about:blank");
  ASSERT_TRUE(client->WaitForEvent("OnLoadingStateChange", "false"));
  std::string slow = HeldUrl("superseded");
  std::string fast = HtmlUrl("<p>second</p>");
  browser->GetMainFrame()->LoadURL(slow);
  ASSERT_TRUE(client->WaitForEvent("OnBeforeResourceLoad", slow));
  browser->GetMainFrame()->LoadURL(fast);
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", fast + " 200"));
  EXPECT_TRUE(client->Has("OnLoadError", "-3 " + slow));
  EXPECT_FALSE(client->Has("OnLoadEnd", slow + " 200"));
  EXPECT_EQ(fast, browser->GetMainFrame()->GetURL().ToString());
  ReleaseHeld("superseded");
  CloseAndWait(client);
}

// A large document is looked through for its resources away from the
// thread every browser shares; a navigation superseded or a browser closed
// meanwhile takes nothing from that scan when it ends. The engine scans one
// document at a time, in order, so once the next page (scanned after the big
// one) has loaded, the big one's scan has come back.
TEST(BrowserLoad, AScanThatEndsAfterItsNavigationStartsNothing) {
  const struct Case {
    const char* what;
    bool close;  // else a second navigation supersedes it
  } cases[] = {{"superseded", false}, {"closed", true}};
  ParentWindow parent;
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string tail = "late-tail-" + std::to_string(i);
    const std::string next_script = "next-script-" + std::to_string(i);
    const std::string big = ServerUrl(
        "/repeat?b=%3Cdiv%3Ea%20few%20words%3C/div%3E&n=400000"
        "&tail=%3Cscript%20src=%22/html?b=" +
        tail + "%22%3E%3C/script%3E");
    const std::string next = HtmlUrl("<script src=\"/html?b=" + next_script + "\"></script><p>next</p>");
    CefRefPtr<TestClient> client = new TestClient();
    CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), "about:blank");
    ASSERT_TRUE(client->WaitForEvent("OnLoadingStateChange", "false"));
    client->Clear();
    browser->GetMainFrame()->LoadURL(big);
    // The document has arrived: its scan is under way.
    ASSERT_TRUE(client->WaitForEvent("OnLoadStart", big, 30000));
    CefRefPtr<TestClient> next_client = client;
    if (c.close) {
      CloseAndWait(client);
      next_client = new TestClient();
      OpenWindowed(next_client, parent.hwnd(), next);
    } else {
      browser->GetMainFrame()->LoadURL(next);
    }
    EXPECT_TRUE(next_client->WaitForEvent("OnLoadEnd", next + " 200", 30000));
    EXPECT_EQ(next_client->Count("OnLoadEnd"), 1);
    if (!c.close) {
      EXPECT_TRUE(client->Has("OnLoadError", "-3 " + big));
    }
    bool tail_fetched = false;
    bool next_script_fetched = false;
    for (const ServedRequest& request : ServerJournal()) {
      if (request.path != "/html") continue;
      tail_fetched = tail_fetched || request.query.find(tail) != std::string::npos;
      next_script_fetched = next_script_fetched || request.query.find(next_script) != std::string::npos;
    }
    EXPECT_TRUE(next_script_fetched);
    EXPECT_FALSE(tail_fetched) << "the late scan started the left page's resources";
    CloseAndWait(next_client);
  }
}

TEST(BrowserLoad, HistoryGoesBackAndForward) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  std::string first = HtmlUrl("<title>one</title>");
  std::string second = HtmlUrl("<title>two</title>");
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), first);
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", first + " 200"));
  EXPECT_FALSE(browser->CanGoBack());
  browser->GetMainFrame()->LoadURL(second);
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", second + " 200"));
  EXPECT_TRUE(browser->CanGoBack());
  EXPECT_FALSE(browser->CanGoForward());
  client->Clear();
  browser->GoBack();
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", first + " 200"));
  EXPECT_TRUE(browser->CanGoForward());
  EXPECT_FALSE(browser->CanGoBack());
  browser->GoForward();
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", second + " 200"));
  EXPECT_TRUE(browser->CanGoBack());
  // A reload is no new entry: one step back is still the first page.
  client->Clear();
  browser->Reload();
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", second + " 200"));
  EXPECT_FALSE(browser->CanGoForward());
  client->Clear();
  browser->GoBack();
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", first + " 200"));
  CloseAndWait(client);
}

// A document whose address is too long for a history entry still loads;
// going back from it returns to the page before, and nothing leads forward
// to it again.
TEST(BrowserLoad, AnAddressTooLongForHistoryLoadsWithoutAnEntry) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  std::string first = HtmlUrl("<title>one</title>");
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), first);
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", first + " 200"));
  const std::string long_url = "http://given.invalid/long?" + std::string(100 * 1024, 'q');
  browser->GetMainFrame()->LoadString("<title>long</title>", long_url);
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", long_url + " 200"));
  EXPECT_EQ(long_url, browser->GetMainFrame()->GetURL().ToString());
  EXPECT_TRUE(browser->CanGoBack());
  client->Clear();
  browser->GoBack();
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", first + " 200"));
  EXPECT_FALSE(browser->CanGoForward());
  EXPECT_FALSE(browser->CanGoBack());
  CloseAndWait(client);
}

// The address change comes with the new history entry: an application that
// refuses an address by going back from there returns to the page before.
TEST(BrowserLoad, GoingBackFromTheAddressChangeReturnsToThePageBefore) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  std::string first = HtmlUrl("<title>one</title>");
  std::string refused = HtmlUrl("<title>refused</title>");
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), first);
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", first + " 200"));
  client->address_change = [refused](CefRefPtr<CefBrowser> b, const std::string& url) {
    if (url == refused) b->GoBack();
  };
  client->Clear();
  browser->GetMainFrame()->LoadURL(refused);
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", first + " 200"));
  EXPECT_FALSE(client->Has("OnLoadEnd", refused + " 200"));
  EXPECT_EQ(first, browser->GetMainFrame()->GetURL().ToString());
  EXPECT_TRUE(browser->CanGoForward());
  CloseAndWait(client);
}

// A page whose document and sub-resources together are more than one
// message to the renderer can carry fails its load instead of never ending,
// and the browser loads the next page as usual. The bound (the channel's, a
// quarter of a gigabyte) is lowered for this test by the engine's switch, so
// that it moves megabytes, not hundreds of them.
TEST(BrowserPageBound, ADocumentTooLargeToDeliverFailsItsLoad) {
  const std::string bound_text =
      CefCommandLine::GetGlobalCommandLine()->GetSwitchValue("engine-max-page-bytes").ToString();
  if (bound_text.empty())
    GTEST_SKIP() << "needs --engine-max-page-bytes (the test engine_browser_bound_test)";
  const size_t bound = std::stoul(bound_text);
  const size_t quarter = bound / 4;
  auto scripts = [quarter](int count) {
    std::string html;
    // A byte apart, so that no two share an address.
    for (int i = 0; i < count; ++i)
      html += "<script src=\"/big?n=" + std::to_string(quarter + i) + "\"></script>";
    return html + "<p>scripts</p>";
  };
  struct Case {
    const char* what;
    std::string html;
    bool from_server;  // else given by the host (LoadString)
    bool loads;
  } cases[] = {
      {"three quarters of the bound in scripts", scripts(3), true, true},
      {"five quarters of the bound in scripts", scripts(5), true, false},
      {"a document from the host above the bound", "<p>" + std::string(bound, 'd') + "</p>", false, false},
  };
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), "about:blank");
  ASSERT_TRUE(client->WaitForEvent("OnLoadingStateChange", "false"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    client->Clear();
    std::string url = "http://given.invalid/document";
    if (c.from_server) {
      url = HtmlUrl(c.html);
      browser->GetMainFrame()->LoadURL(url);
    } else {
      browser->GetMainFrame()->LoadString(c.html, url);
    }
    if (c.loads) {
      EXPECT_TRUE(client->WaitForEvent("OnLoadEnd", url + " 200"));
    } else {
      EXPECT_TRUE(client->WaitForEvent("OnLoadError", "-8 " + url));
      EXPECT_FALSE(client->Has("OnLoadEnd"));
    }
    EXPECT_TRUE(client->WaitForEvent("OnLoadingStateChange", "false"));
    EXPECT_FALSE(browser->IsLoading());
  }
  client->Clear();
  const std::string next = HtmlUrl("<p>light</p>");
  browser->GetMainFrame()->LoadURL(next);
  EXPECT_TRUE(client->WaitForEvent("OnLoadEnd", next + " 200"));
  CloseAndWait(client);
}

TEST(BrowserLoad, LoadStringShowsTheDocumentUnderItsUrlWithoutARequest) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), "about:blank");
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  client->Clear();
  const std::string url = "http://given.invalid/doc.html";
  browser->GetMainFrame()->LoadString("<title>given</title><p>text</p>", url);
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", url + " 200"));
  EXPECT_TRUE(client->Has("OnTitleChange", "given"));
  EXPECT_TRUE(client->Has("OnAddressChange", url));
  EXPECT_FALSE(client->Has("OnBeforeResourceLoad"));
  CloseAndWait(client);
}

TEST(BrowserLoad, ASlowServerHoldsUpNoOtherBrowser) {
  ParentWindow parent;
  CefRefPtr<TestClient> slow = new TestClient();
  CefRefPtr<TestClient> fast = new TestClient();
  // The slow answer comes only once the fast page has loaded.
  std::string slow_url = HeldUrl("holds-up-nothing");
  OpenWindowed(slow, parent.hwnd(), slow_url);
  ASSERT_TRUE(slow->WaitForEvent("OnBeforeResourceLoad"));
  OpenWindowed(fast, parent.hwnd(), HtmlUrl("<p>fast</p>"));
  const bool fast_loaded = fast->WaitForEvent("OnLoadEnd");
  EXPECT_TRUE(fast_loaded);
  EXPECT_FALSE(slow->Has("OnLoadEnd"));
  ReleaseHeld("holds-up-nothing");
  EXPECT_TRUE(slow->WaitForEvent("OnLoadEnd", slow_url + " 200"));
  CloseAndWait(fast);
  CloseAndWait(slow);
}

TEST(BrowserLoad, APageNavigatesItselfFromATimer) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  std::string target = ServerUrl("/html?b=%3Ctitle%3Emoved%3C%2Ftitle%3E");
  std::string page =
      HtmlUrl("<script>setTimeout(function() { location.href = '" + target + "'; }, 50);</script>");
  OpenWindowed(client, parent.hwnd(), page);
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", target + " 200"));
  // The first document ended its load before the page moved on.
  std::vector<Event> events = client->Events();
  auto first_end = std::find_if(events.begin(), events.end(), [&](const Event& e) {
    return e.name == "OnLoadEnd" && e.detail == page + " 200";
  });
  auto second_browse = std::find_if(events.begin(), events.end(), [&](const Event& e) {
    return e.name == "OnBeforeBrowse" && e.detail == target;
  });
  ASSERT_NE(events.end(), first_end);
  ASSERT_NE(events.end(), second_browse);
  EXPECT_LT(first_end - events.begin(), second_browse - events.begin());
  EXPECT_TRUE(client->WaitForEvent("OnTitleChange", "moved"));
  CloseAndWait(client);
}

std::mutex g_log_lock;
std::vector<std::string> g_log_lines;
void KeepLogLine(int /*severity*/, const char* /*file*/, int /*line*/, const char* message) {
  std::lock_guard<std::mutex> hold(g_log_lock);
  g_log_lines.push_back(message);
}

TEST(BrowserLoad, ConsoleOutputReachesTheClientThenTheEngineLog) {
  cef_set_log_hook(&KeepLogLine);
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  OpenWindowed(client, parent.hwnd(), HtmlUrl("<script>console.log('hello console');</script>"));
  ASSERT_TRUE(client->WaitForEvent("OnConsoleMessage", "hello console"));
  bool logged = PumpUntil([] {
    std::lock_guard<std::mutex> hold(g_log_lock);
    for (const std::string& line : g_log_lines) {
      if (line.find("hello console") != std::string::npos) return true;
    }
    return false;
  });
  cef_set_log_hook(nullptr);
  EXPECT_TRUE(logged);
  CloseAndWait(client);
}

TEST(BrowserLoad, UnknownSchemeAsksForProtocolExecutionThenFails) {
  // Handed to the system or not, the engine does not load it; a scheme no
  // program takes fails quietly.
  for (bool allow : {false, true}) {
    SCOPED_TRACE(allow ? "handed to the system" : "kept");
    ParentWindow parent;
    CefRefPtr<TestClient> client = new TestClient();
    client->allow_os_execution = allow;
    CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), "about:blank");
    ASSERT_TRUE(client->WaitForEvent("OnLoadingStateChange", "false"));
    client->Clear();
    const std::string url = "enginetest-nobody:track:1";
    browser->GetMainFrame()->LoadURL(url);
    ASSERT_TRUE(client->WaitForEvent("OnLoadError"));
    EXPECT_TRUE(client->Has("OnProtocolExecution", url));
    EXPECT_TRUE(client->Has("OnLoadError", "-302 " + url));
    EXPECT_FALSE(client->Has("OnBeforeResourceLoad"));
    // Handlers tell such failures apart by the frame's address.
    EXPECT_EQ(url, browser->GetMainFrame()->GetURL().ToString());
    CloseAndWait(client);
  }
}

TEST(BrowserLoad, CloseFromAnotherThreadEndsWithBeforeCloseAndNothingAfter) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), "about:blank");
  ASSERT_TRUE(client->WaitForEvent("OnLoadingStateChange", "false"));
  // A load under way when the close comes: it never ends. The answer is slow
  // enough that a close delayed by a loaded machine still comes before it.
  browser->GetMainFrame()->LoadURL(ServerUrl("/slow?ms=4000"));
  ASSERT_TRUE(client->WaitForEvent("OnBeforeResourceLoad"));
  client->Clear();
  std::thread([browser] { browser->GetHost()->CloseBrowser(false); }).join();
  ASSERT_TRUE(client->WaitForEvent("OnBeforeClose"));
  PumpUntil([] { return false; }, 4500);  // past the slow answer
  // The cancelled request may still report its end before OnBeforeClose;
  // nothing comes after it, and the load never ends.
  std::vector<std::string> names = client->Names();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ("DoClose", names.front());
  EXPECT_EQ("OnBeforeClose", names.back());
  EXPECT_FALSE(client->Has("OnLoadEnd"));
  EXPECT_FALSE(client->Has("OnLoadingStateChange"));
  EXPECT_EQ(nullptr, browser->GetHost()->GetWindowHandle());
}

TEST(BrowserLoad, ACloseWaitsForAHookUnderWayAndNoHookFollows) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  std::atomic<bool> in_hook{false};
  std::atomic<size_t> events_at_return{0};
  TestClient* recorder = client.get();  // the client owns the hook: no reference
  client->before_resource_load = [&in_hook, &events_at_return, recorder](CefRefPtr<CefRequest>,
                                                                         CefRefPtr<CefRequestCallback>) {
    in_hook = true;
    Sleep(800);
    events_at_return = recorder->Events().size();
    return RV_CONTINUE;
  };
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), HtmlUrl("<p>hook</p>"));
  ASSERT_TRUE(PumpUntil([&] { return in_hook.load(); }));
  browser->GetHost()->CloseBrowser(true);
  ASSERT_TRUE(client->WaitForEvent("OnBeforeClose"));
  ASSERT_TRUE(PumpUntil([&] { return events_at_return.load() != 0; }));
  PumpUntil([] { return false; }, 300);
  std::vector<std::string> names = client->Names();
  EXPECT_EQ("OnBeforeClose", names.back());
  // OnBeforeClose came only once the hook had returned.
  EXPECT_GE(names.size() - 1, events_at_return.load());
  EXPECT_FALSE(client->Has("GetResourceHandler"));
  EXPECT_FALSE(client->Has("OnLoadStart"));
}

TEST(BrowserLoad, DoCloseTrueLeavesTheWindowToTheApplication) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  client->do_close = [](CefRefPtr<CefBrowser> browser) {
    DestroyWindow(browser->GetHost()->GetWindowHandle());
    return true;
  };
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), "about:blank");
  browser->GetHost()->CloseBrowser(false);
  ASSERT_TRUE(client->WaitForEvent("OnBeforeClose"));
  EXPECT_TRUE(client->Has("DoClose"));
}

TEST(BrowserLoad, ClosingAWindowOfItsOwnAsksTheBrowserFirst) {
  struct Case {
    const char* name;
    bool application_keeps_it;  // DoClose answers true and destroys nothing
  };
  const Case cases[] = {{"engine closes", false}, {"application keeps it", true}};
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    CefRefPtr<TestClient> client = new TestClient();
    bool keep = row.application_keeps_it;
    client->do_close = [keep](CefRefPtr<CefBrowser>) { return keep; };
    CefWindowInfo info;
    info.SetAsPopup(nullptr, "own window");
    ASSERT_TRUE(
        CefBrowserHost::CreateBrowser(info, client.get(), "about:blank", CefBrowserSettings(), nullptr));
    ASSERT_TRUE(client->WaitForEvent("OnAfterCreated"));
    HWND window = client->browser()->GetHost()->GetWindowHandle();
    EXPECT_EQ(nullptr, GetParent(window));
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(client->WaitForEvent("DoClose"));
    if (keep) {
      PumpUntil([] { return false; }, 200);
      EXPECT_FALSE(client->Has("OnBeforeClose"));
      EXPECT_TRUE(IsWindow(window));
    } else {
      EXPECT_TRUE(client->WaitForEvent("OnBeforeClose"));
      EXPECT_TRUE(PumpUntil([window] { return !IsWindow(window); }));
    }
    if (keep) {
      client->do_close = nullptr;
      client->Clear();
      client->browser()->GetHost()->CloseBrowser(true);
      ASSERT_TRUE(client->WaitForEvent("OnBeforeClose"));
    }
  }
}

TEST(BrowserLoad, DestroyingTheParentClosesTheBrowser) {
  CefRefPtr<TestClient> client = new TestClient();
  {
    ParentWindow parent;
    OpenWindowed(client, parent.hwnd(), HtmlUrl("<p>parent goes</p>"));
    ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
    client->Clear();
  }
  ASSERT_TRUE(client->WaitForEvent("OnBeforeClose"));
  EXPECT_THAT(client->Names(), ElementsAre("OnBeforeClose"));
  // The engine goes on serving other browsers.
  ParentWindow parent;
  CefRefPtr<TestClient> next = new TestClient();
  OpenWindowed(next, parent.hwnd(), HtmlUrl("<p>next</p>"));
  EXPECT_TRUE(next->WaitForEvent("OnLoadEnd"));
  CloseAndWait(next);
}

TEST(BrowserLoad, RendererCrashIsReportedAndTheNextNavigationStartsANewOne) {
  // "chrome://crash/fault" faults for real in the renderer, past its
  // unhandled-exception filter.
  for (const char* crash_url : {"chrome://crash", "chrome://crash/fault"}) {
    SCOPED_TRACE(crash_url);
    ParentWindow parent;
    CefRefPtr<TestClient> client = new TestClient();
    CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), HtmlUrl("<p>before</p>"));
    ASSERT_TRUE(client->WaitForEvent("OnLoadingStateChange", "false"));
    browser->GetMainFrame()->LoadURL(crash_url);
    // A fault goes to Wine's debugger first, whose report takes long on a busy machine.
    ASSERT_TRUE(client->WaitForEvent("OnRenderProcessTerminated", "", 60000));
    client->Clear();
    std::string after = HtmlUrl("<title>after</title><p>after</p>");
    browser->GetMainFrame()->LoadURL(after);
    ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", after + " 200"));
    EXPECT_TRUE(client->WaitForEvent("OnTitleChange", "after"));
    EXPECT_TRUE(client->Has("message:context-created", after));
    CloseAndWait(client);
  }
}

}  // namespace
}  // namespace engine_test
