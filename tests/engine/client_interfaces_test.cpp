/*
 * Checks that one object serving as many CEF handlers lives under a single reference count. The
 * client's getters hand out the object itself, so smart pointers of different interface types all
 * hold the same thing. The test drops those pointers one after another and watches a flag that the
 * destructor sets, which shows when the object really goes.
 */
#include <gtest/gtest.h>

#include "include/cef_app.h"
#include "include/cef_client.h"

namespace {

// A client that is every handler at once, as the browser library's client
// handler is: one object, one count, whichever interface takes a reference.
class AllHandlers : public CefClient,
                    public CefContextMenuHandler,
                    public CefDisplayHandler,
                    public CefDownloadHandler,
                    public CefDragHandler,
                    public CefFocusHandler,
                    public CefKeyboardHandler,
                    public CefLifeSpanHandler,
                    public CefLoadHandler,
                    public CefGeolocationHandler,
                    public CefRequestHandler,
                    public CefRenderHandler {
 public:
  // The destructor writes through this pointer, so the bool has to outlive the last reference to
  // the object.
  explicit AllHandlers(bool* deleted) : deleted_(deleted) {}
  ~AllHandlers() override { *deleted_ = true; }

  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
  CefRefPtr<CefFocusHandler> GetFocusHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }

  // OnBeforeDownload, GetViewRect and OnPaint are pure virtual in their interfaces; without these
  // bodies the class could not be created.
  void OnBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>, const CefString&,
                        CefRefPtr<CefBeforeDownloadCallback>) override {}
  bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    rect = CefRect(0, 0, 1, 1);
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*, int, int) override {}

 private:
  bool* deleted_;
  // Supplies the counting methods for all the bases at once, so a release through one interface
  // pointer lowers the count the others see.
  IMPLEMENT_REFCOUNTING(AllHandlers);
};

TEST(ClientInterfacesTest, OneCountAcrossEveryInterface) {
  bool deleted = false;
  CefRefPtr<CefClient> client = new AllHandlers(&deleted);
  CefRefPtr<CefRequestHandler> request = client->GetRequestHandler();
  CefRefPtr<CefRenderHandler> render = client->GetRenderHandler();
  ASSERT_TRUE(request && render);
  EXPECT_EQ(request->OnBeforeResourceLoad(nullptr, nullptr, nullptr, nullptr), RV_CONTINUE) << "the default";
  // client, request and render hold one reference each, so the count is three here.
  EXPECT_FALSE(client->HasOneRef());
  client = nullptr;
  request = nullptr;
  // render still holds the object, although the pointer it was created through is gone.
  EXPECT_FALSE(deleted);
  EXPECT_TRUE(render->HasOneRef());
  render = nullptr;
  EXPECT_TRUE(deleted);
}

}  // namespace
