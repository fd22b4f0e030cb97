// Geolocation permission; the engine has no geolocation, so it never asks.
#ifndef CEF_INCLUDE_CEF_GEOLOCATION_HANDLER_H_
#define CEF_INCLUDE_CEF_GEOLOCATION_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Pairs a permission question with a ref-counted callback that carries the yes or no; both handler
// methods have default bodies, so a subclass need override neither.
class CefGeolocationCallback : public virtual CefBase {
 public:
  virtual void Continue(bool allow) = 0;
};

class CefGeolocationHandler : public virtual CefBase {
 public:
  virtual bool OnRequestGeolocationPermission(CefRefPtr<CefBrowser> browser, const CefString& requesting_url,
                                              int request_id, CefRefPtr<CefGeolocationCallback> callback) {
    return false;
  }
  // Gets |request_id| but not the callback, so a handler that keeps callbacks needs to store them
  // under that id.
  virtual void OnCancelGeolocationPermission(CefRefPtr<CefBrowser> browser, int request_id) {}
};

#pragma GCC diagnostic pop

#endif  // CEF_INCLUDE_CEF_GEOLOCATION_HANDLER_H_
