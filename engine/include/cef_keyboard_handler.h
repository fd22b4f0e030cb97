// Keys of a browser, before and after the page saw them (engine UI thread).
#ifndef CEF_INCLUDE_CEF_KEYBOARD_HANDLER_H_
#define CEF_INCLUDE_CEF_KEYBOARD_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class CefKeyboardHandler : public virtual CefBase {
 public:
  // Before the page; true keeps the key from it. Set |is_keyboard_shortcut|
  // to see the key again in OnKeyEvent if the page does not take it.
  virtual bool OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event,
                             bool* is_keyboard_shortcut) {
    return false;
  }
  // After the page did not take it; true when handled.
  virtual bool OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle os_event) {
    return false;
  }
};

#pragma GCC diagnostic pop

#endif  // CEF_INCLUDE_CEF_KEYBOARD_HANDLER_H_
