// The event plumbing between a browser's client handler and its root window.
#include "browser/src/browser_window.h"

#include "include/base/cef_logging.h"

namespace ppx {
namespace easy_cef {

// Relays a client handler's events to the root window and keeps the browser and handler references
// for as long as they are valid. OnBrowserCreated stores the browser, OnBrowserClosing only raises
// a flag, and OnBrowserClosed drops both references before it reports the window gone. The two
// references are guarded by lock_, which is released before any call to the handler or delegate.
// The other events read only delegate_, a pointer fixed at construction, and so need no lock.
BrowserWindow::BrowserWindow(Delegate* delegate) : delegate_(delegate) {
  LOG(INFO) << "ppx::easy_cef::BrowserWindow::BrowserWindow";
}

// Covers destruction without a preceding OnBrowserClosed; after that event the handler is already
// null and nothing is left to detach. Detaching matters because the handler is reference counted
// and may outlive this object, whose address it holds as its delegate.
BrowserWindow::~BrowserWindow() {
  LOG(INFO) << "ppx::easy_cef::BrowserWindow::~BrowserWindow";
  CefRefPtr<ClientHandler> handler;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Moves the reference out so that DetachDelegate runs without the lock. std::mutex is not
    // recursive, so a call back into GetBrowser or GetClientHandler from there would otherwise
    // deadlock.
    handler.swap(client_handler_);
    browser_ = nullptr;
  }
  if (handler.get() != nullptr) handler->DetachDelegate();
}

// Returns a counted reference copied under the lock, so the caller's browser object stays alive
// even if OnBrowserClosed clears the member right afterwards. Callers must check for null.
CefRefPtr<CefBrowser> BrowserWindow::GetBrowser() {
  std::lock_guard<std::mutex> hold(lock_);
  return browser_;
}

CefRefPtr<ClientHandler> BrowserWindow::GetClientHandler() {
  std::lock_guard<std::mutex> hold(lock_);
  return client_handler_;
}

// Detaches the handler but doesn't let go of it: GetClientHandler still returns it, and the
// destructor detaches it once more.
void BrowserWindow::OnCreationFailed() {
  CefRefPtr<ClientHandler> handler = GetClientHandler();
  if (handler.get() != nullptr) handler->DetachDelegate();
}

// The browser is stored and the flag set before the delegate hears of it, so a delegate that calls
// GetBrowser or WasCreated from its callback sees the new state.
void BrowserWindow::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    browser_ = browser;
  }
  created_.store(true);
  delegate_->OnBrowserCreated(browser);
}

// The browser reference stays in place, so GetBrowser keeps working between this event and
// OnBrowserClosed.
void BrowserWindow::OnBrowserClosing(CefRefPtr<CefBrowser> /*browser*/) { closing_.store(true); }

// The order is deliberate: clear the members, detach the handler, release it, and notify last.
// When the delegate is told, this object holds neither reference any more, and no member is used
// after that call.
void BrowserWindow::OnBrowserClosed(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<ClientHandler> handler;
  {
    std::lock_guard<std::mutex> hold(lock_);
    browser_ = nullptr;
    handler.swap(client_handler_);
  }
  // Events that still reach the handler go nowhere.
  if (handler.get() != nullptr) handler->DetachDelegate();
  // Gives up the local reference now; otherwise the handler would be kept alive during the
  // notification below.
  handler = nullptr;
  // The parameter is passed on because browser_ is already null; it is the delegate's way to learn
  // which browser closed.
  delegate_->OnBrowserWindowGone(browser);
}

void BrowserWindow::OnAddressChanged(const std::string& url) { delegate_->OnAddressChanged(url); }

void BrowserWindow::OnTitleChanged(const std::string& title) { delegate_->OnTitleChanged(title); }

void BrowserWindow::OnFullscreenChanged(bool fullscreen) { delegate_->OnFullscreenChanged(fullscreen); }

void BrowserWindow::OnContentSizeRequested(const CefSize& size) { delegate_->OnContentSizeRequested(size); }

void BrowserWindow::OnLoadingStateChanged(bool loading, bool can_go_back, bool can_go_forward) {
  delegate_->OnLoadingStateChanged(loading, can_go_back, can_go_forward);
}

void BrowserWindow::OnDraggableRegionsChanged(const std::vector<CefDraggableRegion>& regions) {
  delegate_->OnDraggableRegionsChanged(regions);
}

// The request to move focus out of the browser is ignored; the delegate has no matching call.
void BrowserWindow::OnTakeFocus(bool /*next*/) {}

void BrowserWindow::OnSetupResourceManager(scoped_refptr<CefResourceManager> /*resource_manager*/) {}

void BrowserWindow::OnJSNotify(int browser_id, const std::string& name, const std::vector<VARIANT>& args) {
  delegate_->OnJSNotify(browser_id, name, args);
}

// The delegate's answer goes back to the handler unchanged, so the root window decides.
bool BrowserWindow::OnBeforePopup(int browser_id, const std::string& target_url) {
  return delegate_->OnBeforePopup(browser_id, target_url);
}

void BrowserWindow::OnContextCreated(int browser_id, int frame_id, const std::string& frame_url) {
  delegate_->OnContextCreated(browser_id, frame_id, frame_url);
}

void BrowserWindow::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int http_status) {
  delegate_->OnLoadEnd(browser, frame, http_status);
}

void BrowserWindow::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  delegate_->OnLoadStart(browser, frame);
}

// Reduces the request to the browser's identifier and URL; the frame and the redirect flag don't
// reach the delegate. Without a browser or a request it answers false and the delegate isn't
// asked.
bool BrowserWindow::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> /*frame*/,
                                   CefRefPtr<CefRequest> request, bool /*is_redirect*/) {
  if (browser.get() == nullptr || request.get() == nullptr) return false;
  return delegate_->OnBeforeBrowse(browser->GetIdentifier(), request->GetURL().ToString());
}

void BrowserWindow::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int error_code,
                                const std::string& error_text, const std::string& failed_url) {
  delegate_->OnLoadError(browser, frame, error_code, error_text, failed_url);
}

// Arrives on the IO thread, so it can overlap with events on the UI thread. The delegate has to
// guard whatever state it shares between them.
void BrowserWindow::OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           const CefRequest::HeaderMap& request_headers,
                                           const CefResponse::HeaderMap& response_headers) {
  delegate_->OnResourceLoadComplete(browser, frame, request_headers, response_headers);
}

// Hands the request and callback straight through and does nothing with the callback itself, so
// continuing or cancelling is up to the delegate.
void BrowserWindow::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefRequest> request,
                                         CefRefPtr<CefRequestCallback> callback) {
  delegate_->OnBeforeResourceLoad(browser, frame, request, callback);
}

}  // namespace easy_cef
}  // namespace ppx
