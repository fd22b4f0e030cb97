// CefFrame: one document of a browser, the main frame or a sub-frame.
//
// Frame ids are positive and below 2^31, so their low 32 bits are the id.
// A frame object stays usable after its document went; IsValid then says
// false and its operations do nothing.
#ifndef CEF_INCLUDE_CEF_FRAME_H_
#define CEF_INCLUDE_CEF_FRAME_H_

#include "include/cef_base.h"

class CefBrowser;
class CefRequest;
class CefV8Context;

class CefFrame : public virtual CefBase {
 public:
  virtual bool IsValid() = 0;
  virtual void Undo() = 0;
  virtual void Redo() = 0;
  virtual void Cut() = 0;
  virtual void Copy() = 0;
  virtual void Paste() = 0;
  virtual void Delete() = 0;
  virtual void SelectAll() = 0;
  virtual void ViewSource() = 0;
  virtual void LoadRequest(CefRefPtr<CefRequest> request) = 0;
  // Starts a navigation; a navigation still under way ends with ERR_ABORTED.
  virtual void LoadURL(const CefString& url) = 0;
  virtual void LoadString(const CefString& string_val, const CefString& url) = 0;
  // Runs |code| in the frame's current context; |script_url| and |start_line|
  // name it in error reports. Dropped when the frame has no document.
  virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) = 0;
  virtual bool IsMain() = 0;
  virtual bool IsFocused() = 0;
  virtual CefString GetName() = 0;
  virtual int64 GetIdentifier() = 0;
  virtual CefRefPtr<CefFrame> GetParent() = 0;
  virtual CefString GetURL() = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // Renderer only: the frame's script context.
  virtual CefRefPtr<CefV8Context> GetV8Context() = 0;
};

#endif  // CEF_INCLUDE_CEF_FRAME_H_
