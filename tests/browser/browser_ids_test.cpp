// Browser ids, the registry of root windows and the ways a browser ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "browser/src/cef_win_util.h"
#include "browser/src/main_context.h"
#include "browser/src/ppx_cef.h"
#include "browser/src/root_window.h"
#include "browser/src/root_window_manager.h"
#include "tests/browser/browser_test_support.h"

namespace browser_test {
namespace {

// Opens real browsers and checks what a browser id means before, during and after its browser's
// life. A typical test creates a browser in a TestFrame, waits on a RecordingSink for an event
// that proves the page has loaded, then acts and asserts. The registry of root windows and the
// first sink are shared by the whole process. So a test has to leave the registry empty for the
// exact counts elsewhere to hold, and counts on the first sink are compared with a value taken
// beforehand.
size_t RootWindowCount() {
  ppx::easy_cef::RootWindowManager* manager = ppx::easy_cef::MainContext::Get()->GetRootWindowManager();
  return manager != nullptr ? manager->GetRootWindowCount() : 0;
}

TEST(BrowserIds, OperationsOnUnknownIdsDoNothing) {
  // Real ids are above 0, so -1 and 0 are invalid by form, while 987654 looks like an id but
  // belongs to no browser.
  for (int id : {-1, 0, 987654}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(ppx::easy_cef::CallJavascript(id, "f", {}));
    EXPECT_FALSE(ppx::easy_cef::AppendJavascript(id, 1, "1;"));
    ppx::easy_cef::LoadURL(id, HtmlUrl("<p>x</p>"));
    ppx::easy_cef::GoBack(id);
    ppx::easy_cef::SetBound(id, 10, 10);
    ppx::easy_cef::SetFocus(id);
    ppx::easy_cef::ShowDevTools(id);
    ppx::easy_cef::CloseDevTools(id);
    ppx::easy_cef::SetHostMapping(id, "127.0.0.1", "example.test", {"example.test"});
    // Nothing to wait for: it returns without the close's wait.
    const auto start = std::chrono::steady_clock::now();
    ppx::easy_cef::CloseBrowser(id);
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(ppx::easy_cef::RootWindowManager::kCloseWaitMs));
  }
  EXPECT_EQ(0u, RootWindowCount());
}

TEST(BrowserIds, AFrameThatIsNotThereIsNotRunIn) {
  TestFrame frame;
  RecordingSink sink;
  const std::string url = HtmlUrl("<p>frames</p>");
  const int id = OpenBrowser(frame, sink, url);
  ASSERT_TRUE(sink.WaitForEvent("OnLoadEnd", url));
  // The browser id is valid here and only the frame id is wrong, so the false comes from the frame
  // lookup.
  EXPECT_FALSE(ppx::easy_cef::AppendJavascript(id, sink.last_frame_id + 1000, "1;"));
  // A true result does not show that the script ran; the "ran" notification does.
  EXPECT_TRUE(ppx::easy_cef::AppendJavascript(id, sink.last_frame_id, "WenroApp.JSNotifyCppFunc('ran');"));
  EXPECT_TRUE(sink.WaitForEvent("OnJSNotify", "ran"));
  ppx::easy_cef::CloseBrowser(id);
}

TEST(BrowserIds, IdsFollowCreationAndTheFirstSinkHearsTheLastClose) {
  TestFrame frame_a;
  TestFrame frame_b;
  RecordingSink page_only;
  RecordingSink sink_b;
  const std::string url_a = HtmlUrl("<p>a</p>");
  ppx::easy_cef::CreateBrowser(frame_a.holder(), 200, 100, url_a, nullptr, &page_only, false, "", -1, 0, 0,
                               0);
  ASSERT_TRUE(page_only.WaitForEvent("OnLoadEnd", url_a));
  // With no browser sink, the id is taken from the page events. The list cannot be empty after the
  // wait above, and this sink serves one browser, so the last event will do.
  const int id_a = page_only.Events().back().browser_id;
  const int id_b = OpenBrowser(frame_b, sink_b, HtmlUrl("<p>b</p>"));
  ASSERT_GT(id_a, 0);
  EXPECT_GT(id_b, id_a);
  EXPECT_EQ(2u, RootWindowCount());

  // Earlier tests may have raised this count. If it stands at 3, the wait below ends at 4 and the
  // later check still demands 4.
  const int all_closed = FirstSink().Count("OnAllBrowsersClosed");
  ppx::easy_cef::CloseBrowser(id_b);
  // No pumping is needed before this check, because CloseBrowser itself waits for the browser to
  // go.
  EXPECT_TRUE(sink_b.Has("OnBrowserClosed"));
  EXPECT_EQ(1u, RootWindowCount());
  ppx::easy_cef::CloseBrowser(id_a);
  ASSERT_TRUE(PumpUntil([&] { return FirstSink().Count("OnAllBrowsersClosed") > all_closed; }));
  // The condition is never true, so this pumps messages for the full 200 ms and gives a second
  // notification time to show up.
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(all_closed + 1, FirstSink().Count("OnAllBrowsersClosed"));
  EXPECT_FALSE(sink_b.Has("OnAllBrowsersClosed"));
  EXPECT_EQ(0u, RootWindowCount());
  // A closed id is unknown from now on: nothing to wait for.
  const auto start = std::chrono::steady_clock::now();
  ppx::easy_cef::CloseBrowser(id_a);
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(ppx::easy_cef::RootWindowManager::kCloseWaitMs));
}

