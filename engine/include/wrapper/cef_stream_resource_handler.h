// A resource handler that serves a stream with a given MIME type (and
// optionally status and headers). Reading a stream that may block (a file)
// happens on the engine's FILE thread. Part of the wrapper library that
// applications link statically.
#ifndef CEF_INCLUDE_WRAPPER_CEF_STREAM_RESOURCE_HANDLER_H_
#define CEF_INCLUDE_WRAPPER_CEF_STREAM_RESOURCE_HANDLER_H_

#include <memory>

#include "include/cef_resource_handler.h"
#include "include/cef_response.h"
#include "include/cef_stream.h"

class CefStreamResourceHandler : public CefResourceHandler {
 public:
  // Status 200 "OK".
  CefStreamResourceHandler(const CefString& mime_type, CefRefPtr<CefStreamReader> stream);
  CefStreamResourceHandler(int status_code, const CefString& status_text, const CefString& mime_type,
                           CefResponse::HeaderMap header_map, CefRefPtr<CefStreamReader> stream);
  ~CefStreamResourceHandler() override;

  bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) override;
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64& response_length,
                          CefString& redirectUrl) override;
  bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read,
                    CefRefPtr<CefCallback> callback) override;
  void Cancel() override;

 private:
  struct State;
  std::unique_ptr<State> state_;

  IMPLEMENT_REFCOUNTING(CefStreamResourceHandler);
};

#endif  // CEF_INCLUDE_WRAPPER_CEF_STREAM_RESOURCE_HANDLER_H_
