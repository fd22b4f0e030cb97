// A browser lives from its creation to OnBeforeClose whether or not the
// application keeps a reference to it.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "tests/engine/browser/test_client.h"

namespace engine_test {
namespace {

// A client that keeps no reference to its browser between events: it only
// counts what arrives, and takes the browser again when told to close it.
class ForgetfulClient : public CefClient, public CefLifeSpanHandler, public CefLoadHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }

  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    std::lock_guard<std::mutex> hold(lock_);
    id_ = browser->GetIdentifier();
  }
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int) override { Seen(browser, &loads_); }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName() == "ping") Seen(browser, &pings_);
    return true;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override { Seen(browser, &closes_); }

  int id() {
    std::lock_guard<std::mutex> hold(lock_);
    return id_;
  }
  int loads() { return Count(&loads_); }
  int pings() { return Count(&pings_); }
  int closes() { return Count(&closes_); }
  bool mismatched() {
    std::lock_guard<std::mutex> hold(lock_);
    return mismatched_;
  }
  // Closes the browser at its next event.
  void CloseAtNextEvent() {
    std::lock_guard<std::mutex> hold(lock_);
    close_ = true;
  }

 private:
  void Seen(CefRefPtr<CefBrowser> browser, int* count) {
    bool close = false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      ++*count;
      mismatched_ = mismatched_ || browser->GetIdentifier() != id_;
      close = close_;
      close_ = false;
    }
    if (close) browser->GetHost()->CloseBrowser(true);
  }
  int Count(int* count) {
    std::lock_guard<std::mutex> hold(lock_);
    return *count;
  }

  std::mutex lock_;
  int id_ = 0;
  int loads_ = 0;
  int pings_ = 0;
  int closes_ = 0;
  bool mismatched_ = false;
  bool close_ = false;
  IMPLEMENT_REFCOUNTING(ForgetfulClient);
};

TEST(BrowserLifetime, ABrowserTheApplicationKeepsNoReferenceToLivesUntilItCloses) {
  ParentWindow parent;
  CefRefPtr<ForgetfulClient> client = new ForgetfulClient();
  CefWindowInfo info;
  info.SetAsChild(parent.hwnd(), RECT{0, 0, 200, 100});
  // The page keeps sending messages from its renderer long after the load.
  const std::string url =
      HtmlUrl("<script>setInterval(function () { EngineTest.Ping('tick'); }, 50);</script>");
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), url, CefBrowserSettings(), nullptr));
  ASSERT_TRUE(PumpUntil([&] { return client->loads() == 1; }));
  const int pings = client->pings();
  ASSERT_TRUE(PumpUntil([&] { return client->pings() >= pings + 5; }));
  // The browser still holds its client: it was not destroyed under the
  // engine's feet.
  EXPECT_FALSE(client->HasOneRef());
  EXPECT_FALSE(client->mismatched());

  client->CloseAtNextEvent();
  ASSERT_TRUE(PumpUntil([&] { return client->closes() == 1; }));
  // After OnBeforeClose the engine lets go of the browser, and so of its client.
  EXPECT_TRUE(PumpUntil([&] { return client->HasOneRef(); }));
  const int pings_at_close = client->pings();
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(pings_at_close, client->pings()) << "an event came after OnBeforeClose";
  EXPECT_FALSE(client->mismatched());
}

// Open kernel handles of this process. Wine answers 0 to
// GetProcessHandleCount, so the handle values are walked instead.
int CountHandles() {
  int count = 0;
  for (uintptr_t value = 4; value < 0x10000; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

// Closes its browser as soon as it exists and keeps no reference to it, so
// that the browser is destroyed once it has closed.
class CloseAtOnceClient : public CefClient, public CefLifeSpanHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { browser->GetHost()->CloseBrowser(true); }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed = true; }
  std::atomic<bool> closed{false};
  IMPLEMENT_REFCOUNTING(CloseAtOnceClient);
};

// Creates a browser, closes it and waits until the engine has let go of it.
bool CreateAndDestroyBrowser(HWND parent) {
  CefRefPtr<CloseAtOnceClient> client = new CloseAtOnceClient();
  CefWindowInfo info;
  info.SetAsChild(parent, RECT{0, 0, 200, 100});
  if (!CefBrowserHost::CreateBrowser(info, client.get(), std::string(), CefBrowserSettings(), nullptr))
    return false;
  return PumpUntil([&] { return client->closed.load(); }) && PumpUntil([&] { return client->HasOneRef(); });
}

TEST(BrowserLifetime, BrowsersGiveTheirHandlesBackWhenTheyAreGone) {
  ParentWindow parent;
  // The first browser starts what lives on for the engine's whole run.
  ASSERT_TRUE(CreateAndDestroyBrowser(parent.hwnd()));
  const int before = CountHandles();
  const int kBrowsers = 60;
  for (int i = 0; i < kBrowsers; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(CreateAndDestroyBrowser(parent.hwnd()));
  }
  // What a browser's own threads or processes hold may take a moment to go;
  // a browser that keeps even one handle leaves kBrowsers behind.
  const int kSlack = kBrowsers / 3;
  int after = 0;
  EXPECT_TRUE(PumpUntil([&] {
    after = CountHandles();
    return after <= before + kSlack;
  })) << "handles before: "
      << before << ", after " << kBrowsers << " browsers: " << after;
}

}  // namespace
}  // namespace engine_test
