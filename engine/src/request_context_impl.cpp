/*
 * Implements CEF's request contexts as small objects that hold a global flag and a handler.
 * Cookies and the cache path come from the process, so contexts differ just in identity and
 * handler. The static CefRequestContext factories at the end create them or return the global one.
 */
#include "engine/src/request_context_impl.h"

#include "engine/src/browser_runtime_link.h"
#include "engine/src/cookie_manager_impl.h"
#include "include/base/cef_logging.h"

namespace engine {

// The static is initialised once, even with several threads calling. The unmatched AddRef keeps
// the count above zero when callers release their references.
CefRefPtr<RequestContextImpl> RequestContextImpl::Global() {
  static RequestContextImpl* global = [] {
    RequestContextImpl* context = new RequestContextImpl(true, nullptr);
    context->AddRef();  // lives for the process
    return context;
  }();
  return global;
}

RequestContextImpl::RequestContextImpl(bool global, CefRefPtr<CefRequestContextHandler> handler)
    : global_(global), handler_(handler) {}

// Identity is the object's address: two contexts with the same handler are still different, and
// null is not the same as this one.
bool RequestContextImpl::IsSame(CefRefPtr<CefRequestContext> other) { return other.get() == this; }

// Every context of the engine shares the one storage.
bool RequestContextImpl::IsSharingWith(CefRefPtr<CefRequestContext> other) { return other.get() != nullptr; }

CefString RequestContextImpl::GetCachePath() { return CefString(&BrowserSettingsOfProcess().cache_path); }

CefRefPtr<CefCookieManager> RequestContextImpl::GetDefaultCookieManager(
    CefRefPtr<CefCompletionCallback> callback) {
  return CefCookieManager::GetGlobalManager(callback);
}

}  // namespace engine

CefRefPtr<CefRequestContext> CefRequestContext::GetGlobalContext() {
  return engine::RequestContextImpl::Global().get();
}

CefRefPtr<CefRequestContext> CefRequestContext::CreateContext(const CefRequestContextSettings& settings,
                                                              CefRefPtr<CefRequestContextHandler> handler) {
  if (settings.cache_path.length > 0) {
    // One jar per process: a context of its own storage shares the global one.
    LOG(WARNING) << "A request context with a cache path of its own shares the global storage";
  }
  return new engine::RequestContextImpl(false, handler);
}

// The other context is not consulted, since the storage is shared whichever one is passed.
CefRefPtr<CefRequestContext> CefRequestContext::CreateContext(CefRefPtr<CefRequestContext> /*other*/,
                                                              CefRefPtr<CefRequestContextHandler> handler) {
  return new engine::RequestContextImpl(false, handler);
}
