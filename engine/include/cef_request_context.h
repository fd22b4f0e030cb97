// CefRequestContext: the storage (cookies, cache path) that browsers share.
// The global context uses the CefSettings paths; a context made from another
// one shares its storage and adds its own handler.
#ifndef CEF_INCLUDE_CEF_REQUEST_CONTEXT_H_
#define CEF_INCLUDE_CEF_REQUEST_CONTEXT_H_

#include "include/cef_base.h"
#include "include/cef_cookie.h"
#include "include/cef_request_context_handler.h"

class CefRequestContext : public virtual CefBase {
 public:
  CEF_EXPORT static CefRefPtr<CefRequestContext> GetGlobalContext();
  CEF_EXPORT static CefRefPtr<CefRequestContext> CreateContext(const CefRequestContextSettings& settings,
                                                               CefRefPtr<CefRequestContextHandler> handler);
  CEF_EXPORT static CefRefPtr<CefRequestContext> CreateContext(CefRefPtr<CefRequestContext> other,
                                                               CefRefPtr<CefRequestContextHandler> handler);

  virtual bool IsSame(CefRefPtr<CefRequestContext> other) = 0;
  virtual bool IsSharingWith(CefRefPtr<CefRequestContext> other) = 0;
  virtual bool IsGlobal() = 0;
  virtual CefRefPtr<CefRequestContextHandler> GetHandler() = 0;
  virtual CefString GetCachePath() = 0;
  virtual CefRefPtr<CefCookieManager> GetDefaultCookieManager(CefRefPtr<CefCompletionCallback> callback) = 0;
  virtual void PurgePluginListCache(bool reload_pages) = 0;
};

#endif  // CEF_INCLUDE_CEF_REQUEST_CONTEXT_H_
