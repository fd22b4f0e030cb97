// Blocking HTTP(S) GET for the launcher's web requests, with retries and,
// when a server cannot be connected, a retry through HTTP-DNS.
#pragma once

#include <map>
#include <string>

#include "base/string_a.h"

namespace ppx {

class CHttpRequestUtils {
 public:
  // Lower-case header name -> value; the first occurrence of a name wins.
  using HeaderMap = std::map<base::StringA, base::StringA>;

  // The body of url (an error page is a body too); "" when no transfer
  // completed. Up to three attempts with 3000 ms connect and total
  // time-outs and a 500 ms pause after every failed attempt. A refused
  // connection asks HTTP-DNS for the host (unless the host is already an
  // IPv4 address) and retries against the address with a "Host" header,
  // without a pause; a host that cannot be resolved ends the call at once.
  // With log_body the body is logged at INFO.
  static std::string RequestGet(const std::string& url, bool log_body);

  // RequestGet without the HTTP-DNS retry: the HTTP-DNS lookup's own
  // request, which must never start another lookup.
  static std::string RequestGetNoFallback(const std::string& url, bool log_body);

  // The body of url with its HTTP status in *status (0 when no response
  // arrived) and the response headers in *headers (cleared first; empty when
  // no transfer completed). Up to three attempts as in RequestGet, without
  // the HTTP-DNS retry; every attempt's body is logged at INFO. Either
  // pointer may be null.
  static std::string Get(const std::string& url, int* status, HeaderMap* headers);
};

}  // namespace ppx
