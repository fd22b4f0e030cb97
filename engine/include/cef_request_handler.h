// Navigation and resource requests of a browser.
//
// Threads: OnBeforeBrowse, OnOpenURLFromTab, OnProtocolExecution,
// OnCertificateError, OnPluginCrashed, OnRenderViewReady and
// OnRenderProcessTerminated on the engine's UI thread; the resource hooks
// (OnBeforeResourceLoad to OnResourceLoadComplete), GetAuthCredentials and
// OnQuotaRequest on its IO thread. For each request: OnBeforeResourceLoad,
// GetResourceHandler, OnResourceResponse, OnResourceLoadComplete.
#ifndef CEF_INCLUDE_CEF_REQUEST_HANDLER_H_
#define CEF_INCLUDE_CEF_REQUEST_HANDLER_H_

#include "include/cef_auth_callback.h"
#include "include/cef_base.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_request.h"
#include "include/cef_resource_handler.h"
#include "include/cef_response.h"
#include "include/cef_response_filter.h"
#include "include/cef_ssl_info.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// Answers a pending request decision; callable from any thread, once.
class CefRequestCallback : public virtual CefBase {
 public:
  // |allow| false cancels as Cancel does.
  virtual void Continue(bool allow) = 0;
  virtual void Cancel() = 0;
};

class CefRequestHandler : public virtual CefBase {
 public:
  typedef cef_return_value_t ReturnValue;
  typedef cef_termination_status_t TerminationStatus;
  typedef cef_urlrequest_status_t URLRequestStatus;
  typedef cef_window_open_disposition_t WindowOpenDisposition;

  // True cancels the navigation.
  virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefRequest> request, bool is_redirect) {
    return false;
  }
  virtual bool OnOpenURLFromTab(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                const CefString& target_url, WindowOpenDisposition target_disposition,
                                bool user_gesture) {
    return false;
  }
  // Changes made to |request| (URL, headers) are what is sent. RV_CONTINUE
  // or RV_CANCEL decide at once; RV_CONTINUE_ASYNC waits for |callback|.
  virtual ReturnValue OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           CefRefPtr<CefRequest> request,
                                           CefRefPtr<CefRequestCallback> callback) {
    return RV_CONTINUE;
  }
  // A handler that serves the request instead of the network, or null.
  virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser> browser,
                                                           CefRefPtr<CefFrame> frame,
                                                           CefRefPtr<CefRequest> request) {
    return nullptr;
  }
  virtual void OnResourceRedirect(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefRequest> request, CefString& new_url) {}
  // True restarts the request (after changing it).
  virtual bool OnResourceResponse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response) {
    return false;
  }
  virtual CefRefPtr<CefResponseFilter> GetResourceResponseFilter(CefRefPtr<CefBrowser> browser,
                                                                 CefRefPtr<CefFrame> frame,
                                                                 CefRefPtr<CefRequest> request,
                                                                 CefRefPtr<CefResponse> response) {
    return nullptr;
  }
  // Every request ends here, with the headers that were sent and received.
  virtual void OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefRequest> request, CefRefPtr<CefResponse> response,
                                      URLRequestStatus status, int64 received_content_length) {}
  virtual bool GetAuthCredentials(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, bool isProxy,
                                  const CefString& host, int port, const CefString& realm,
                                  const CefString& scheme, CefRefPtr<CefAuthCallback> callback) {
    return false;
  }
  // True when |callback| will answer.
  virtual bool OnQuotaRequest(CefRefPtr<CefBrowser> browser, const CefString& origin_url, int64 new_size,
                              CefRefPtr<CefRequestCallback> callback) {
    return false;
  }
  // A URL of a scheme the engine does not load; set |allow_os_execution| to
  // hand it to the system. The load then fails with ERR_UNKNOWN_URL_SCHEME.
  virtual void OnProtocolExecution(CefRefPtr<CefBrowser> browser, const CefString& url,
                                   bool& allow_os_execution) {}
  // Only when ignore_certificate_errors is off. True when |callback| will
  // answer; false cancels the request.
  virtual bool OnCertificateError(CefRefPtr<CefBrowser> browser, cef_errorcode_t cert_error,
                                  const CefString& request_url, CefRefPtr<CefSSLInfo> ssl_info,
                                  CefRefPtr<CefRequestCallback> callback) {
    return false;
  }
  virtual void OnPluginCrashed(CefRefPtr<CefBrowser> browser, const CefString& plugin_path) {}
  virtual void OnRenderViewReady(CefRefPtr<CefBrowser> browser) {}
  // The renderer ended; the next navigation starts a new one.
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, TerminationStatus status) {}
};

#pragma GCC diagnostic pop

#endif  // CEF_INCLUDE_CEF_REQUEST_HANDLER_H_
