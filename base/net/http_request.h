// A blocking HTTP(S) GET on one libcurl easy handle. The request runs on the
// calling thread. Certificates and host names are not verified.
//
// libcurl's global initialisation (curl_global_init) is the program's
// start-up's business, done once before the first request.
#pragma once

#include <curl/curl.h>

#include <map>
#include <vector>

#include "base/string_a.h"

namespace ppx {
namespace net {

class BufferQueue;

class HttpRequest {
 public:
  // Lower-case header name -> value; the first occurrence of a name wins. The
  // status line is kept as a name with an empty value.
  using HeaderMap = std::map<base::StringA, base::StringA>;

  // Both time-outs start at 1000 ms.
  HttpRequest();
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;
  virtual ~HttpRequest();

  void SetConnectTimeout(int ms) { connect_timeout_ms_ = ms; }
  void SetTimeout(int ms) { timeout_ms_ = ms; }

  // One GET of url; the body goes to sink, headers (each a whole line such
  // as "Host: example") are sent when given. Returns curl_easy_perform's
  // result, CURLE_FAILED_INIT when no easy handle could be made.
  CURLcode Get(const base::StringA& url, BufferQueue* sink, const std::vector<base::StringA>* headers);

  // As Get, and also collects the response headers into *response_headers
  // (added to, not cleared) and the HTTP status into *status (0 when no
  // response arrived). Either may be null.
  CURLcode GetWithHeaders(const base::StringA& url, BufferQueue* sink,
                          const std::vector<base::StringA>* headers, HeaderMap* response_headers,
                          long* status);

  // libcurl's write function: appends size * count bytes to sink (a
  // BufferQueue). Returns the number of bytes taken; anything short of
  // size * count makes libcurl fail the transfer.
  static size_t WriteCallback(char* data, size_t size, size_t count, void* sink);
  // libcurl's header function: one call per header line (status line
  // included); parses it into header_map (a HeaderMap).
  static size_t HeaderCallback(char* data, size_t size, size_t count, void* header_map);

 private:
  CURLcode Perform(const base::StringA& url, BufferQueue* sink, const std::vector<base::StringA>* headers,
                   HeaderMap* response_headers, long* status);

  int connect_timeout_ms_ = 1000;
  int timeout_ms_ = 1000;
  CURL* curl_;  // Owned; null when curl_easy_init failed.
};

}  // namespace net
}  // namespace ppx
