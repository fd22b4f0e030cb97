// CefResourceHandler: serves a request instead of the network. The engine
// drives it on its IO thread: ProcessRequest, then GetResponseHeaders, then
// ReadResponse until it gives no more, or Cancel at any point.
#ifndef CEF_INCLUDE_CEF_RESOURCE_HANDLER_H_
#define CEF_INCLUDE_CEF_RESOURCE_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_callback.h"
#include "include/cef_cookie.h"
#include "include/cef_request.h"
#include "include/cef_response.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class CefResourceHandler : public virtual CefBase {
 public:
  // True to take the request; call |callback| Continue when the headers are
  // ready (at once or later), Cancel to fail it. False cancels it.
  virtual bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) = 0;
  // |response_length| -1 for unknown; a non-empty |redirectUrl| redirects.
  virtual void GetResponseHeaders(CefRefPtr<CefResponse> response, int64& response_length,
                                  CefString& redirectUrl) = 0;
  // True with |bytes_read| > 0 for data; true with 0 bytes and a later
  // |callback| Continue for data not ready yet; false at the end.
  virtual bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                            CefRefPtr<CefCallback> callback) = 0;
  virtual bool CanGetCookie(const CefCookie& cookie) { return true; }
  virtual bool CanSetCookie(const CefCookie& cookie) { return true; }
  virtual void Cancel() = 0;
};

#pragma GCC diagnostic pop

#endif  // CEF_INCLUDE_CEF_RESOURCE_HANDLER_H_
