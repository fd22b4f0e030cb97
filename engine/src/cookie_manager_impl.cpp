/*
 * Serves the CEF cookie interface by passing each request to RequestFetcher, which does the work
 * on the jar, and by posting the results to the IO thread. CookieRecordFromCef and
 * CefCookieFromRecord translate cookies on the way in and out. Visiting, setting, deleting and
 * flushing return false at once when the fetcher is not running; true means that the request was
 * handed over, and its outcome comes later through the callback or visitor. The manager itself
 * holds no cookies, so one shared instance is enough.
 */
#include "engine/src/cookie_manager_impl.h"

#include <windows.h>

#include <cstring>

#include "include/base/cef_bind.h"
#include "include/base/cef_logging.h"
#include "include/wrapper/cef_closure_task.h"

namespace engine {
namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
const int64_t kEpochDelta = 116444736000000000LL;

// Gives whole seconds since 1970, dropping milliseconds: 1970-01-02 00:00:00 is 864000000000 ticks
// past the epoch and gives 86400. A date that Windows cannot convert and one at or before the
// epoch both give 0, which CookieRecordFromCef has to tell from "no expiry".
int64_t UnixFromCefTime(const cef_time_t& time) {
  SYSTEMTIME system = {};
  system.wYear = static_cast<WORD>(time.year);
  system.wMonth = static_cast<WORD>(time.month);
  system.wDay = static_cast<WORD>(time.day_of_month);
  system.wHour = static_cast<WORD>(time.hour);
  system.wMinute = static_cast<WORD>(time.minute);
  system.wSecond = static_cast<WORD>(time.second);
  FILETIME file = {};
  if (!SystemTimeToFileTime(&system, &file)) return 0;
  // FILETIME holds the 64-bit count as two halves, which are joined here before the subtraction.
  ULARGE_INTEGER value;
  value.LowPart = file.dwLowDateTime;
  value.HighPart = file.dwHighDateTime;
  int64_t ticks = static_cast<int64_t>(value.QuadPart) - kEpochDelta;
  return ticks > 0 ? ticks / 10000000LL : 0;
}

// The reverse of UnixFromCefTime; a time that Windows cannot convert gives an all-zero cef_time_t.
cef_time_t CefTimeFromUnix(int64_t seconds) {
  cef_time_t time = {};
  ULARGE_INTEGER value;
  value.QuadPart = static_cast<ULONGLONG>(seconds * 10000000LL + kEpochDelta);
  FILETIME file = {value.LowPart, value.HighPart};
  SYSTEMTIME system = {};
  if (!FileTimeToSystemTime(&file, &system)) return time;
  time.year = system.wYear;
  time.month = system.wMonth;
  time.day_of_week = system.wDayOfWeek;
  time.day_of_month = system.wDay;
  time.hour = system.wHour;
  time.minute = system.wMinute;
  time.second = system.wSecond;
  time.millisecond = system.wMilliseconds;
  return time;
}

// True when |text| has a control character (NUL, tab and line ends among
// them) or one of |also|: the jar keeps a cookie as one line of tab-separated
// text, and the network layer reads it up to a NUL, so such a cookie would
// be cut or lost after it was accepted.
bool HasRefusedCharacter(const std::string& text, const char* also) {
  for (char c : text) {
    // Unsigned, so that the bytes of non-ASCII UTF-8 text, 0x80 and up, are not negative and taken
    // for control characters.
    const unsigned char u = static_cast<unsigned char>(c);
    // The range test comes before strchr, which would also match a NUL against the end of |also|.
    if (u < 0x20 || u == 0x7F || std::strchr(also, c) != nullptr) return true;
  }
  return false;
}

void RunOnIO(const base::Closure& closure) {
  // When the task cannot be posted the closure is dropped, so a caller must not count on its
  // callback during shutdown.
  if (!CefPostTask(TID_IO, closure)) LOG(WARNING) << "Cookie callback dropped: the engine has stopped";
}

}  // namespace

