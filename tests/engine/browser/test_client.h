// The engine tests' application side: a client whose handlers record every
// event (with the engine thread it came on) and whose answers tests can set,
// a parent window on the test's own thread, and waits that keep that thread's
// messages flowing (the engine's UI thread sends messages to the parent).
#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "tests/support/browser_test_common.h"
#include "tests/support/process_test_support.h"

namespace engine_test {

// "127.0.0.1:port" of the loopback page server; empty when not run by it.
std::string ServerAddress();
// "https://127.0.0.1:port" + path: the same pages over TLS, with a
// certificate nobody trusts.
std::string SecureServerUrl(const std::string& path);
// "http://127.0.0.1:port" + path.
std::string ServerUrl(const std::string& path);
// /html?b=... for an inline page.
std::string HtmlUrl(const std::string& html);
// The page server's journal: every request as (path, query, headers).
using test_support::ServedRequest;
std::vector<ServedRequest> ServerJournal();
void ResetServerJournal();
// /hold?key=KEY: a page the server answers only once ReleaseHeld(KEY) came
// (or after 60 s), so a test decides when a slow answer arrives.
std::string HeldUrl(const std::string& key);
void ReleaseHeld(const std::string& key);

// The cache folder the engine was started with (cookies are saved there).
std::wstring TestCacheFolder();
// What the engine has written to its log file so far.
std::string EngineLog();

// Opens a windowed browser in |parent| and waits for OnAfterCreated.
CefRefPtr<CefBrowser> OpenWindowed(CefRefPtr<class TestClient> client, HWND parent, const std::string& url,
                                   int width = 300, int height = 200);
// Deletes the global jar's cookies of |url| named |name| (both may be empty
// for all) and waits: the count deleted, -1 when the jar did not answer.
int DeleteCookies(const std::string& url, const std::string& name);
// Closes the client's browser and waits for OnBeforeClose.
void CloseAndWait(CefRefPtr<class TestClient> client);

using ppx_test::FreezeProcess;
using test_support::PumpUntil;

// The process id of the renderer that serves |browser| (asked through the
// test renderer's "whoami"); 0 when it did not answer.
DWORD RendererProcessId(CefRefPtr<class TestClient> client, CefRefPtr<CefBrowser> browser);

// A top-level window of the test thread to hold windowed browsers.
class ParentWindow {
 public:
  ParentWindow(int width = 400, int height = 300);
  ~ParentWindow();
  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

using test_support::Event;

class TestClient : public CefClient,
                   public CefLifeSpanHandler,
                   public CefLoadHandler,
                   public CefDisplayHandler,
                   public CefRequestHandler,
                   public CefKeyboardHandler,
                   public CefDragHandler,
                   public CefFocusHandler,
                   public CefRenderHandler,
                   public test_support::EventRecord {
 public:
  TestClient();

  // Answers tests may set; each runs on the event's thread.
  std::function<cef_return_value_t(CefRefPtr<CefRequest>, CefRefPtr<CefRequestCallback>)>
      before_resource_load;
  std::function<CefRefPtr<CefResourceHandler>(CefRefPtr<CefRequest>)> resource_handler;
  std::function<bool(CefRefPtr<CefBrowser>)> do_close;
  std::function<bool(const std::string& url)> before_popup;  // true cancels (default)
  std::function<void(CefRefPtr<CefBrowser>, const std::string& url)> address_change;
  bool allow_os_execution = false;
  // OnCertificateError: -1 refuses at once, 0 answers later with Cancel, 1 with Continue.
  int certificate_answer = -1;
  bool windowless = false;
  int view_width = 200;
  int view_height = 100;
  float scale = 1.0f;

  // What was recorded: the events through EventRecord, and these.
  CefRefPtr<CefBrowser> browser();                // the first one created
  std::vector<CefRefPtr<CefBrowser>> browsers();  // every one created
  // The last OnPaint picture (BGRA) and its dirty rectangles.
  std::vector<uint32_t> paint_pixels;
  int paint_width = 0;
  int paint_height = 0;
  std::vector<CefRect> paint_dirty;
  int paint_count = 0;
  std::vector<uint32_t> paint_corners;  // the bottom-right pixel of every picture, in order
  std::vector<CefDraggableRegion> regions;
  std::vector<std::pair<std::string, std::string>> last_request_headers;
  std::vector<std::pair<std::string, std::string>> last_response_headers;
  std::string last_title;
  std::mutex lock;

  // CefClient
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
  CefRefPtr<CefFocusHandler> GetFocusHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return windowless ? this : nullptr; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefLifeSpanHandler
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name,
                     CefLifeSpanHandler::WindowOpenDisposition target_disposition, bool user_gesture,
                     const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefLoadHandler
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                            bool canGoForward) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;

  // CefDisplayHandler
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  bool OnConsoleMessage(CefRefPtr<CefBrowser> browser, const CefString& message, const CefString& source,
                        int line) override;

  // CefRequestHandler
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      bool is_redirect) override;
  ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request,
                                   CefRefPtr<CefRequestCallback> callback) override;
  CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefRefPtr<CefRequest> request) override;
  void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response,
                              URLRequestStatus status, int64 received_content_length) override;
  void OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url,
                           bool& allow_os_execution) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) override;
  bool OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t cert_error,
                          const CefString& request_url, CefRefPtr<CefSSLInfo> ssl_info,
                          CefRefPtr<CefRequestCallback> callback) override;

  // CefKeyboardHandler
  bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event,
                     bool* is_keyboard_shortcut) override;
  bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event) override;

  // CefDragHandler
  void OnDraggableRegionsChanged(CefRefPtr<CefBrowser> browser,
                                 const std::vector<CefDraggableRegion>& regions) override;

  // CefFocusHandler
  void OnGotFocus(CefRefPtr<CefBrowser> browser) override;

  // CefRenderHandler
  bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) override;
  void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const RectList& dirtyRects,
               const void* buffer, int width, int height) override;

 private:
  void Record(const std::string& name, const std::string& detail, CefRefPtr<CefBrowser> browser);

  CefRefPtr<CefBrowser> browser_;
  std::vector<CefRefPtr<CefBrowser>> browsers_;

  IMPLEMENT_REFCOUNTING(TestClient);
};

// The test program's application object: in the browser process it makes
// the page server its proxy for every host but 127.0.0.1; in the renderer it registers the
// test extension ("native function Ping();" reports back to the browser
// process as the message "ping") and answers the message "call" by running
// the page's function window.onCall with the message's arguments.
CefRefPtr<CefApp> CreateTestApp();

}  // namespace engine_test
