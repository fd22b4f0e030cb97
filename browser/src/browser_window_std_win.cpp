// Hosting a windowed browser.
#include "browser/src/browser_window_std_win.h"

#include "browser/src/client_handler_std.h"
#include "include/base/cef_logging.h"

namespace ppx {
namespace easy_cef {

BrowserWindowStdWin::BrowserWindowStdWin(Delegate* delegate, const std::string& startup_url)
    : BrowserWindow(delegate) {
  LOG(INFO) << "ppx::easy_cef::BrowserWindowStdWin::BrowserWindowStdWin";
  // The start address is kept in the handler, not here: CreateBrowser reads it back through
  // startup_url().
  client_handler_ = new ClientHandlerStd(this, startup_url);
}

BrowserWindowStdWin::~BrowserWindowStdWin() {
  LOG(INFO) << "ppx::easy_cef::BrowserWindowStdWin::~BrowserWindowStdWin";
}

bool BrowserWindowStdWin::CreateBrowser(HWND parent, int x, int y, int width, int height,
                                        const CefBrowserSettings& settings,
                                        CefRefPtr<CefRequestContext> request_context) {
  CefRefPtr<ClientHandler> handler = GetClientHandler();
  if (handler.get() == nullptr) return false;
  CefWindowInfo window_info;
  // A RECT holds edges, not sizes: x = 10 with width = 300 gives right = 310.
  RECT rect = {x, y, x + width, y + height};
  window_info.SetAsChild(parent, rect);
  // The engine creates the browser asynchronously: true means the request was accepted, not that a
  // window exists yet.
  return CefBrowserHost::CreateBrowser(window_info, handler.get(), handler->startup_url(), settings,
                                       request_context);
}

void BrowserWindowStdWin::PreparePopup(HWND parent, CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
                                       const CefBrowserSettings& /*settings*/) {
  // The popup starts with an empty rectangle; AdoptPopup gives it a parent, place and size later.
  RECT rect = {0, 0, 0, 0};
  window_info.SetAsChild(parent, rect);
  client = GetClientHandler().get();
}

void BrowserWindowStdWin::AdoptPopup(HWND parent, int x, int y, int width, int height) {
  HWND hwnd = GetWindowHandle();
  if (hwnd == nullptr) return;
  // The parent is set first because a child's position counts from its parent's client area.
  SetParent(hwnd, parent);
  SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER);
  ShowWindow(hwnd, SW_SHOW);
}

void BrowserWindowStdWin::Show() {
  HWND hwnd = GetWindowHandle();
  // A window emptied by Hide still counts as visible, so nothing happens here for it; SetBounds
  // brings its size back.
  if (hwnd != nullptr && !IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOW);
}

void BrowserWindowStdWin::Hide() {
  HWND hwnd = GetWindowHandle();
  if (hwnd != nullptr) {
    // SWP_NOMOVE makes the first two zeros ignored, so the position stays and only the size
    // becomes 0 x 0.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  }
}

void BrowserWindowStdWin::SetBounds(int x, int y, int width, int height) {
  HWND hwnd = GetWindowHandle();
  if (hwnd != nullptr) SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER);
}

void BrowserWindowStdWin::SetFocus(bool focus) {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  if (browser.get() != nullptr) browser->GetHost()->SetFocus(focus);
}

// Asked of the browser on each call and never cached, so it is null while GetBrowser has none, and
// the callers above then do nothing.
HWND BrowserWindowStdWin::GetWindowHandle() {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  return browser.get() != nullptr ? browser->GetHost()->GetWindowHandle() : nullptr;
}

}  // namespace easy_cef
}  // namespace ppx
