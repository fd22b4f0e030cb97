// Off-screen browsers: the page's picture through OnPaint, its size and
// scale, repaints, clicks; window.open and popups; developer tools; the
// page bridge (an extension calling native code, native code calling the
// page).
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "include/wrapper/cef_closure_task.h"
#include "tests/engine/browser/test_client.h"

namespace engine_test {
namespace {

CefRefPtr<CefBrowser> OpenWindowless(CefRefPtr<TestClient> client, const std::string& url) {
  client->windowless = true;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), url, CefBrowserSettings(), nullptr));
  EXPECT_TRUE(client->WaitForEvent("OnAfterCreated"));
  return client->browser();
}

uint32_t PaintedAt(CefRefPtr<TestClient> client, int x, int y) {
  std::lock_guard<std::mutex> hold(client->lock);
  if (x >= client->paint_width || y >= client->paint_height) return 0;
  return client->paint_pixels[static_cast<size_t>(y) * client->paint_width + x];
}

const char kBoxPage[] =
    "<body style=\"background-color:#FFFFFF\">"
    "<div style=\"position:absolute;left:10px;top:20px;width:50px;height:30px;background-color:#00FF00\""
    " onclick=\"window.open('/html?b=popup')\"></div></body>";

TEST(BrowserOsr, OnPaintGetsThePageAsBgraWithItsDirtyArea) {
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> browser = OpenWindowless(client, HtmlUrl(kBoxPage));
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  ASSERT_TRUE(client->WaitForEvent("OnPaint", "200x100"));
  EXPECT_EQ(nullptr, browser->GetHost()->GetWindowHandle());
  EXPECT_TRUE(browser->GetHost()->IsWindowRenderingDisabled());
  EXPECT_EQ(0xFF00FF00u, PaintedAt(client, 30, 30));  // BGRA: alpha, red, green, blue from the top byte
  EXPECT_EQ(0xFFFFFFFFu, PaintedAt(client, 100, 80));
  EXPECT_EQ(0xFFFFFFFFu, PaintedAt(client, 9, 30));

  // A change repaints only what changed.
  int paints = client->paint_count;
  browser->GetMainFrame()->ExecuteJavaScript(
      "document.getElementsByTagName('div')[0].style.backgroundColor = '#0000FF';", "", 0);
  ASSERT_TRUE(PumpUntil([&] { return PaintedAt(client, 30, 30) == 0xFF0000FFu; }));
  {
    std::lock_guard<std::mutex> hold(client->lock);
    EXPECT_GT(client->paint_count, paints);
    ASSERT_EQ(1u, client->paint_dirty.size());
    EXPECT_EQ(CefRect(10, 20, 50, 30), client->paint_dirty[0]);
  }
  // Invalidate: the whole view again.
  browser->GetHost()->Invalidate(PET_VIEW);
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> hold(client->lock);
    return client->paint_dirty.size() == 1 && client->paint_dirty[0] == CefRect(0, 0, 200, 100);
  }));
  CloseAndWait(client);
}

TEST(BrowserOsr, ResizeAndScaleChangeThePicture) {
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> browser = OpenWindowless(client, HtmlUrl(kBoxPage));
  ASSERT_TRUE(client->WaitForEvent("OnPaint", "200x100"));
  {
    std::lock_guard<std::mutex> hold(client->lock);
    client->view_width = 120;
    client->view_height = 80;
  }
  browser->GetHost()->WasResized();
  ASSERT_TRUE(client->WaitForEvent("OnPaint", "120x80"));
  {
    std::lock_guard<std::mutex> hold(client->lock);
    client->scale = 2.0f;
  }
  browser->GetHost()->NotifyScreenInfoChanged();
  ASSERT_TRUE(client->WaitForEvent("OnPaint", "240x160"));
  EXPECT_EQ(0xFF00FF00u, PaintedAt(client, 21, 41));  // the box's top left corner, doubled
  EXPECT_EQ(0xFFFFFFFFu, PaintedAt(client, 19, 41));
  CloseAndWait(client);
}

// Far above a round trip on a loaded machine; far below the minutes a burst
// of resizes held the browser up for when each was laid out and painted.
constexpr int kAnswerWithinMs = 30000;
// The engine's bound on a picture's side (kMaxViewSide).
constexpr int kViewBound = 4096;

