// The cookie visitor and the completion callback.
#include "browser/src/cef_cookies.h"

#include <cstdlib>

#include "include/base/cef_logging.h"

namespace ppx {
namespace easy_cef {

CCefCookieVisitor::CCefCookieVisitor() { LOG(INFO) << "ppx::easy_cef::CCefCookieVisitor::CCefCookieVisitor"; }

CCefCookieVisitor::~CCefCookieVisitor() {
  LOG(INFO) << "ppx::easy_cef::CCefCookieVisitor::~CCefCookieVisitor";
}

bool CCefCookieVisitor::Visit(const CefCookie& cookie, int count, int total, bool& /*deleteCookie*/) {
  if (count == total) return false;
  CefString value(&cookie.value);
  if (!value.empty()) {
    std::lock_guard<std::mutex> hold(lock_);
    cookies_[CefString(&cookie.name).ToWString()] = value.ToWString();
  }
  return true;
}

std::map<std::wstring, std::wstring> CCefCookieVisitor::cookies() const {
  std::lock_guard<std::mutex> hold(lock_);
  return cookies_;
}

CCefCookierCompelet::CCefCookierCompelet() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  LOG(INFO) << "ppx::easy_cef::CCefCookierCompelet::CCefCookierCompelet";
  if (!event_.IsValid())
    LOG(ERROR) << "ppx::easy_cef::CCefCookierCompelet CreateEventW failed: " << GetLastError();
}

CCefCookierCompelet::~CCefCookierCompelet() {
  LOG(INFO) << "ppx::easy_cef::CCefCookierCompelet::~CCefCookierCompelet";
}

void CCefCookierCompelet::OnComplete() {
  LOG(INFO) << "ppx::easy_cef::CCefCookierCompelet::OnComplete";
  if (event_.IsValid()) SetEvent(event_.Get());
}

bool CCefCookierCompelet::Wait(DWORD timeout_ms) {
  return event_.IsValid() && WaitForSingleObject(event_.Get(), timeout_ms) == WAIT_OBJECT_0;
}

CefRefPtr<CCefCookieVisitor> g_cookie_visitor;
CefRefPtr<CCefCookierCompelet> g_cookie_complete;

void CreateProcessCookieObjects() {
  static std::once_flag made;
  std::call_once(made, [] {
    g_cookie_visitor = new CCefCookieVisitor();
    g_cookie_complete = new CCefCookierCompelet();
    // Released at exit before everything that existed when they were made
    // (the program's log hook and what it writes to among them), not when
    // the references themselves go, whose order among the program's static
    // objects nobody chose. Their destructors log.
    std::atexit([] {
      g_cookie_complete = nullptr;
      g_cookie_visitor = nullptr;
    });
  });
}

}  // namespace easy_cef
}  // namespace ppx
