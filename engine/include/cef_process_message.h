// CefProcessMessage: a named list of values sent between the browser process
// and the renderer with CefBrowser::SendProcessMessage. Messages of one
// sender arrive in the order they were sent. A received message is
// read-only.
#ifndef CEF_INCLUDE_CEF_PROCESS_MESSAGE_H_
#define CEF_INCLUDE_CEF_PROCESS_MESSAGE_H_

#include "include/cef_base.h"
#include "include/cef_values.h"

class CefProcessMessage : public virtual CefBase {
 public:
  CEF_EXPORT static CefRefPtr<CefProcessMessage> Create(const CefString& name);

  virtual bool IsValid() = 0;
  virtual bool IsReadOnly() = 0;
  virtual CefRefPtr<CefProcessMessage> Copy() = 0;
  virtual CefString GetName() = 0;
  // The arguments; writes through to the message until it is sent.
  virtual CefRefPtr<CefListValue> GetArgumentList() = 0;
};

#endif  // CEF_INCLUDE_CEF_PROCESS_MESSAGE_H_