// A green page that answers the bridge: native -> page -> native.
const char kAnsweringPage[] =
    "<body style=\"background-color:#00FF00\">"
    "<script>window.onCall = function (n) { EngineTest.Ping('answer', n); };</script></body>";

bool RoundTrip(CefRefPtr<TestClient> client, CefRefPtr<CefBrowser> browser, const std::string& tag) {
  CefRefPtr<CefProcessMessage> call = CefProcessMessage::Create("call");
  call->GetArgumentList()->SetString(0, tag);
  return browser->SendProcessMessage(PID_RENDERER, call) &&
         client->WaitForEvent("message:ping", "answer," + tag, kAnswerWithinMs);
}

std::vector<std::string> PaintSizes(CefRefPtr<TestClient> client) {
  std::vector<std::string> sizes;
  for (const Event& event : client->Events()) {
    if (event.name == "OnPaint") sizes.push_back(event.detail);
  }
  return sizes;
}

// 1000 quick resizes, each to a new size, the last 3000 x 3000: pictures
// large enough that painting each of them would hold the browser up for
// longer than the bridge is given to answer.
void ResizeBurst(CefRefPtr<TestClient> client, CefRefPtr<CefBrowser> browser) {
  for (int i = 1; i <= 1000; ++i) {
    {
      std::lock_guard<std::mutex> hold(client->lock);
      client->view_width = 2000 + i;
      client->view_height = 2000 + i;
    }
    browser->GetHost()->WasResized();
  }
}

