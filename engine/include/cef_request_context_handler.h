// The application's say in a request context: its cookie jar and plug-in
// policy.
#ifndef CEF_INCLUDE_CEF_REQUEST_CONTEXT_HANDLER_H_
#define CEF_INCLUDE_CEF_REQUEST_CONTEXT_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_cookie.h"
#include "include/cef_web_plugin.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class CefRequestContextHandler : public virtual CefBase {
 public:
  typedef cef_plugin_policy_t PluginPolicy;

  // Null: the context's default jar. IO thread.
  virtual CefRefPtr<CefCookieManager> GetCookieManager() { return nullptr; }
  // True when |plugin_policy| was changed. The engine loads no plug-ins and
  // so never asks.
  virtual bool OnBeforePluginLoad(const CefString& mime_type, const CefString& plugin_url,
                                  const CefString& top_origin_url, CefRefPtr<CefWebPluginInfo> plugin_info,
                                  PluginPolicy* plugin_policy) {
    return false;
  }
};

#pragma GCC diagnostic pop

#endif  // CEF_INCLUDE_CEF_REQUEST_CONTEXT_HANDLER_H_