CookieRecord CookieRecordFromCef(const CefCookie& cookie) {
  CookieRecord record;
  record.name = CefString(&cookie.name).ToString();
  record.value = CefString(&cookie.value).ToString();
  record.domain = CefString(&cookie.domain).ToString();
  record.path = CefString(&cookie.path).ToString();
  record.secure = cookie.secure != 0;
  record.httponly = cookie.httponly != 0;
  record.expires = cookie.has_expires ? UnixFromCefTime(cookie.expires) : 0;
  // In a record, 0 means a session cookie. Without this step a cookie with an expiry in 1960 would
  // become one that lasts for the session instead of one that has expired.
  if (cookie.has_expires && record.expires == 0) record.expires = 1;  // expired long ago
  return record;
}

CefCookie CefCookieFromRecord(const CookieRecord& record) {
  CefCookie cookie;
  CefString(&cookie.name) = record.name;
  CefString(&cookie.value) = record.value;
  CefString(&cookie.domain) = record.domain;
  CefString(&cookie.path) = record.path;
  cookie.secure = record.secure ? 1 : 0;
  cookie.httponly = record.httponly ? 1 : 0;
  // An expiry of 0 marks a session cookie, so the time is left unset for it.
  cookie.has_expires = record.expires != 0 ? 1 : 0;
  if (record.expires != 0) cookie.expires = CefTimeFromUnix(record.expires);
  return cookie;
}

CefRefPtr<CookieManagerImpl> CookieManagerImpl::Global() {
  static CookieManagerImpl* global = [] {
    CookieManagerImpl* manager = new CookieManagerImpl();
    // This reference is not released, so the count cannot reach zero when callers drop theirs.
    manager->AddRef();  // lives for the process
    return manager;
  }();
  return global;
}

// The scheme list is ignored; the callback is still run, so that a caller waiting for it goes on.
void CookieManagerImpl::SetSupportedSchemes(const std::vector<CefString>& /*schemes*/,
                                            CefRefPtr<CefCompletionCallback> callback) {
  if (callback.get() != nullptr) RunOnIO(base::Bind(&CefCompletionCallback::OnComplete, callback.get()));
}

// An empty |url| asks for the cookies of all sites. The lambda holds a reference to the visitor,
// which keeps it alive until the cookies arrive.
bool CookieManagerImpl::Visit(const std::string& url, bool include_http_only,
                              CefRefPtr<CefCookieVisitor> visitor) {
  if (visitor.get() == nullptr || !RequestFetcher::Get().Running()) return false;
  RequestFetcher::Get().GetCookies(url, include_http_only, [visitor](std::vector<CookieRecord> cookies) {
    RunOnIO(base::Bind(
        [](CefRefPtr<CefCookieVisitor> visitor, std::vector<CookieRecord> cookies) {
          // Taken once, so the total given to the visitor does not shrink as it removes cookies.
          // With no cookies the loop does not run and the visitor is not called.
          int total = static_cast<int>(cookies.size());
          for (int i = 0; i < total; ++i) {
            bool remove = false;
            bool more = visitor->Visit(CefCookieFromRecord(cookies[i]), i, total, remove);
            if (remove) {
              std::string url =
                  (cookies[i].secure ? "https://" : "http://") +
                  (cookies[i].domain[0] == '.' ? cookies[i].domain.substr(1) : cookies[i].domain) +
                  cookies[i].path;
              RequestFetcher::Get().DeleteCookies(url, cookies[i].name, nullptr);
            }
            // Tested after the removal, so a visitor can delete a cookie and stop in the same
            // call.
            if (!more) break;
          }
        },
        visitor, cookies));
  });
  return true;
}

bool CookieManagerImpl::VisitAllCookies(CefRefPtr<CefCookieVisitor> visitor) {
  return Visit(std::string(), true, visitor);
}

