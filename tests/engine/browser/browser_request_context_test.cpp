// Request contexts: one made from the global context, with a handler of the
// application's, shares the global cookie jar; browsers keep the context
// they were created with.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "include/cef_browser.h"
#include "include/cef_request_context.h"
#include "include/cef_request_context_handler.h"
#include "tests/engine/browser/test_client.h"

namespace engine_test {
namespace {

class PlainContextHandler : public CefRequestContextHandler {
  IMPLEMENT_REFCOUNTING(PlainContextHandler);
};

TEST(BrowserRequestContext, ASharedContextUsesTheGlobalCookieJar) {
  CefRefPtr<CefRequestContext> global = CefRequestContext::GetGlobalContext();
  ASSERT_TRUE(global.get() != nullptr);
  EXPECT_TRUE(global->IsGlobal());
  CefRefPtr<CefRequestContextHandler> handler = new PlainContextHandler();
  CefRefPtr<CefRequestContext> shared = CefRequestContext::CreateContext(global, handler);
  ASSERT_TRUE(shared.get() != nullptr);
  EXPECT_FALSE(shared->IsGlobal());
  EXPECT_FALSE(shared->IsSame(global));
  EXPECT_TRUE(shared->IsSharingWith(global));
  EXPECT_EQ(handler.get(), shared->GetHandler().get());

  // A cookie set through a browser of the global context is sent by a
  // browser of the shared one.
  ParentWindow parent;
  CefRefPtr<TestClient> setter = new TestClient();
  OpenWindowed(setter, parent.hwnd(), ServerUrl("/set-cookie?c=shared_jar%3D1"));
  ASSERT_TRUE(setter->WaitForEvent("OnLoadEnd"));
  CloseAndWait(setter);

  ResetServerJournal();
  CefRefPtr<TestClient> client = new TestClient();
  CefWindowInfo info;
  info.SetAsChild(parent.hwnd(), RECT{0, 0, 200, 100});
  const std::string url = HtmlUrl("<p>shared</p>");
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), url, CefBrowserSettings(), shared));
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", url + " 200"));
  EXPECT_TRUE(client->browser()->GetHost()->GetRequestContext()->IsSame(shared));
  std::vector<ServedRequest> journal = ServerJournal();
  ASSERT_FALSE(journal.empty());
  EXPECT_NE(std::string::npos, journal.back().Header("Cookie").find("shared_jar=1"));
  CloseAndWait(client);

  // The jar is left as it was found.
  EXPECT_EQ(1, DeleteCookies(ServerUrl("/"), "shared_jar"));
}

}  // namespace
}  // namespace engine_test
