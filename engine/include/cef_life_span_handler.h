// Creation, popups and closing of a browser.
//
// Order: OnAfterCreated; ... ; on close DoClose, then OnBeforeClose, after
// which no event of that browser is raised.
#ifndef CEF_INCLUDE_CEF_LIFE_SPAN_HANDLER_H_
#define CEF_INCLUDE_CEF_LIFE_SPAN_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_browser.h"

class CefClient;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class CefLifeSpanHandler : public virtual CefBase {
 public:
  typedef cef_window_open_disposition_t WindowOpenDisposition;

  // window.open and target links, on the engine's IO thread. True cancels
  // the popup; otherwise |windowInfo|, |client| and |settings| may be
  // changed for the new browser.
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             const CefString& target_url, const CefString& target_frame_name,
                             WindowOpenDisposition target_disposition, bool user_gesture,
                             const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                             CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                             bool* no_javascript_access) {
    return false;
  }
  // Engine UI thread; the browser exists and has its id.
  virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) {}
  virtual bool RunModal(CefRefPtr<CefBrowser> browser) { return false; }
  // Engine UI thread. False: the engine destroys the browser's window; true:
  // the application destroys it itself. Either way the close ends when the
  // window has gone (at once for an off-screen browser).
  virtual bool DoClose(CefRefPtr<CefBrowser> browser) { return false; }
  // Engine UI thread; the last event of the browser.
  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) {}
};

#pragma GCC diagnostic pop

#endif  // CEF_INCLUDE_CEF_LIFE_SPAN_HANDLER_H_
