// Hosting an off-screen browser.
#include "browser/src/browser_window_osr_win.h"

#include "browser/src/client_handler_osr.h"
#include "include/base/cef_logging.h"

namespace ppx {
namespace easy_cef {

// Hosts a browser that renders off screen, by forwarding placement, visibility, focus and scale to
// an OsrWindowWin. The window is created before the client handler, which receives its raw
// pointer. Both also hold a pointer to this object, so that link is cut when the browser closes or
// this object dies. Calls go through a counted copy taken under osr_lock_ and do nothing once the
// window has been released.
BrowserWindowOsrWin::BrowserWindowOsrWin(BrowserWindow::Delegate* delegate, const std::string& startup_url,
                                         const OsrRendererSettings& settings)
    : BrowserWindow(delegate) {
  LOG(INFO) << "ppx::easy_cef::BrowserWindowOsrWin::BrowserWindowOsrWin";
  osr_window_ = new OsrWindowWin(this, settings);
  client_handler_ = new ClientHandlerOsr(this, osr_window_.get(), startup_url);
}

// Runs before the base destructor, so the window is cut off first and the handler detached after
// it. Following OnBrowserClosed the window is already null and only the base part has work left.
BrowserWindowOsrWin::~BrowserWindowOsrWin() {
  LOG(INFO) << "ppx::easy_cef::BrowserWindowOsrWin::~BrowserWindowOsrWin";
  CefRefPtr<OsrWindowWin> window;
  {
    std::lock_guard<std::mutex> hold(osr_lock_);
    window.swap(osr_window_);
  }
  // Called outside the lock, so a call back into osr_window() can't deadlock. The window is
  // reference counted and may outlive this object.
  if (window.get() != nullptr) window->ClearDelegate();
}

// The returned copy keeps the window alive for the length of a call, even if OnBrowserClosed
// empties the member meanwhile.
CefRefPtr<OsrWindowWin> BrowserWindowOsrWin::osr_window() {
  std::lock_guard<std::mutex> hold(osr_lock_);
  return osr_window_;
}

bool BrowserWindowOsrWin::CreateBrowser(HWND parent, int x, int y, int width, int height,
                                        const CefBrowserSettings& settings,
                                        CefRefPtr<CefRequestContext> request_context) {
  CefRefPtr<ClientHandler> handler = GetClientHandler();
  CefRefPtr<OsrWindowWin> window = osr_window();
  // Either one is null after the browser has closed, so this object can't be used to create a
  // second one.
  if (handler.get() == nullptr || window.get() == nullptr) return false;
  // RECT takes edges, not sizes: x 10, y 20, width 300 and height 200 become {10, 20, 310, 220}.
  // The true below says only that the request was passed on; the window's call reports nothing
  // back here.
  window->CreateBrowser(parent, RECT{x, y, x + width, y + height}, handler.get(), settings, request_context,
                        handler->startup_url());
  return true;
}

void BrowserWindowOsrWin::PreparePopup(HWND parent, CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
                                       const CefBrowserSettings& /*settings*/) {
  window_info.SetAsWindowless(parent, false);
  // The assignment takes its own reference before the temporary one is released. The client
  // becomes null if the handler is already gone.
  client = GetClientHandler().get();
}

void BrowserWindowOsrWin::AdoptPopup(HWND parent, int x, int y, int width, int height) {
  if (CefRefPtr<OsrWindowWin> window = osr_window()) window->AdoptPopup(parent, x, y, width, height);
}

void BrowserWindowOsrWin::Show() {
  if (CefRefPtr<OsrWindowWin> window = osr_window()) window->Show();
}

void BrowserWindowOsrWin::Hide() {
  if (CefRefPtr<OsrWindowWin> window = osr_window()) window->Hide();
}

void BrowserWindowOsrWin::SetBounds(int x, int y, int width, int height) {
  if (CefRefPtr<OsrWindowWin> window = osr_window()) window->SetBounds(x, y, width, height);
}

void BrowserWindowOsrWin::SetFocus(bool focus) {
  // Only gaining focus is forwarded; a request to drop it has no effect.
  if (!focus) return;
  if (CefRefPtr<OsrWindowWin> window = osr_window()) window->SetFocus();
}

// Both limits are accepted, and a repeat of the current scale is dropped before it reaches the
// window.
void BrowserWindowOsrWin::SetScaleFactor(float scale) {
  // NaN fails both comparisons and is not taken either.
  if (!(scale >= kMinScaleFactor && scale <= kMaxScaleFactor) || scale == scale_factor_.load()) return;
  // Stored before the window is looked up, so the value is remembered even when there is no window
  // to tell.
  scale_factor_.store(scale);
  if (CefRefPtr<OsrWindowWin> window = osr_window()) window->SetScaleFactor(scale);
}

// Releases the window first and leaves the handler and the notification to the base class. The
// base call must stay last: it tells the root window that the browser is gone, and by then nothing
// here may still refer to the window.
void BrowserWindowOsrWin::OnBrowserClosed(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<OsrWindowWin> window;
  {
    std::lock_guard<std::mutex> hold(osr_lock_);
    window.swap(osr_window_);
  }
  if (window.get() != nullptr) window->ClearDelegate();
  window = nullptr;
  osr_hwnd_.store(nullptr);  // the window went with the browser
  BrowserWindow::OnBrowserClosed(browser);
}

// The handle is atomic and so needs no osr_lock_; it holds until OnBrowserClosed resets it to
// null.
void BrowserWindowOsrWin::OnOsrWindowCreated(HWND hwnd) { osr_hwnd_.store(hwnd); }

}  // namespace easy_cef
}  // namespace ppx
