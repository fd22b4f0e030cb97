// An off-screen browser: the engine paints it into buffers that the
// library's own window (OsrWindowWin) shows with OpenGL.
#pragma once

#include <atomic>
#include <string>

#include "browser/src/browser_window.h"
#include "browser/src/osr_window_win.h"

namespace ppx {
namespace easy_cef {

class BrowserWindowOsrWin : public BrowserWindow, public OsrWindowWin::Delegate {
 public:
  // Scale factors outside this range are not taken.
  static constexpr float kMinScaleFactor = 1.0f;
  static constexpr float kMaxScaleFactor = 4.0f;

  BrowserWindowOsrWin(BrowserWindow::Delegate* delegate, const std::string& startup_url,
                      const OsrRendererSettings& settings);
  ~BrowserWindowOsrWin() override;

  bool CreateBrowser(HWND parent, int x, int y, int width, int height, const CefBrowserSettings& settings,
                     CefRefPtr<CefRequestContext> request_context) override;
  void PreparePopup(HWND parent, CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
                    const CefBrowserSettings& settings) override;
  void AdoptPopup(HWND parent, int x, int y, int width, int height) override;
  void Show() override;
  void Hide() override;
  void SetBounds(int x, int y, int width, int height) override;
  // Only a true |focus| does anything: the window takes the focus.
  void SetFocus(bool focus) override;
  // Taken when it differs from the current one and lies in
  // [kMinScaleFactor, kMaxScaleFactor]; 1.0 until then.
  void SetScaleFactor(float scale) override;
  float GetScaleFactor() override { return scale_factor_.load(); }
  // The off-screen window; null until it exists.
  HWND GetWindowHandle() override { return osr_hwnd_.load(); }

  // ClientHandler::Delegate
  void OnBrowserClosed(CefRefPtr<CefBrowser> browser) override;

  // OsrWindowWin::Delegate
  void OnOsrWindowCreated(HWND hwnd) override;

  // The off-screen window while this object holds it (until the browser
  // closed).
  CefRefPtr<OsrWindowWin> osr_window();

 private:
  std::mutex osr_lock_;  // guards osr_window_
  CefRefPtr<OsrWindowWin> osr_window_;
  std::atomic<HWND> osr_hwnd_{nullptr};
  std::atomic<float> scale_factor_{1.0f};
};

}  // namespace easy_cef
}  // namespace ppx