// 1000 quick resizes: the latest size wins, the bridge answers right after,
// and the picture that follows has the last size.
TEST(BrowserOsr, ABurstOfResizesEndsInThePictureOfTheLastSizeAndTheBridgeAnswers) {
  const struct {
    const char* name;
    bool on_engine_ui_thread;  // inside one task there: the burst is one layout and one paint
  } cases[] = {{"from the application's thread", false}, {"from the engine's UI thread", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CefRefPtr<TestClient> client = new TestClient();
    CefRefPtr<CefBrowser> browser = OpenWindowless(client, HtmlUrl(kAnsweringPage));
    ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
    ASSERT_TRUE(client->WaitForEvent("OnPaint", "200x100"));
    client->Clear();
    if (c.on_engine_ui_thread) {
      std::atomic<bool> done{false};
      CefPostTask(TID_UI, base::Bind(
                              [](CefRefPtr<TestClient> client, CefRefPtr<CefBrowser> browser,
                                 std::atomic<bool>* done) {
                                ResizeBurst(client, browser);
                                *done = true;
                              },
                              client, browser, &done));
      ASSERT_TRUE(PumpUntil([&] { return done.load(); }, kAnswerWithinMs));
    } else {
      ResizeBurst(client, browser);
    }
    EXPECT_TRUE(RoundTrip(client, browser, "after the burst")) << "the bridge answers after 1000 resizes";
    ASSERT_TRUE(client->WaitForEvent("OnPaint", "3000x3000", kAnswerWithinMs));
    EXPECT_EQ(0xFF00FF00u, PaintedAt(client, 2999, 2999));
    if (c.on_engine_ui_thread) {
      EXPECT_THAT(PaintSizes(client), testing::ElementsAre("3000x3000"));
    }
    CloseAndWait(client);
  }
}

// A paint asked for between a resize and the renderer's picture of the new
// size (here an invalidation queued right behind the resize) does not
// paint the old picture into the new size: every picture of the new size
// is the page laid out at it, to its bottom-right pixel.
TEST(BrowserOsr, APaintBetweenAResizeAndItsPictureWaitsForThePictureOfTheNewSize) {
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> browser = OpenWindowless(client, HtmlUrl(kAnsweringPage));
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  ASSERT_TRUE(client->WaitForEvent("OnPaint", "200x100"));
  client->Clear();
  {
    std::lock_guard<std::mutex> hold(client->lock);
    client->paint_corners.clear();
    client->view_width = 300;
    client->view_height = 150;
  }
  // Both go to the engine's UI thread as tasks, in this order: the
  // invalidation runs right after the size is taken, before the renderer
  // can have answered it.
  browser->GetHost()->WasResized();
  browser->GetHost()->Invalidate(PET_VIEW);
  ASSERT_TRUE(client->WaitForEvent("OnPaint", "300x150", kAnswerWithinMs));
  EXPECT_TRUE(RoundTrip(client, browser, "after the resize"));
  const std::vector<std::string> sizes = PaintSizes(client);
  std::vector<uint32_t> corners;
  {
    std::lock_guard<std::mutex> hold(client->lock);
    corners = client->paint_corners;
  }
  ASSERT_EQ(sizes.size(), corners.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    EXPECT_EQ("300x150", sizes[i]);
    EXPECT_EQ(0xFF00FF00u, corners[i]) << "picture " << i << " of " << sizes.size();
  }
  CloseAndWait(client);
}

// A view beyond the bound is laid out and painted at the bound, and stays
// answering; at scale 2 the bound holds half the view pixels.
TEST(BrowserOsr, AViewBeyondTheBoundIsPaintedAtTheBound) {
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> browser = OpenWindowless(client, HtmlUrl(kAnsweringPage));
  ASSERT_TRUE(client->WaitForEvent("OnPaint", "200x100"));
  {
    std::lock_guard<std::mutex> hold(client->lock);
    client->view_width = 100000;
    client->view_height = 16384;
  }
  browser->GetHost()->WasResized();
  const std::string bound = std::to_string(kViewBound) + "x" + std::to_string(kViewBound);
  ASSERT_TRUE(client->WaitForEvent("OnPaint", bound, kAnswerWithinMs));
  EXPECT_EQ(0xFF00FF00u, PaintedAt(client, kViewBound - 1, kViewBound - 1)) << "the page fills the bound";
  EXPECT_TRUE(RoundTrip(client, browser, "huge"));

  client->Clear();
  {
    std::lock_guard<std::mutex> hold(client->lock);
    client->scale = 2.0f;
  }
  browser->GetHost()->NotifyScreenInfoChanged();
  ASSERT_TRUE(client->WaitForEvent("OnPaint", bound, kAnswerWithinMs));
  EXPECT_EQ(0xFF00FF00u, PaintedAt(client, kViewBound - 1, kViewBound - 1));
  CloseAndWait(client);
}

TEST(BrowserOsr, WindowOpenAsksOnBeforePopupOnIoAndARefusedPopupMakesNoBrowser) {
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> browser = OpenWindowless(client, HtmlUrl(kBoxPage));
  ASSERT_TRUE(client->WaitForEvent("OnPaint"));
  CefMouseEvent event;
  event.x = 30;
  event.y = 30;
  browser->GetHost()->SendMouseClickEvent(event, MBT_LEFT, false, 1);
  browser->GetHost()->SendMouseClickEvent(event, MBT_LEFT, true, 1);
  std::string popup = ServerUrl("/html?b=popup");
  ASSERT_TRUE(client->WaitForEvent("OnBeforePopup", popup));
  for (const Event& event : client->Events()) {
    if (event.name == "OnBeforePopup") {
      EXPECT_EQ("IO", event.thread);
    }
  }
  PumpUntil([] { return false; }, 300);
  int created = 0;
  for (const Event& event : client->Events()) created += event.name == "OnAfterCreated";
  EXPECT_EQ(1, created);
  CloseAndWait(client);
}

TEST(BrowserOsr, AnAllowedPopupBecomesABrowserOfItsOwn) {
  CefRefPtr<TestClient> client = new TestClient();
  client->before_popup = [](const std::string&) { return false; };
  CefRefPtr<CefBrowser> browser = OpenWindowless(client, HtmlUrl(kBoxPage));
  ASSERT_TRUE(client->WaitForEvent("OnPaint"));
  CefMouseEvent event;
  event.x = 30;
  event.y = 30;
  browser->GetHost()->SendMouseClickEvent(event, MBT_LEFT, true, 1);
  std::string popup = ServerUrl("/html?b=popup");
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", popup + " 200"));
  std::vector<CefRefPtr<CefBrowser>> browsers = client->browsers();
  ASSERT_EQ(2u, browsers.size());
  CefRefPtr<CefBrowser> opened = browsers[1];
  EXPECT_TRUE(opened->IsPopup());
  EXPECT_GT(opened->GetIdentifier(), browser->GetIdentifier());
  EXPECT_EQ(popup, opened->GetMainFrame()->GetURL().ToString());
  opened->GetHost()->CloseBrowser(true);
  CloseAndWait(client);
  EXPECT_TRUE(PumpUntil([&] {
    int closed = 0;
    for (const Event& event : client->Events()) closed += event.name == "OnBeforeClose";
    return closed == 2;
  }));
}

TEST(BrowserOsr, AHiddenBrowserPaintsNothingUntilShown) {
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> browser = OpenWindowless(client, HtmlUrl(kBoxPage));
  ASSERT_TRUE(client->WaitForEvent("OnPaint"));
  browser->GetHost()->WasHidden(true);
  // Once a task posted after it ran on the UI thread, the browser is hidden
  // and any picture still on its way there has been handed over.
  std::atomic<bool> settled{false};
  CefPostTask(TID_UI, base::Bind([](std::atomic<bool>* flag) { *flag = true; }, &settled));
  ASSERT_TRUE(PumpUntil([&] { return settled.load(); }));
  int paints = client->paint_count;
  browser->GetHost()->Invalidate(PET_VIEW);
  browser->GetMainFrame()->ExecuteJavaScript("document.title = 'still hidden';", "", 0);
  ASSERT_TRUE(client->WaitForEvent("OnTitleChange", "still hidden"));
  PumpUntil([] { return false; }, 200);
  EXPECT_EQ(paints, client->paint_count);
  browser->GetHost()->WasHidden(false);
  EXPECT_TRUE(PumpUntil([&] { return client->paint_count > paints; }));
  CloseAndWait(client);
}

TEST(BrowserBridge, ExtensionCallsReachTheBrowserAndMessagesReachThePage) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  const char page[] =
      "<script>window.onCall = function(text) { document.title = 'called:' + text; };"
      "EngineTest.Ping('loaded', 7);</script>";
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), HtmlUrl(page));
  ASSERT_TRUE(client->WaitForEvent("message:ping", "loaded,7"));
  // The extension ran before the page's script, and both before load end.
  std::vector<std::string> names = client->Names();
  auto at = [&](const std::string& name) {
    return std::find(names.begin(), names.end(), name) - names.begin();
  };
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  names = client->Names();
  EXPECT_LT(at("message:context-created"), at("message:ping"));
  EXPECT_LT(at("message:ping"), at("OnLoadEnd"));

  CefRefPtr<CefProcessMessage> call = CefProcessMessage::Create("call");
  call->GetArgumentList()->SetString(0, "native");
  EXPECT_TRUE(browser->SendProcessMessage(PID_RENDERER, call));
  ASSERT_TRUE(client->WaitForEvent("OnTitleChange", "called:native"));
  CloseAndWait(client);
}

