// The main frame of a browser in the browser process. Its URL is set on the
// engine's UI thread and read from any thread; its operations pass on to the
// browser (navigation) or to the renderer (script).
#pragma once

#include <mutex>
#include <string>

#include "include/cef_frame.h"
#include "include/cef_v8.h"

namespace engine {

class BrowserHostImpl;

class BrowserFrameImpl : public CefFrame {
 public:
  BrowserFrameImpl(BrowserHostImpl* browser, int64 identifier);

  bool IsValid() override;
  void Undo() override {}
  void Redo() override {}
  void Cut() override {}
  void Copy() override {}
  void Paste() override {}
  void Delete() override {}
  void SelectAll() override {}
  void ViewSource() override;
  void LoadRequest(CefRefPtr<CefRequest> request) override;
  void LoadURL(const CefString& url) override;
  void LoadString(const CefString& string_val, const CefString& url) override;
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  bool IsMain() override { return true; }
  bool IsFocused() override { return true; }
  CefString GetName() override { return CefString(); }
  int64 GetIdentifier() override { return identifier_; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }

  // Engine UI thread.
  void SetURL(const std::string& url);
  // The browser has closed: the frame is no longer valid.
  void Detach();

  // A new frame id: positive, below 2^31, never reused in the process.
  static int64 NextIdentifier();

 private:
  const int64 identifier_;
  std::mutex lock_;
  BrowserHostImpl* browser_;  // the browser holds the frame; null once detached
  std::string url_;

  IMPLEMENT_REFCOUNTING(BrowserFrameImpl);
};

}  // namespace engine
