// A page whose script never ends: the renderer stops it after its time limit
// and goes on with the page's next script and with later messages.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "include/cef_browser.h"
#include "tests/engine/browser/test_client.h"

namespace engine_test {
namespace {

// Long enough for the renderer's bound on one script run and the work after it.
constexpr int kStoppedWithinMs = 30000;

TEST(BrowserScriptTimeLimit, EndlessScriptsAndHandlersAreStoppedAndThePageGoesOn) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  // The second script tries to outlast its stop in a finally clause.
  const char page[] =
      "<script>window.onCall = function(text) {"
      "  if (text == 'loop') for (;;) {}"
      "  document.title = 'called:' + text; };</script>"
      "<script>try { for (;;) {} } finally { for (;;) {} }</script>"
      "<script>EngineTest.Ping('next script');</script>";
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), HtmlUrl(page));
  ASSERT_TRUE(client->WaitForEvent("message:ping", "next script", kStoppedWithinMs));
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  bool reported = false;
  for (const Event& event : client->Events()) {
    reported = reported ||
               (event.name == "OnConsoleMessage" && event.detail.find("RangeError") != std::string::npos);
  }
  EXPECT_TRUE(reported) << "the stopped script's error reaches the console";

  // A message whose handler never returns, then one that is answered.
  for (const char* text : {"loop", "after"}) {
    CefRefPtr<CefProcessMessage> call = CefProcessMessage::Create("call");
    call->GetArgumentList()->SetString(0, text);
    ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, call));
  }
  ASSERT_TRUE(client->WaitForEvent("OnTitleChange", "called:after", kStoppedWithinMs));
  EXPECT_FALSE(client->Has("OnRenderProcessTerminated"));
  EXPECT_NE(EngineLog().find("A script ran longer than"), std::string::npos);
  CloseAndWait(client);
}

}  // namespace
}  // namespace engine_test
