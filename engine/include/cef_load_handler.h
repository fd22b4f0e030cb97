// Loading of a browser's frames (engine UI thread).
//
// Order of one navigation: OnLoadingStateChange(true), OnLoadStart,
// OnLoadEnd (or OnLoadError), OnLoadingStateChange(false).
#ifndef CEF_INCLUDE_CEF_LOAD_HANDLER_H_
#define CEF_INCLUDE_CEF_LOAD_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class CefLoadHandler : public virtual CefBase {
 public:
  typedef cef_errorcode_t ErrorCode;

  virtual void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                    bool canGoForward) {}
  virtual void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {}
  // After the page's scripts ran; |httpStatusCode| of the document.
  virtual void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {}
  // ERR_ABORTED for a navigation superseded by another one;
  // ERR_UNKNOWN_URL_SCHEME after OnProtocolExecution for a scheme the engine
  // does not load.
  virtual void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, ErrorCode errorCode,
                           const CefString& errorText, const CefString& failedUrl) {}
};

#pragma GCC diagnostic pop

#endif  // CEF_INCLUDE_CEF_LOAD_HANDLER_H_
