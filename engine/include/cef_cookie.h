// Cookies: the cookie manager of a request context, and the application's
// visitor of stored cookies.
//
// The jar is in memory and, when a cache path is set, saved under it (session
// cookies only with persist_session_cookies). Operations may be called from
// any thread; callbacks and visitors run on the engine's IO thread.
#ifndef CEF_INCLUDE_CEF_COOKIE_H_
#define CEF_INCLUDE_CEF_COOKIE_H_

#include <vector>

#include "include/cef_base.h"
#include "include/cef_callback.h"

class CefCookieVisitor;
class CefSetCookieCallback;
class CefDeleteCookiesCallback;

class CefCookieManager : public virtual CefBase {
 public:
  // The global jar; |callback| runs once its storage is loaded.
  CEF_EXPORT static CefRefPtr<CefCookieManager> GetGlobalManager(CefRefPtr<CefCompletionCallback> callback);
  // A separate jar saved under |path| (in memory when empty).
  CEF_EXPORT static CefRefPtr<CefCookieManager> CreateManager(const CefString& path,
                                                              bool persist_session_cookies,
                                                              CefRefPtr<CefCompletionCallback> callback);

  virtual void SetSupportedSchemes(const std::vector<CefString>& schemes,
                                   CefRefPtr<CefCompletionCallback> callback) = 0;
  // False when the visitor cannot be called.
  virtual bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) = 0;
  virtual bool VisitUrlCookies(const CefString& url, bool includeHttpOnly,
                               CefRefPtr<CefCookieVisitor> visitor) = 0;
  // False for a URL or cookie that is not valid.
  virtual bool SetCookie(const CefString& url, const CefCookie& cookie,
                         CefRefPtr<CefSetCookieCallback> callback) = 0;
  // Empty |url|: every cookie; empty |cookie_name|: every cookie of the URL.
  virtual bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                             CefRefPtr<CefDeleteCookiesCallback> callback) = 0;
  virtual bool SetStoragePath(const CefString& path, bool persist_session_cookies,
                              CefRefPtr<CefCompletionCallback> callback) = 0;
  // Writes the jar to its storage now.
  virtual bool FlushStore(CefRefPtr<CefCompletionCallback> callback) = 0;
};

class CefCookieVisitor : public virtual CefBase {
 public:
  // |count| from 0 to |total| - 1. Return false to stop; set |deleteCookie| to
  // remove the cookie.
  virtual bool Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) = 0;
};

class CefSetCookieCallback : public virtual CefBase {
 public:
  virtual void OnComplete(bool success) = 0;
};

class CefDeleteCookiesCallback : public virtual CefBase {
 public:
  virtual void OnComplete(int num_deleted) = 0;
};

#endif  // CEF_INCLUDE_CEF_COOKIE_H_
