// ClientHandler: the library's answer to the engine's per-browser events in
// the browser process. It holds the fixed browser policy (no context menu,
// popups refused, downloads to the documents folder, F12 for the developer
// tools, a 20 MiB quota, recovery from a renderer crash), turns the page
// bridge's process messages into events, and passes everything else to its
// owner through ClientHandler::Delegate. One per browser window; the engine
// keeps it until the browser has closed.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "include/cef_client.h"
#include "include/wrapper/cef_resource_manager.h"

namespace ppx {
namespace easy_cef {

class ClientHandler : public CefClient,
                      public CefContextMenuHandler,
                      public CefDisplayHandler,
                      public CefDownloadHandler,
                      public CefDragHandler,
                      public CefFocusHandler,
                      public CefKeyboardHandler,
                      public CefLifeSpanHandler,
                      public CefLoadHandler,
                      public CefGeolocationHandler,
                      public CefRequestHandler {
 public:
  // The owner's side (the browser window). Texts are UTF-8. Called on the
  // thread of the engine event: the engine's UI thread, except
  // OnBeforePopup, OnResourceLoadComplete and OnBeforeResourceLoad (IO).
  class Delegate {
   public:
    virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnBrowserClosing(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnBrowserClosed(CefRefPtr<CefBrowser> browser) = 0;
    // Main frame only.
    virtual void OnAddressChanged(const std::string& url) = 0;
    virtual void OnTitleChanged(const std::string& title) = 0;
    virtual void OnFullscreenChanged(bool fullscreen) = 0;
    // Never raised by this handler.
    virtual void OnContentSizeRequested(const CefSize& size) = 0;
    virtual void OnLoadingStateChanged(bool loading, bool can_go_back, bool can_go_forward) = 0;
    virtual void OnDraggableRegionsChanged(const std::vector<CefDraggableRegion>& regions) = 0;
    virtual void OnTakeFocus(bool next) { (void)next; }
    // Never raised by this handler.
    virtual void OnSetupResourceManager(scoped_refptr<CefResourceManager> resource_manager) {
      (void)resource_manager;
    }
    // The page's WenroApp.JSNotifyCppFunc; the handler frees the BSTRs after.
    virtual void OnJSNotify(int browser_id, const std::string& name, const std::vector<VARIANT>& args) = 0;
    // True loads |target_url| into the frame that asked (popups never open).
    virtual bool OnBeforePopup(int browser_id, const std::string& target_url) = 0;
    virtual void OnContextCreated(int browser_id, int frame_id, const std::string& frame_url) = 0;
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status) = 0;
    virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) = 0;
    // The navigation proceeds whatever the answer.
    virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefRequest> request, bool is_redirect) = 0;
    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int error_code,
                             const std::string& error_text, const std::string& failed_url) = 0;
    virtual void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        const CefRequest::HeaderMap& request_headers,
                                        const CefResponse::HeaderMap& response_headers) = 0;
    // Changes made to |request| are what is sent.
    virtual void OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefRequest> request,
                                      CefRefPtr<CefRequestCallback> callback) = 0;
    virtual ~Delegate() {}
  };

  // |delegate| is not owned and may be null; |startup_url| is UTF-8.
  ClientHandler(Delegate* delegate, bool off_screen, const std::string& startup_url);
  ~ClientHandler() override;

  // No further event reaches the delegate after this returns on the thread
  // that raises events for it; the owner calls it before it goes away.
  void DetachDelegate() { delegate_.store(nullptr); }
  Delegate* delegate() const { return delegate_.load(); }
  const std::string& startup_url() const { return startup_url_; }
  bool is_off_screen() const { return off_screen_; }

  // Opens the developer tools of |browser| in a root window of their own
  // (moves itself to the engine's UI thread). |inspect_at| is unused by the
  // engine.
  void ShowDevTools(CefRefPtr<CefBrowser> browser, const CefPoint& inspect_at);
  void CloseDevTools(CefRefPtr<CefBrowser> browser);

  // Requests to |ip| are to carry "Host: |host|"; requests to |domains| go
  // through HTTP-DNS (while HttpDnsRewriteEnabled).
  void SetHostMapping(const std::string& ip, const std::string& host,
                      const std::vector<std::string>& domains);

  // Serves the page's font requests from the program's font file, when it
  // exists (moves itself to the engine's IO thread). See font_provider.h.
  class FontProvider;
  void SetupFontProvider();

  // Where a download goes: the file-name part of |suggested_name| in
  // |folder| ("download" when nothing usable is left).
  static std::wstring DownloadPath(const std::wstring& folder, const std::wstring& suggested_name);

  // CefClient
  CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  CefRefPtr<CefDisplayHandler> GetDisplayHandler() override { return this; }
  CefRefPtr<CefDownloadHandler> GetDownloadHandler() override { return this; }
  CefRefPtr<CefDragHandler> GetDragHandler() override { return this; }
  CefRefPtr<CefFocusHandler> GetFocusHandler() override { return this; }
  CefRefPtr<CefKeyboardHandler> GetKeyboardHandler() override { return this; }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRequestHandler> GetRequestHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // CefContextMenuHandler
  void OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;

  // CefDisplayHandler
  void OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString& url) override;
  void OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  void OnFullscreenModeChange(CefRefPtr<CefBrowser> browser, bool fullscreen) override;

  // CefDownloadHandler
  void OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                        const CefString& suggested_name,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> download_item,
                         CefRefPtr<CefDownloadItemCallback> callback) override;

  // CefDragHandler
  void OnDraggableRegionsChanged(CefRefPtr<CefBrowser> browser,
                                 const std::vector<CefDraggableRegion>& regions) override;

  // CefFocusHandler
  void OnTakeFocus(CefRefPtr<CefBrowser> browser, bool next) override;

  // CefKeyboardHandler
  bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event) override;

  // CefLifeSpanHandler
  bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, const CefString& target_url,
                     const CefString& target_frame_name,
                     CefLifeSpanHandler::WindowOpenDisposition target_disposition, bool user_gesture,
                     const CefPopupFeatures& popup_features, CefWindowInfo& window_info,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     bool* no_javascript_access) override;
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  bool DoClose(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefLoadHandler
  void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool is_loading, bool can_go_back,
                            bool can_go_forward) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status_code) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode error_code,
                   const CefString& error_text, const CefString& failed_url) override;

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
  bool OnQuotaRequest(CefRefPtr<CefBrowser> browser, const CefString& origin_url, int64 new_size,
                      CefRefPtr<CefRequestCallback> callback) override;
  void OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url,
                           bool& allow_os_execution) override;
  bool OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t cert_error,
                          const CefString& request_url, CefRefPtr<CefSSLInfo> ssl_info,
                          CefRefPtr<CefRequestCallback> callback) override;
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) override;

 private:
  const bool off_screen_;
  const std::string startup_url_;
  scoped_refptr<CefResourceManager> resource_manager_;
  std::atomic<Delegate*> delegate_;

  // Host mapping: written on the application's UI thread, read on the
  // engine's IO thread.
  std::mutex host_mapping_lock_;
  std::set<std::string> dns_domains_;
  std::map<std::string, std::string> ip_to_host_;
  bool host_mapping_set_ = false;

  // The host mapping and HTTP-DNS rewrite of |request| (IO thread). True
  // when the request waits for an HTTP-DNS lookup: ContinueAfterLookup then
  // answers |callback|.
  bool RewriteRequest(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      CefRefPtr<CefRequestCallback> callback);
  // Drops from |request| every "Host" header that names a host of the
  // address map unless the request goes to that host or to an address
  // mapped to it: the application's hook knows only the frame, and a page
  // on the address also loads from other servers.
  void KeepMappedHostNamesOnTheirAddresses(CefRefPtr<CefRequest> request);
  void ContinueAfterLookup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback,
                           const std::string& url, const std::string& host, const std::string& address);
};

}  // namespace easy_cef
}  // namespace ppx
