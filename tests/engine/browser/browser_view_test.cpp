// What a windowed browser shows and takes: the page's picture read back from
// its view window, clicks reaching the page's handlers, keys through the
// keyboard handler, draggable regions on every change.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/engine/browser/test_client.h"

namespace engine_test {
namespace {

// The view window's client area as 0x00RRGGBB pixels, painted by the view
// itself into a DIB.
std::vector<uint32_t> Capture(HWND view, int* width, int* height) {
  RECT client = {};
  GetClientRect(view, &client);
  *width = client.right;
  *height = client.bottom;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = *width;
  info.bmiHeader.biHeight = -*height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SendMessageW(view, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  GdiFlush();
  std::vector<uint32_t> pixels(static_cast<uint32_t*>(bits),
                               static_cast<uint32_t*>(bits) + static_cast<size_t>(*width) * *height);
  for (uint32_t& pixel : pixels) pixel &= 0x00FFFFFF;
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return pixels;
}

uint32_t PixelAt(HWND view, int x, int y) {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels = Capture(view, &width, &height);
  if (x >= width || y >= height) return 0xFFFFFFFF;
  return pixels[static_cast<size_t>(y) * width + x];
}

// The view's pixels (0x00RRGGBB) in the |width| x |height| area at (x, y),
// painted by the view into a DIB of that size alone.
std::vector<uint32_t> CaptureArea(HWND view, int x, int y, int width, int height) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SetViewportOrgEx(dc, -x, -y, nullptr);
  SendMessageW(view, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  GdiFlush();
  std::vector<uint32_t> pixels(static_cast<uint32_t*>(bits),
                               static_cast<uint32_t*>(bits) + static_cast<size_t>(width) * height);
  for (uint32_t& pixel : pixels) pixel &= 0x00FFFFFF;
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return pixels;
}

HWND ViewOf(CefRefPtr<CefBrowser> browser) {
  return GetWindow(browser->GetHost()->GetWindowHandle(), GW_CHILD);
}

const char kBoxPage[] =
    "<body style=\"background-color:#FFFFFF\">"
    "<div id=\"box\" style=\"position:absolute;left:10px;top:20px;width:50px;height:30px;"
    "background-color:#FF0000\" onclick=\"document.title='clicked'\"></div></body>";

TEST(BrowserView, ThePagePaintsIntoTheViewAndRepaintsOnChange) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), HtmlUrl(kBoxPage));
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  HWND view = ViewOf(browser);
  EXPECT_EQ(0xFF0000u, PixelAt(view, 30, 30));
  EXPECT_EQ(0xFF0000u, PixelAt(view, 10, 20));
  EXPECT_EQ(0xFFFFFFu, PixelAt(view, 9, 20));
  EXPECT_EQ(0xFFFFFFu, PixelAt(view, 60, 50));
  EXPECT_EQ(0xFFFFFFu, PixelAt(view, 150, 150));

  browser->GetMainFrame()->ExecuteJavaScript(
      "document.getElementById('box').style.backgroundColor = '#0000FF';", "", 0);
  EXPECT_TRUE(PumpUntil([&] { return PixelAt(view, 30, 30) == 0x0000FFu; }));
  CloseAndWait(client);
}

TEST(BrowserView, AResizedHostLaysThePageOutAgain) {
  ParentWindow parent(500, 400);
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> browser = OpenWindowed(
      client, parent.hwnd(), HtmlUrl("<body style=\"background-color:#FF0000\"></body>"), 300, 200);
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  HWND host = browser->GetHost()->GetWindowHandle();
  HWND view = ViewOf(browser);
  ASSERT_EQ(0xFF0000u, PixelAt(view, 290, 190));
  // The application moves and sizes the host from its own thread; the view follows.
  SetWindowPos(host, nullptr, 0, 0, 400, 300, SWP_NOZORDER | SWP_NOACTIVATE);
  RECT view_rect = {};
  ASSERT_TRUE(PumpUntil([&] {
    GetClientRect(view, &view_rect);
    return view_rect.right == 400 && view_rect.bottom == 300;
  }));
  EXPECT_TRUE(PumpUntil([&] { return PixelAt(view, 390, 290) == 0xFF0000u; }));
  CloseAndWait(client);
}

// Far above a round trip on a loaded machine; far below the time a picture
// of the whole huge view held the engine's UI thread.
constexpr int kAnswerWithinMs = 30000;
// The engine's bound on a view's side (kMaxViewSide).
constexpr int kViewBound = 4096;

