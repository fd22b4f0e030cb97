// The engine's cookie jar as CefCookieManager: every browser's requests
// share it (the network layer keeps it); it is saved under the cache path
// when one is set. Visitors and callbacks run on the engine's IO thread.
#pragma once

#include "engine/src/request_fetcher.h"
#include "include/cef_cookie.h"

namespace engine {

class CookieManagerImpl : public CefCookieManager {
 public:
  static CefRefPtr<CookieManagerImpl> Global();

  void SetSupportedSchemes(const std::vector<CefString>& schemes,
                           CefRefPtr<CefCompletionCallback> callback) override;
  bool VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) override;
  bool VisitUrlCookies(const CefString& url, bool includeHttpOnly,
                       CefRefPtr<CefCookieVisitor> visitor) override;
  bool SetCookie(const CefString& url, const CefCookie& cookie,
                 CefRefPtr<CefSetCookieCallback> callback) override;
  bool DeleteCookies(const CefString& url, const CefString& cookie_name,
                     CefRefPtr<CefDeleteCookiesCallback> callback) override;
  bool SetStoragePath(const CefString& path, bool persist_session_cookies,
                      CefRefPtr<CefCompletionCallback> callback) override;
  bool FlushStore(CefRefPtr<CefCompletionCallback> callback) override;

 private:
  bool Visit(const std::string& url, bool include_http_only, CefRefPtr<CefCookieVisitor> visitor);

  IMPLEMENT_REFCOUNTING(CookieManagerImpl);
};

// Conversions between the engine's cookie record and CefCookie.
CookieRecord CookieRecordFromCef(const CefCookie& cookie);
CefCookie CefCookieFromRecord(const CookieRecord& record);

}  // namespace engine