TEST(BrowserDevTools, ShowOpensASecondBrowserAndCloseEndsIt) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), "about:blank");
  CefRefPtr<TestClient> tools = new TestClient();
  CefWindowInfo info;
  info.SetAsPopup(nullptr, "DevTools");
  browser->GetHost()->ShowDevTools(info, tools.get(), CefBrowserSettings(), CefPoint());
  ASSERT_TRUE(tools->WaitForEvent("OnAfterCreated"));
  CefRefPtr<CefBrowser> devtools = tools->browser();
  EXPECT_NE(browser->GetIdentifier(), devtools->GetIdentifier());
  EXPECT_TRUE(devtools->IsPopup());
  ASSERT_TRUE(tools->WaitForEvent("OnLoadEnd"));
  EXPECT_TRUE(tools->Has("OnTitleChange", "DevTools"));
  browser->GetHost()->CloseDevTools();
  ASSERT_TRUE(tools->WaitForEvent("OnBeforeClose"));
  EXPECT_FALSE(client->Has("OnBeforeClose"));
  CloseAndWait(client);
}

// Applications open the tools only when this pack lies beside the engine.
TEST(BrowserDevTools, AnEmptyResourcesPackLiesBesideTheEngine) {
  wchar_t path[MAX_PATH] = {};
  ASSERT_NE(0u, GetModuleFileNameW(GetModuleHandleW(L"libcef.dll"), path, MAX_PATH));
  std::wstring pack(path);
  pack = pack.substr(0, pack.find_last_of(L'\\') + 1) + L"devtools_resources.pak";
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  ASSERT_TRUE(GetFileAttributesExW(pack.c_str(), GetFileExInfoStandard, &data));
  EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(0u, data.nFileSizeLow);
}

}  // namespace
}  // namespace engine_test
