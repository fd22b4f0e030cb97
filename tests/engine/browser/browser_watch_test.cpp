// The watch over the renderers, at its real bound (this suite runs without
// the switch that lowers it): one renderer that reads nothing or is busy for
// long holds up no other browser, and a busy renderer is not taken for hung.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "include/cef_browser.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "tests/engine/browser/test_client.h"

namespace engine_test {
namespace {

// Well below the 30 s a stuck write once held the engine's UI thread, and
// far above a round trip on a busy machine.
constexpr DWORD kTripBoundMs = 20000;

const char kQuietPage[] =
    "<p>quiet</p><script>window.onCall = function (n) { EngineTest.Ping('answer', n); };</script>";

bool RoundTrip(CefRefPtr<TestClient> client, CefRefPtr<CefBrowser> browser, int n) {
  CefRefPtr<CefProcessMessage> call = CefProcessMessage::Create("call");
  call->GetArgumentList()->SetString(0, std::to_string(n));
  return browser->SendProcessMessage(PID_RENDERER, call) &&
         client->WaitForEvent("message:ping", "answer," + std::to_string(n), kTripBoundMs);
}

TEST(BrowserWatch, ARendererThatReadsNothingHoldsUpNoOtherBrowser) {
  ParentWindow parent;
  CefRefPtr<TestClient> quiet = new TestClient();
  const std::string quiet_url = HtmlUrl(kQuietPage);
  CefRefPtr<CefBrowser> quiet_browser = OpenWindowed(quiet, parent.hwnd(), quiet_url);
  ASSERT_TRUE(quiet->WaitForEvent("OnLoadEnd", quiet_url + " 200"));
  CefRefPtr<TestClient> silent = new TestClient();
  const std::string silent_url = HtmlUrl("<p>silent</p>");
  CefRefPtr<CefBrowser> silent_browser = OpenWindowed(silent, parent.hwnd(), silent_url);
  ASSERT_TRUE(silent->WaitForEvent("OnLoadEnd", silent_url + " 200"));

  const DWORD pid = RendererProcessId(silent, silent_browser);
  ASSERT_NE(pid, 0u);
  HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
  ASSERT_NE(process, nullptr);
  ASSERT_TRUE(FreezeProcess(pid));

  // From the engine's UI thread, which every browser shares: far more than
  // the pipe holds, to a renderer that reads none of it.
  HANDLE handed_over = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(CefPostTask(TID_UI, base::Bind(
                                      [](CefRefPtr<CefBrowser> browser, HANDLE done) {
                                        CefRefPtr<CefProcessMessage> bulk = CefProcessMessage::Create("bulk");
                                        bulk->GetArgumentList()->SetString(0, std::string(8 << 20, 'x'));
                                        browser->SendProcessMessage(PID_RENDERER, bulk);
                                        SetEvent(done);
                                      },
                                      silent_browser, handed_over)));
  EXPECT_TRUE(PumpUntil([&] { return WaitForSingleObject(handed_over, 0) == WAIT_OBJECT_0; }, kTripBoundMs))
      << "the UI thread waited on the silent renderer's pipe";

  // The other browser's round trips are all answered while it is stuck.
  for (int n = 1; n <= 5; ++n) EXPECT_TRUE(RoundTrip(quiet, quiet_browser, n)) << "round trip " << n;
  EXPECT_EQ(WaitForSingleObject(process, 0), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the silent renderer was still there, frozen, all along";

  ASSERT_TRUE(TerminateProcess(process, 1));
  EXPECT_TRUE(silent->WaitForEvent("OnRenderProcessTerminated", "", 30000));
  CloseHandle(process);
  EXPECT_TRUE(RoundTrip(quiet, quiet_browser, 6));
  EXPECT_FALSE(quiet->Has("OnRenderProcessTerminated"));
  CloseAndWait(silent);
  CloseAndWait(quiet);
  // The UI thread has run the task: nothing sets the event any more.
  CloseHandle(handed_over);
}

TEST(BrowserWatch, ARendererBusyForLongIsNotTakenForHung) {
  // 40 s in one call, from the page's load on: past the time a new renderer
  // is given to connect and the 15 s of silence after which such a renderer
  // was once ended, with its page's load and bridge waiting behind it.
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  const std::string url = HtmlUrl(
      "<p>busy</p><script>EngineTest.Busy(40000); EngineTest.Ping('done');"
      " window.onCall = function (n) { EngineTest.Ping('answer', n); };</script>");
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), url);
  ASSERT_TRUE(client->WaitForEvent("message:busy"));
  EXPECT_TRUE(PumpUntil(
      [&] {
        return client->Has("OnLoadEnd") || client->Has("OnLoadError") ||
               client->Has("OnRenderProcessTerminated");
      },
      120000));
  EXPECT_TRUE(client->Has("OnLoadEnd", url + " 200"));
  EXPECT_TRUE(client->Has("message:ping", "done"));
  EXPECT_TRUE(RoundTrip(client, browser, 1));
  EXPECT_FALSE(client->Has("OnRenderProcessTerminated"));
  EXPECT_FALSE(client->Has("OnLoadError"));
  CloseAndWait(client);
}

}  // namespace
}  // namespace engine_test