bool CookieManagerImpl::VisitUrlCookies(const CefString& url, bool includeHttpOnly,
                                        CefRefPtr<CefCookieVisitor> visitor) {
  // Without this check an empty URL would reach Visit and list the cookies of all sites.
  if (url.empty()) return false;
  return Visit(url.ToString(), includeHttpOnly, visitor);
}

bool CookieManagerImpl::SetCookie(const CefString& url, const CefCookie& cookie,
                                  CefRefPtr<CefSetCookieCallback> callback) {
  std::string target = url.ToString();
  // A URL without a scheme or a cookie without a name is refused before any work; the callback is
  // not run when this method returns false.
  if (target.find("://") == std::string::npos || CefString(&cookie.name).empty()) return false;
  const CookieRecord record = CookieRecordFromCef(cookie);
  // '=' is refused in the name alone, since the first one ends the name in "name=value"; a value
  // such as "a=b" is accepted. ';' would end the field in any of the four.
  if (HasRefusedCharacter(record.name, ";=") || HasRefusedCharacter(record.value, ";") ||
      HasRefusedCharacter(record.domain, ";") || HasRefusedCharacter(record.path, ";")) {
    LOG(WARNING) << "SetCookie refused a cookie with a control character or a ';' (or '=' in its name)";
    return false;
  }
  if (!RequestFetcher::Get().Running()) return false;
  RequestFetcher::Get().SetCookie(target, record, [callback](bool ok) {
    if (callback.get() != nullptr) RunOnIO(base::Bind(&CefSetCookieCallback::OnComplete, callback.get(), ok));
  });
  return true;
}

// The number of deleted cookies comes through the callback, which may be null when the caller does
// not need it.
bool CookieManagerImpl::DeleteCookies(const CefString& url, const CefString& cookie_name,
                                      CefRefPtr<CefDeleteCookiesCallback> callback) {
  if (!RequestFetcher::Get().Running()) return false;
  RequestFetcher::Get().DeleteCookies(url.ToString(), cookie_name.ToString(), [callback](int count) {
    if (callback.get() != nullptr)
      RunOnIO(base::Bind(&CefDeleteCookiesCallback::OnComplete, callback.get(), count));
  });
  return true;
}

bool CookieManagerImpl::SetStoragePath(const CefString& /*path*/, bool /*persist_session_cookies*/,
                                       CefRefPtr<CefCompletionCallback> /*callback*/) {
  // One jar per process: its place is fixed by the settings.
  NOTIMPLEMENTED() << "CefCookieManager::SetStoragePath";
  // The callback is not run, so a caller must look at the return value instead of waiting.
  return false;
}

bool CookieManagerImpl::FlushStore(CefRefPtr<CefCompletionCallback> callback) {
  if (!RequestFetcher::Get().Running()) return false;
  RequestFetcher::Get().FlushCookies([callback] {
    if (callback.get() != nullptr) RunOnIO(base::Bind(&CefCompletionCallback::OnComplete, callback.get()));
  });
  return true;
}

}  // namespace engine

CefRefPtr<CefCookieManager> CefCookieManager::GetGlobalManager(CefRefPtr<CefCompletionCallback> callback) {
  CefRefPtr<engine::CookieManagerImpl> manager = engine::CookieManagerImpl::Global();
  // The manager is returned without waiting; the callback is posted to the IO thread once the
  // flush reports back.
  if (callback.get() != nullptr) {
    // The jar is loaded by the network layer before any other cookie work.
    engine::RequestFetcher::Get().FlushCookies(
        [callback] { CefPostTask(TID_IO, base::Bind(&CefCompletionCallback::OnComplete, callback.get())); });
  }
  return manager.get();
}

// Returns null and does not run the callback, so callers must check the result before using it.
CefRefPtr<CefCookieManager> CefCookieManager::CreateManager(const CefString& /*path*/,
                                                            bool /*persist_session_cookies*/,
                                                            CefRefPtr<CefCompletionCallback> /*callback*/) {
  NOTIMPLEMENTED() << "CefCookieManager::CreateManager: the engine keeps one jar";
  return nullptr;
}
