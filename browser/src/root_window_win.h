// RootWindowWin: the Windows root window. It creates the browser window
// object, puts the browser into the application's parent window (or a
// top-level window of its own, as for the developer tools), turns the
// browser window's events into calls of the application's IBrowserWindowEvents
// and IPageEvents, keeps the page's draggable region and follows the DPI.
//
// It keeps itself alive (one reference to itself) from initialisation until
// it reports itself gone: while the engine may still raise events for its
// browser, even when the registry has let go of it. The browser window object
// lives as long as the root window, so that operations on other threads never
// reach a deleted one.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/scoped_gdi.h"
#include "browser/src/browser_window.h"
#include "browser/src/root_window.h"

namespace ppx {
namespace easy_cef {

class RootWindowWin : public RootWindow, public BrowserWindow::Delegate {
 public:
  RootWindowWin();
  ~RootWindowWin() override;

  // RootWindow
  void Initialize(CefRefPtr<RootWindow::Delegate> delegate, const RootWindowConfig& config,
                  const CefBrowserSettings& settings) override;
  void InitializePopup(CefRefPtr<RootWindow::Delegate> delegate, bool with_osr,
                       const CefPopupFeatures& features, CefWindowInfo& window_info,
                       CefRefPtr<CefClient>& client, CefBrowserSettings& settings, bool devtools) override;
  void Show(int mode) override;
  void Hide() override;
  void SetBounds(int x, int y, size_t width, size_t height) override;
  void Close(bool force) override;
  void SetScaleFactor(float scale) override;
  float GetScaleFactor() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  HWND GetWindowHandle() override { return hwnd_.load(); }
  bool WithOsr() override { return with_osr_; }
  bool IsDevTools() override { return is_devtools_; }
  void CheckBrowserCreated() override;

  // The browser window: set by initialisation, kept until this object goes.
  BrowserWindow* browser_window() { return browser_window_.get(); }

  // BrowserWindow::Delegate
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserWindowGone(CefRefPtr<CefBrowser> browser) override;
  void OnAddressChanged(const std::string& url) override;
  void OnTitleChanged(const std::string& title) override;
  void OnFullscreenChanged(bool fullscreen) override;
  void OnContentSizeRequested(const CefSize& size) override;
  void OnLoadingStateChanged(bool loading, bool can_go_back, bool can_go_forward) override;
  void OnDraggableRegionsChanged(const std::vector<CefDraggableRegion>& regions) override;
  void OnJSNotify(int browser_id, const std::string& name, const std::vector<VARIANT>& args) override;
  void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status) override;
  void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  bool OnBeforePopup(int browser_id, const std::string& target_url) override;
  void OnContextCreated(int browser_id, int frame_id, const std::string& frame_url) override;
  bool OnBeforeBrowse(int browser_id, const std::string& url) override;
  void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int error_code,
                   const std::string& error_text, const std::string& failed_url) override;
  void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              const CefRequest::HeaderMap& request_headers,
                              const CefResponse::HeaderMap& response_headers) override;
  void OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback> callback) override;

  // The page's draggable region, in the window handle's client pixels.
  HRGN draggable_region() const { return draggable_region_.Get(); }

 private:
  static LRESULT CALLBACK RootWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void CreateBrowserWindow(const std::string& url);
  void CreateBrowserInWindow(const RECT& rect);
  void CreateOwnWindow(bool initially_hidden);
  void OnSize(bool minimized);
  bool OnClose();
  void OnNcDestroy();
  void OnDpiChanged(WPARAM wparam, LPARAM lparam);
  // Unhooks the windows under the window handle that read this root
  // window's region.
  void RemoveDraggableRegionHooks();
  // Drops a root window whose browser never came.
  void FailCreation();
  // Reports this root window gone once both its browser and its own window
  // (if any) have gone; lets go of its reference to itself.
  void NotifyGoneIfDone();

  bool with_osr_ = false;
  bool is_popup_ = false;
  bool is_devtools_ = false;
  CefRefPtr<RootWindow::Delegate> delegate_;        // the registry; set once at initialisation
  IBrowserWindowEvents* browser_events_ = nullptr;  // not owned; null for popups
  IPageEvents* page_events_ = nullptr;              // not owned; null for popups
  RECT start_rect_ = {0, 0, 0, 0};
  RECT window_rect_ = {0, 0, 0, 0};
  std::string osr_image_;
  std::unique_ptr<BrowserWindow> browser_window_;
  CefBrowserSettings browser_settings_;
  std::atomic<HWND> hwnd_{nullptr};
  bool own_window_ = true;
  ppx::base::ScopedRegion draggable_region_;
  bool non_client_dpi_scaling_ = false;
  cef_color_t root_background_ = 0xFFFFFFFF;
  bool dpi_scaling_ = false;
  std::atomic<int> browser_id_{0};  // 0 until the browser exists

  std::mutex state_lock_;  // guards the gone rule's flags and self_
  bool window_destroyed_ = false;
  bool browser_destroyed_ = false;
  bool reported_gone_ = false;
  CefRefPtr<RootWindow> self_;

  IMPLEMENT_REFCOUNTING(RootWindowWin);
};

}  // namespace easy_cef
}  // namespace ppx