TEST(BrowserIds, BrowsersShareOneRequestContextThatAllowsPdfPlugins) {
  TestFrame frame_a;
  TestFrame frame_b;
  RecordingSink sink_a;
  RecordingSink sink_b;
  const int id_a = OpenBrowser(frame_a, sink_a, "about:blank");
  const int id_b = OpenBrowser(frame_b, sink_b, "about:blank");
  CefRefPtr<CefRequestContext> context_a =
      ppx::easy_cef::RootWindow::GetForBrowser(id_a)->GetBrowser()->GetHost()->GetRequestContext();
  CefRefPtr<CefRequestContext> context_b =
      ppx::easy_cef::RootWindow::GetForBrowser(id_b)->GetBrowser()->GetHost()->GetRequestContext();
  ASSERT_TRUE(context_a.get() != nullptr);
  // Both browsers use one context. It is not the global one, so it can have its own handler, yet
  // it shares the global context's storage.
  EXPECT_TRUE(context_a->IsSame(context_b));
  EXPECT_FALSE(context_a->IsGlobal());
  EXPECT_TRUE(context_a->IsSharingWith(CefRequestContext::GetGlobalContext()));
  CefRefPtr<CefRequestContextHandler> handler = context_a->GetHandler();
  ASSERT_TRUE(handler.get() != nullptr);
  // With a null manager the engine falls back to its default cookie manager.
  EXPECT_TRUE(handler->GetCookieManager().get() == nullptr);
  const struct {
    const char* mime_type;
    cef_plugin_policy_t policy;
    // The handler's return value: true tells the engine to use the policy written back, false to
    // keep its own. A blocked PDF plugin gives true and ALLOW; one already allowed gives false, as
    // nothing changes.
    bool changed;
    cef_plugin_policy_t after;
  } cases[] = {
      {"application/pdf", PLUGIN_POLICY_BLOCK, true, PLUGIN_POLICY_ALLOW},
      {"application/pdf", PLUGIN_POLICY_DISABLE, true, PLUGIN_POLICY_ALLOW},
      {"application/pdf", PLUGIN_POLICY_ALLOW, false, PLUGIN_POLICY_ALLOW},
      {"application/x-shockwave-flash", PLUGIN_POLICY_BLOCK, false, PLUGIN_POLICY_BLOCK},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mime_type);
    // The handler writes through the pointer, so each row needs a fresh, writable copy.
    cef_plugin_policy_t policy = row.policy;
    EXPECT_EQ(row.changed, handler->OnBeforePluginLoad(row.mime_type, "", "", nullptr, &policy));
    EXPECT_EQ(row.after, policy);
  }
  ppx::easy_cef::CloseBrowser(id_a);
  ppx::easy_cef::CloseBrowser(id_b);
}

