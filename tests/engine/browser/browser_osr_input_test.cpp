// Input the application hands to an off-screen browser: keys through the
// keyboard handler, focus, and mouse clicks into the page, from any thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "include/cef_browser.h"
#include "tests/engine/browser/test_client.h"

namespace engine_test {
namespace {

TEST(BrowserOsrInput, KeysFocusAndClicksReachTheClientAndThePage) {
  CefRefPtr<TestClient> client = new TestClient();
  client->windowless = true;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  const char page[] =
      "<script>var clicks = 0;</script>"
      "<div style=\"position:absolute;left:10px;top:10px;width:60px;height:40px\" onclick=\"clicks++\"></div>"
      "<div style=\"position:absolute;left:100px;top:10px;width:60px;height:40px\""
      " onclick=\"document.title = 'clicks ' + clicks\"></div>";
  ASSERT_TRUE(
      CefBrowserHost::CreateBrowser(info, client.get(), HtmlUrl(page), CefBrowserSettings(), nullptr));
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  CefRefPtr<CefBrowserHost> host = client->browser()->GetHost();
  client->Clear();

  CefKeyEvent key;
  key.type = KEYEVENT_RAWKEYDOWN;
  key.windows_key_code = VK_F12;
  key.native_key_code = 0x00580001;
  host->SendKeyEvent(key);
  key.type = KEYEVENT_KEYUP;
  host->SendKeyEvent(key);
  host->SendFocusEvent(true);
  ASSERT_TRUE(client->WaitForEvent("OnKeyEvent", "2:123"));
  ASSERT_TRUE(client->WaitForEvent("OnGotFocus"));
  EXPECT_TRUE(client->Has("OnPreKeyEvent", "0:123"));
  EXPECT_TRUE(client->Has("OnKeyEvent", "0:123"));

  // Only a left button's release on the first box counts: a right click, a
  // click beside it, moves, wheel turns and a lost capture do not. The
  // second box tells the count; events reach the page in the order sent.
  auto click = [&](int x, int y, cef_mouse_button_type_t button) {
    CefMouseEvent mouse;
    mouse.x = x;
    mouse.y = y;
    host->SendMouseMoveEvent(mouse, false);
    host->SendMouseClickEvent(mouse, button, false, 1);
    host->SendMouseWheelEvent(mouse, 0, -120);
    host->SendMouseClickEvent(mouse, button, true, 1);
    host->SendCaptureLostEvent();
  };
  click(30, 30, MBT_RIGHT);
  click(30, 80, MBT_LEFT);
  click(30, 30, MBT_LEFT);
  click(120, 30, MBT_LEFT);
  std::string told;
  ASSERT_TRUE(PumpUntil([&] {
    for (const Event& event : client->Events()) {
      if (event.name == "OnTitleChange" && event.detail.compare(0, 7, "clicks ") == 0) told = event.detail;
    }
    return !told.empty();
  }));
  EXPECT_EQ("clicks 1", told);
  for (const Event& event : client->Events()) {
    SCOPED_TRACE(event.name);
    EXPECT_EQ("UI", event.thread);
  }
  CloseAndWait(client);
}

// A click's count is the page's event detail (2: the second click of a
// double click); a script's el.click() has none.
TEST(BrowserOsrInput, AClickCarriesItsCountToThePage) {
  CefRefPtr<TestClient> client = new TestClient();
  client->windowless = true;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  const char page[] =
      "<div id=\"d\" style=\"position:absolute;left:0px;top:0px;width:80px;height:40px\""
      " onclick=\"document.title = document.title + ' ' + event.detail\"></div>";
  ASSERT_TRUE(
      CefBrowserHost::CreateBrowser(info, client.get(), HtmlUrl(page), CefBrowserSettings(), nullptr));
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  ASSERT_TRUE(client->WaitForEvent("OnPaint"));
  CefRefPtr<CefBrowserHost> host = client->browser()->GetHost();
  CefMouseEvent mouse;
  mouse.x = 20;
  mouse.y = 20;
  for (int count : {1, 2, 3}) host->SendMouseClickEvent(mouse, MBT_LEFT, true, count);
  ASSERT_TRUE(client->WaitForEvent("OnTitleChange", "1 2 3"));  // the title is trimmed
  client->browser()->GetMainFrame()->ExecuteJavaScript("document.getElementById('d').click();", "", 0);
  EXPECT_TRUE(client->WaitForEvent("OnTitleChange", "1 2 3 0"));
  CloseAndWait(client);
}

// The page hears the view's focus as focus and blur on its window, each
// time the application reports it.
TEST(BrowserOsrInput, FocusAndBlurReachThePageWindow) {
  CefRefPtr<TestClient> client = new TestClient();
  client->windowless = true;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  const char page[] =
      "<script>var n = 0;"
      "window.addEventListener('focus', function() { document.title = 'focus ' + (++n); });"
      "window.onblur = function() { document.title = 'blur ' + (++n); };</script>";
  ASSERT_TRUE(
      CefBrowserHost::CreateBrowser(info, client.get(), HtmlUrl(page), CefBrowserSettings(), nullptr));
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  CefRefPtr<CefBrowserHost> host = client->browser()->GetHost();
  host->SendFocusEvent(true);
  ASSERT_TRUE(client->WaitForEvent("OnTitleChange", "focus 1"));
  EXPECT_TRUE(client->Has("OnGotFocus"));
  host->SendFocusEvent(false);
  ASSERT_TRUE(client->WaitForEvent("OnTitleChange", "blur 2"));
  host->SendFocusEvent(true);
  EXPECT_TRUE(client->WaitForEvent("OnTitleChange", "focus 3"));
  CloseAndWait(client);
}

}  // namespace
}  // namespace engine_test
