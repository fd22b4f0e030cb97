// BrowserWindow: owns the client handler of one engine browser and stands
// between it and the root window: it keeps the browser while it lives, turns
// the handler's events into calls of its BrowserWindow::Delegate (the root
// window), and places, shows, hides and focuses the browser. The derived
// classes say how the browser is hosted (BrowserWindowStdWin: a child window
// the engine creates).
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "browser/src/client_handler.h"

namespace ppx {
namespace easy_cef {

class BrowserWindow : public ClientHandler::Delegate {
 public:
  // The root window's side. Texts are UTF-8. Called on the engine's UI
  // thread, except OnResourceLoadComplete and OnBeforeResourceLoad (IO).
  class Delegate {
   public:
    virtual void OnBrowserCreated(CefRefPtr<CefBrowser> browser) = 0;
    // The browser has closed and this object let go of it and its handler.
    virtual void OnBrowserWindowGone(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnAddressChanged(const std::string& url) = 0;
    virtual void OnTitleChanged(const std::string& title) = 0;
    virtual void OnFullscreenChanged(bool fullscreen) = 0;
    virtual void OnContentSizeRequested(const CefSize& size) = 0;
    virtual void OnLoadingStateChanged(bool loading, bool can_go_back, bool can_go_forward) = 0;
    virtual void OnDraggableRegionsChanged(const std::vector<CefDraggableRegion>& regions) = 0;
    virtual void OnJSNotify(int browser_id, const std::string& name, const std::vector<VARIANT>& args) = 0;
    virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status) = 0;
    virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) = 0;
    virtual bool OnBeforePopup(int browser_id, const std::string& target_url) = 0;
    virtual void OnContextCreated(int browser_id, int frame_id, const std::string& frame_url) = 0;
    virtual bool OnBeforeBrowse(int browser_id, const std::string& url) = 0;
    virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int error_code,
                             const std::string& error_text, const std::string& failed_url) = 0;
    virtual void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        const CefRequest::HeaderMap& request_headers,
                                        const CefResponse::HeaderMap& response_headers) = 0;
    virtual void OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefRequest> request,
                                      CefRefPtr<CefRequestCallback> callback) = 0;
    virtual ~Delegate() {}
  };

  explicit BrowserWindow(Delegate* delegate);  // |delegate| not owned; outlives this
  ~BrowserWindow() override;

  // ClientHandler::Delegate
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserClosing(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserClosed(CefRefPtr<CefBrowser> browser) override;
  void OnAddressChanged(const std::string& url) override;
  void OnTitleChanged(const std::string& title) override;
  void OnFullscreenChanged(bool fullscreen) override;
  void OnContentSizeRequested(const CefSize& size) override;
  void OnLoadingStateChanged(bool loading, bool can_go_back, bool can_go_forward) override;
  void OnDraggableRegionsChanged(const std::vector<CefDraggableRegion>& regions) override;
  void OnTakeFocus(bool next) override;
  void OnSetupResourceManager(scoped_refptr<CefResourceManager> resource_manager) override;
  void OnJSNotify(int browser_id, const std::string& name, const std::vector<VARIANT>& args) override;
  bool OnBeforePopup(int browser_id, const std::string& target_url) override;
  void OnContextCreated(int browser_id, int frame_id, const std::string& frame_url) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      bool is_redirect) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int error_code,
                   const std::string& error_text, const std::string& failed_url) override;
  void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              const CefRequest::HeaderMap& request_headers,
                              const CefResponse::HeaderMap& response_headers) override;
  void OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback) override;

  // Asks the engine for the browser in |parent| at (x, y, width, height).
  // False when the engine refused at once.
  virtual bool CreateBrowser(HWND parent, int x, int y, int width, int height,
                             const CefBrowserSettings& settings,
                             CefRefPtr<CefRequestContext> request_context) = 0;
  // Fills the engine's popup request: |parent| is the provisional parent.
  virtual void PreparePopup(HWND parent, CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
                            const CefBrowserSettings& settings) = 0;
  // Moves a created popup browser into |parent|.
  virtual void AdoptPopup(HWND parent, int x, int y, int width, int height) = 0;
  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual void SetBounds(int x, int y, int width, int height) = 0;
  virtual void SetFocus(bool focus) = 0;
  virtual void SetScaleFactor(float scale) { (void)scale; }
  virtual float GetScaleFactor() { return 1.0f; }
  // The window showing the browser; null before the browser exists.
  virtual HWND GetWindowHandle() = 0;

  // The browser from its creation until it has closed; null otherwise.
  // Any thread.
  CefRefPtr<CefBrowser> GetBrowser();
  bool IsClosing() const { return closing_.load(); }
  // The engine reported the browser created (it may have gone since).
  bool WasCreated() const { return created_.load(); }
  // The handler, while this object holds it.
  CefRefPtr<ClientHandler> GetClientHandler();
  // The browser never came: the handler stops raising events.
  void OnCreationFailed();

 protected:
  Delegate* const delegate_;
  CefRefPtr<ClientHandler> client_handler_;  // set by the derived class's constructor

 private:
  std::mutex lock_;  // guards browser_ and client_handler_ after construction
  CefRefPtr<CefBrowser> browser_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> created_{false};
};

}  // namespace easy_cef
}  // namespace ppx
