// Keyboard focus of a browser (engine UI thread).
#ifndef CEF_INCLUDE_CEF_FOCUS_HANDLER_H_
#define CEF_INCLUDE_CEF_FOCUS_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class CefFocusHandler : public virtual CefBase {
 public:
  typedef cef_focus_source_t FocusSource;

  // Tabbing left the page; |next| true for forwards.
  virtual void OnTakeFocus(CefRefPtr<CefBrowser> browser, bool next) {}
  // True refuses the focus.
  virtual bool OnSetFocus(CefRefPtr<CefBrowser> browser, FocusSource source) { return false; }
  virtual void OnGotFocus(CefRefPtr<CefBrowser> browser) {}
};

#pragma GCC diagnostic pop

#endif  // CEF_INCLUDE_CEF_FOCUS_HANDLER_H_
