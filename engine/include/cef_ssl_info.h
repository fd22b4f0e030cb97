// The certificate of a failed TLS connection.
#ifndef CEF_INCLUDE_CEF_SSL_INFO_H_
#define CEF_INCLUDE_CEF_SSL_INFO_H_

#include "include/cef_base.h"

class CefSSLInfo : public virtual CefBase {
 public:
  virtual CefString GetSubjectName() = 0;
  virtual CefString GetIssuerName() = 0;
};

#endif  // CEF_INCLUDE_CEF_SSL_INFO_H_
