// Request contexts: the global one, and contexts made from it that share its
// storage (the one cookie jar and cache path) and add a handler.
#pragma once

#include "include/cef_request_context.h"
#include "include/cef_request_context_handler.h"

namespace engine {

class RequestContextImpl : public CefRequestContext {
 public:
  static CefRefPtr<RequestContextImpl> Global();
  RequestContextImpl(bool global, CefRefPtr<CefRequestContextHandler> handler);

  bool IsSame(CefRefPtr<CefRequestContext> other) override;
  bool IsSharingWith(CefRefPtr<CefRequestContext> other) override;
  bool IsGlobal() override { return global_; }
  CefRefPtr<CefRequestContextHandler> GetHandler() override { return handler_; }
  CefString GetCachePath() override;
  CefRefPtr<CefCookieManager> GetDefaultCookieManager(CefRefPtr<CefCompletionCallback> callback) override;
  void PurgePluginListCache(bool) override {}

 private:
  const bool global_;
  CefRefPtr<CefRequestContextHandler> handler_;

  IMPLEMENT_REFCOUNTING(RequestContextImpl);
};

}  // namespace engine