TEST(BrowserIds, WithoutABrowserSinkPopupsReplaceThePage) {
  TestFrame frame;
  RecordingSink page_only;
  const std::string url = HtmlUrl("<p>opener</p>");
  const std::string target = HtmlUrl("<p>target</p>");
  ppx::easy_cef::CreateBrowser(frame.holder(), 200, 100, url, nullptr, &page_only, false, "", -1, -1, -1, -1);
  ASSERT_TRUE(page_only.WaitForEvent("OnLoadEnd", url));
  const int id = page_only.Events().back().browser_id;
  ASSERT_TRUE(ppx::easy_cef::AppendJavascript(id, page_only.last_frame_id, "window.open('" + target + "');"));
  // The target's load is reported to the opener's sink and the count stays at 1, so the popup's
  // address was loaded in the same browser instead of a second one.
  EXPECT_TRUE(page_only.WaitForEvent("OnLoadEnd", target));
  EXPECT_EQ(1u, RootWindowCount());
  ppx::easy_cef::CloseBrowser(id);
  EXPECT_EQ(0u, RootWindowCount());
}

TEST(BrowserClose, ABrowserWhoseParentGoesEndsAndIsForgotten) {
  TestFrame frame;
  RecordingSink sink;
  const std::string url = HtmlUrl("<p>parent goes</p>");
  const int id = OpenBrowser(frame, sink, url);
  ASSERT_TRUE(sink.WaitForEvent("OnLoadEnd", url));
  // Windows destroys child windows along with their parent, so the browser loses its window
  // without any call to CloseBrowser.
  DestroyWindow(frame.holder());
  ASSERT_TRUE(sink.WaitForEvent("OnBrowserClosed"));
  EXPECT_TRUE(PumpUntil([] { return RootWindowCount() == 0u; }));
  EXPECT_FALSE(ppx::easy_cef::CallJavascript(id, "f", {}));
}

// Returns the first top-level window with this class and title, or null. It can't tell two such
// windows apart, so an earlier one must be gone before the next is looked up.
HWND OwnRootWindow() { return FindWindowW(L"CEF Root Window Class", L"CEF Root Window"); }

TEST(BrowserClose, ABrowserWithoutParentLivesInAWindowOfItsOwn) {
  for (bool by_window : {false, true}) {
    SCOPED_TRACE(by_window ? "closed by its window" : "closed by id");
    RecordingSink sink;
    const std::string url = HtmlUrl("<p>own window</p>");
    ppx::easy_cef::CreateBrowser(nullptr, 320, 200, url, &sink, &sink, false, "", -1, -1, -1, -1);
    ASSERT_TRUE(sink.WaitForEvent("OnLoadEnd", url));
    HWND own = OwnRootWindow();
    ASSERT_NE(nullptr, own);
    RECT client;
    GetClientRect(own, &client);
    // A client rectangle starts at (0, 0), so right and bottom are its width and height. The size
    // asked for is thus that of the client area, without borders.
    EXPECT_EQ(320, client.right);
    EXPECT_EQ(200, client.bottom);
    // Different horizontal and vertical DPI: logged, nothing changes.
    ClearLog();
    RECT suggested = {0, 0, 100, 100};
    // The low word is the horizontal DPI (96), the high word the vertical (120). SendMessageW
    // returns after the window has handled the message, so the log can be read at once. Had the
    // suggested 100 x 100 rectangle been applied, the width would no longer be 320.
    SendMessageW(own, WM_DPICHANGED, MAKEWPARAM(96, 120), reinterpret_cast<LPARAM>(&suggested));
    EXPECT_TRUE(LogHas("NOT IMPLEMENTED Received non-square scaling factors"));
    GetClientRect(own, &client);
    EXPECT_EQ(320, client.right);
    const auto start = std::chrono::steady_clock::now();
    if (by_window) {
      // The window asks the browser to close and stays until it has.
      PostMessageW(own, WM_CLOSE, 0, 0);
      ASSERT_TRUE(sink.WaitForEvent("OnBrowserClosed"));
      EXPECT_TRUE(PumpUntil([&] { return !IsWindow(own); }));
    } else {
      // This call waits for the close, so the checks after it need no pumping, unlike the posted
      // WM_CLOSE above.
      ppx::easy_cef::CloseBrowser(sink.browser_id());
      EXPECT_TRUE(sink.Has("OnBrowserClosed"));
      EXPECT_FALSE(IsWindow(own));
    }
    EXPECT_TRUE(PumpUntil([] { return RootWindowCount() == 0u; }));
    // Short of the bound after which a close is forced.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::milliseconds(ppx::easy_cef::RootWindowManager::kCloseWaitMs));
  }
}

