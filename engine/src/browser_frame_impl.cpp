/*
 * Gives the application a handle on a browser's main frame that can outlive the browser. Loads and
 * scripts are passed on to the BrowserHostImpl, while the address is kept here under lock_. After
 * Detach the pointer is null and those calls do nothing.
 */
#include "engine/src/browser_frame_impl.h"

#include <atomic>

#include "engine/src/browser_host_impl.h"

namespace engine {

BrowserFrameImpl::BrowserFrameImpl(BrowserHostImpl* browser, int64 identifier)
    : identifier_(identifier), browser_(browser) {}

int64 BrowserFrameImpl::NextIdentifier() {
  static std::atomic<int64> next{1};
  int64 id = next.fetch_add(1);
  // The browser casts this id to int when it announces the frame to its renderer, so it must fit
  // in 31 bits; a masked value of zero becomes 1.
  return id & 0x7FFFFFFF ? id & 0x7FFFFFFF : 1;  // stays in range even after 2^31 frames
}

bool BrowserFrameImpl::IsValid() {
  std::lock_guard<std::mutex> hold(lock_);
  return browser_ != nullptr;
}

void BrowserFrameImpl::ViewSource() {}

void BrowserFrameImpl::LoadRequest(CefRefPtr<CefRequest> request) {
  if (request.get() != nullptr) LoadURL(request->GetURL());
}

void BrowserFrameImpl::LoadURL(const CefString& url) {
  CefRefPtr<BrowserHostImpl> browser;
  {
    // The lock covers just the copying of the pointer. On the UI thread the load can run at once
    // and come back through SetURL, which takes the same non-recursive mutex and would deadlock.
    std::lock_guard<std::mutex> hold(lock_);
    browser = browser_;
  }
  if (browser.get() != nullptr) browser->LoadURLFromAnyThread(url.ToString());
}

void BrowserFrameImpl::LoadString(const CefString& string_val, const CefString& url) {
  CefRefPtr<BrowserHostImpl> browser;
  {
    std::lock_guard<std::mutex> hold(lock_);
    browser = browser_;
  }
  if (browser.get() != nullptr) browser->LoadStringFromAnyThread(string_val.ToString(), url.ToString());
}

void BrowserFrameImpl::ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) {
  CefRefPtr<BrowserHostImpl> browser;
  {
    std::lock_guard<std::mutex> hold(lock_);
    browser = browser_;
  }
  if (browser.get() != nullptr)
    browser->ExecuteJavaScriptInPage(code.ToString(), script_url.ToString(), start_line);
}

CefString BrowserFrameImpl::GetURL() {
  std::lock_guard<std::mutex> hold(lock_);
  return url_;
}

CefRefPtr<CefBrowser> BrowserFrameImpl::GetBrowser() {
  std::lock_guard<std::mutex> hold(lock_);
  return browser_;
}

void BrowserFrameImpl::SetURL(const std::string& url) {
  std::lock_guard<std::mutex> hold(lock_);
  url_ = url;
}

void BrowserFrameImpl::Detach() {
  std::lock_guard<std::mutex> hold(lock_);
  browser_ = nullptr;
}

}  // namespace engine
