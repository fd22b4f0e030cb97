// A windowed browser: the engine creates the browser's window as a child of
// the parent and paints it itself.
#pragma once

#include <string>

#include "browser/src/browser_window.h"

namespace ppx {
namespace easy_cef {

class BrowserWindowStdWin : public BrowserWindow {
 public:
  BrowserWindowStdWin(Delegate* delegate, const std::string& startup_url);
  ~BrowserWindowStdWin() override;

  bool CreateBrowser(HWND parent, int x, int y, int width, int height, const CefBrowserSettings& settings,
                     CefRefPtr<CefRequestContext> request_context) override;
  void PreparePopup(HWND parent, CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
                    const CefBrowserSettings& settings) override;
  void AdoptPopup(HWND parent, int x, int y, int width, int height) override;
  void Show() override;
  // Sizes the browser's window to nothing; it stays visible.
  void Hide() override;
  void SetBounds(int x, int y, int width, int height) override;
  void SetFocus(bool focus) override;
  HWND GetWindowHandle() override;
};

}  // namespace easy_cef
}  // namespace ppx