// The application sizes the host far beyond the bound (as SetBounds does):
// the call returns, the page is laid out and painted at the bound with the
// background beyond it, and the bridge answers.
TEST(BrowserView, AHugeHostIsPaintedAtTheBoundAndStillAnswers) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  const char page[] =
      "<body style=\"background-color:#FF0000\">"
      "<script>window.onCall = function (n) { EngineTest.Ping('answer', n); };</script></body>";
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), HtmlUrl(page));
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  HWND host = browser->GetHost()->GetWindowHandle();
  HWND view = ViewOf(browser);

  // On a thread of its own, so that a call that never returns fails the test
  // instead of holding it; the test's thread serves the parent meanwhile.
  auto moved = std::make_shared<std::atomic<bool>>(false);
  std::thread([host, moved] {
    SetWindowPos(host, nullptr, 0, 0, 100000, 100000, SWP_NOZORDER | SWP_NOACTIVATE);
    *moved = true;
  }).detach();
  ASSERT_TRUE(PumpUntil([&] { return moved->load(); }, kAnswerWithinMs));
  RECT host_rect = {}, view_rect = {};
  GetClientRect(host, &host_rect);
  GetClientRect(view, &view_rect);
  if (host_rect.right <= kViewBound + 64 || host_rect.bottom <= kViewBound + 64)
    GTEST_SKIP() << "the system keeps windows at " << host_rect.right << "x" << host_rect.bottom;
  EXPECT_EQ(host_rect.right, view_rect.right) << "the view fills the host";
  EXPECT_EQ(host_rect.bottom, view_rect.bottom);

  CefRefPtr<CefProcessMessage> call = CefProcessMessage::Create("call");
  call->GetArgumentList()->SetString(0, "huge");
  ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, call));
  EXPECT_TRUE(client->WaitForEvent("message:ping", "answer,huge", kAnswerWithinMs));

  // Across the right edge of the bound, then across its bottom edge: 16
  // pixels of page, 16 of background.
  const uint32_t kPage = 0xFF0000u, kBackground = 0xFFFFFFu;
  std::vector<uint32_t> right, below;
  EXPECT_TRUE(PumpUntil(
      [&] {
        right = CaptureArea(view, kViewBound - 16, 100, 32, 1);
        below = CaptureArea(view, 100, kViewBound - 16, 1, 32);
        return right[15] == kPage && below[15] == kPage;
      },
      kAnswerWithinMs))
      << "the page is laid out at the bound";
  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i < 16 ? kPage : kBackground, right[i]);
    EXPECT_EQ(i < 16 ? kPage : kBackground, below[i]);
  }
  CloseAndWait(client);
}

TEST(BrowserView, AClickReachesThePageHandler) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), HtmlUrl(kBoxPage));
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  HWND view = ViewOf(browser);
  // Outside the box: nothing.
  PostMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
  PostMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(100, 100));
  PostMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 30));
  PostMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(30, 30));
  ASSERT_TRUE(client->WaitForEvent("OnTitleChange", "clicked"));
  CloseAndWait(client);
}

TEST(BrowserView, KeysGoThroughTheKeyboardHandler) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), "about:blank");
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  HWND view = ViewOf(browser);
  PostMessageW(view, WM_KEYDOWN, VK_F12, 0x00580001);
  PostMessageW(view, WM_KEYUP, VK_F12, static_cast<LPARAM>(0xC0580001u));
  ASSERT_TRUE(client->WaitForEvent("OnKeyEvent", "2:123"));
  EXPECT_TRUE(client->Has("OnPreKeyEvent", "0:123"));
  EXPECT_TRUE(client->Has("OnKeyEvent", "0:123"));
  CloseAndWait(client);
}

TEST(BrowserView, DraggableRegionsAreReportedOnEveryChange) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  const char page[] =
      "<div id=\"bar\" style=\"position:absolute;left:0px;top:0px;width:300px;height:40px;"
      "-webkit-app-region:drag\"><div style=\"position:absolute;left:250px;top:0px;width:50px;height:40px;"
      "-webkit-app-region:no-drag\"></div></div>";
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), HtmlUrl(page));
  ASSERT_TRUE(client->WaitForEvent("OnDraggableRegionsChanged", "drag(0,0,300,40)no-drag(250,0,50,40)"));
  browser->GetMainFrame()->ExecuteJavaScript("document.getElementById('bar').style.height = '60px';", "", 0);
  ASSERT_TRUE(client->WaitForEvent("OnDraggableRegionsChanged", "drag(0,0,300,60)no-drag(250,0,50,40)"));
  browser->GetMainFrame()->ExecuteJavaScript("document.getElementById('bar').style.display = 'none';", "", 0);
  ASSERT_TRUE(client->WaitForEvent("OnDraggableRegionsChanged", ""));
  EXPECT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> hold(client->lock);
    return client->regions.empty();
  }));
  CloseAndWait(client);
}

}  // namespace
}  // namespace engine_test