TEST(BrowserClose, TheWaitForABusyEngineIsBounded) {
  TestFrame frame;
  RecordingSink sink;
  // Closed by hand at the end, not by an owner: after a failed assertion the
  // engine's UI thread may still be held on it.
  sink.release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // A notification with this text makes the sink wait for |release| on the engine's UI thread. The
  // event is manual-reset, so it stays signalled once set.
  sink.block_on_notify = "block";
  const std::string url = HtmlUrl("<p>busy</p>");
  const int id = OpenBrowser(frame, sink, url);
  ASSERT_TRUE(sink.WaitForEvent("OnLoadEnd", url));
  // The sink holds the engine's UI thread: the close cannot finish.
  ASSERT_TRUE(ppx::easy_cef::AppendJavascript(id, sink.last_frame_id, "WenroApp.JSNotifyCppFunc('block');"));
  // The block must be in place before the close starts, or the close could finish first.
  ASSERT_TRUE(sink.WaitForEvent("OnJSNotify", "block"));
  ClearLog();
  const auto start = std::chrono::steady_clock::now();
  ppx::easy_cef::CloseBrowser(id);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(ppx::easy_cef::RootWindowManager::kCloseWaitMs));
  // The bounds end it, with room for a loaded machine; the sink holds the
  // engine for far longer.
  EXPECT_LT(waited, std::chrono::milliseconds(ppx::easy_cef::RootWindowManager::kCloseWaitMs +
                                              ppx::easy_cef::RootWindowManager::kForcedCloseWaitMs + 20000));
  EXPECT_TRUE(LogHas("forcing the close"));
  // Even the forced close needs the held thread, so CloseBrowser returns here with the browser
  // still alive.
  EXPECT_FALSE(sink.Has("OnBrowserClosed"));
  SetEvent(sink.release);
  ASSERT_TRUE(sink.WaitForEvent("OnBrowserClosed"));
  EXPECT_TRUE(PumpUntil([] { return RootWindowCount() == 0u; }));
  // Safe to close only now: OnBrowserClosed came through the engine's UI thread, so the sink no
  // longer waits on the event.
  CloseHandle(sink.release);
}

TEST(BrowserClose, ARootWindowWhoseBrowserNeverCameIsDropped) {
  TestFrame frame;
  HWND gone =
      CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, frame.holder(), nullptr, nullptr, nullptr);
  // Leaves a handle that is not null but names no window. A null parent would instead give the
  // browser a window of its own.
  DestroyWindow(gone);
  RecordingSink sink;
  ClearLog();
  ppx::easy_cef::CreateBrowser(gone, 100, 100, HtmlUrl("<p>nowhere</p>"), &sink, &sink, false, "", -1, 0, 0,
                               0);
  EXPECT_TRUE(PumpUntil([] { return RootWindowCount() == 0u; }));
  EXPECT_TRUE(LogHas("browser was not created"));
  EXPECT_FALSE(sink.Has("OnBrowserCreated"));
}

TEST(WindowUtilities, UserDataIsStoredWhateverTheLastErrorWas) {
  TestFrame frame;
  int marker = 0;
  // A stale error code from an earlier call must not make the store look
  // failed (a failed store ends the process).
  SetLastError(ERROR_ACCESS_DENIED);
  // Windows returns the previous value from such a store, and 0 means either an empty slot or a
  // failure; only the last error code tells them apart.
  ppx::easy_cef::SetWindowUserData(frame.holder(), &marker);
  EXPECT_EQ(&marker, ppx::easy_cef::GetWindowUserData<int*>(frame.holder()));
  // |marker| goes out of scope before |frame|, so the window must not keep its address.
  ppx::easy_cef::SetWindowUserData(frame.holder(), nullptr);
  EXPECT_EQ(nullptr, ppx::easy_cef::GetWindowUserData<int*>(frame.holder()));
}

}  // namespace
}  // namespace browser_test
