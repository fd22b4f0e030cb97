// Engine callback objects for cookie work: a visitor that collects the
// cookies the engine's cookie manager shows it, and a completion callback
// that signals an event. One of each is made when the process starts (in
// every process role) and released when it exits; the launcher passes them
// to nothing.
#pragma once

#include <windows.h>

#include <map>
#include <mutex>
#include <string>

#include "base/scoped_handle.h"
#include "include/cef_cookie.h"

namespace ppx {
namespace easy_cef {

// Collects cookie name -> value (a later cookie of a name replaces the
// earlier value; cookies without a value are skipped). Cookies are kept.
class CCefCookieVisitor : public CefCookieVisitor {
 public:
  CCefCookieVisitor();
  ~CCefCookieVisitor() override;

  // Stops (false) when |count| equals |total|; |deleteCookie| is left as
  // the engine set it. Runs on the engine's IO thread.
  bool Visit(const CefCookie& cookie, int count, int total, bool& deleteCookie) override;

  // A copy of what was collected so far; any thread.
  std::map<std::wstring, std::wstring> cookies() const;

 private:
  mutable std::mutex lock_;  // Visit writes on the IO thread; readers are elsewhere
  std::map<std::wstring, std::wstring> cookies_;

  IMPLEMENT_REFCOUNTING(CCefCookieVisitor);
};

// Signals an auto-reset event on every completion.
class CCefCookierCompelet : public CefCompletionCallback {
 public:
  CCefCookierCompelet();
  ~CCefCookierCompelet() override;

  void OnComplete() override;

  // Waits up to |timeout_ms| for a completion not yet waited for. False on
  // time-out (or when the event could not be made).
  bool Wait(DWORD timeout_ms);

 private:
  ppx::base::ScopedHandle event_;  // auto-reset, unnamed

  IMPLEMENT_REFCOUNTING(CCefCookierCompelet);
};

// The process-wide instances: null until CreateProcessCookieObjects, released
// when the process exits.
extern CefRefPtr<CCefCookieVisitor> g_cookie_visitor;
extern CefRefPtr<CCefCookierCompelet> g_cookie_complete;

// Makes the process-wide instances (once). Called at the start of every
// process role (MainContext::Initialize), not before the program's entry
// function: the objects log through the engine, which a program may load
// only once its entry function has said where the engine is.
void CreateProcessCookieObjects();

}  // namespace easy_cef
}  // namespace ppx
