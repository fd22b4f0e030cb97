// A browser as the renderer process sees it: CefBrowser and its main frame
// (CefFrame) over the page library's document, run on the renderer's main
// thread. For each document the browser process sends, the old script
// context is released, the page is parsed, a new context is made (the page's
// DOM, then the extensions, then OnContextCreated), the page's scripts run,
// its picture goes back to the browser process, and then the word that the
// load is done.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "engine/page/page.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_v8.h"

namespace engine {

class RendererBrowser;

class RendererFrame : public CefFrame {
 public:
  RendererFrame(RendererBrowser* browser, int64 identifier);

  bool IsValid() override;
  void Undo() override {}
  void Redo() override {}
  void Cut() override {}
  void Copy() override {}
  void Paste() override {}
  void Delete() override {}
  void SelectAll() override {}
  void ViewSource() override {}
  void LoadRequest(CefRefPtr<CefRequest> request) override;
  void LoadURL(const CefString& url) override;
  void LoadString(const CefString&, const CefString&) override {}
  void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) override;
  bool IsMain() override { return true; }
  bool IsFocused() override { return true; }
  CefString GetName() override { return CefString(); }
  int64 GetIdentifier() override { return identifier_; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefV8Context> GetV8Context() override;

  void SetURL(const std::string& url);
  void Detach();

 private:
  const int64 identifier_;
  std::mutex lock_;
  RendererBrowser* browser_;  // null once the browser has gone
  std::string url_;

  IMPLEMENT_REFCOUNTING(RendererFrame);
};

class RendererBrowser : public CefBrowser {
 public:
  RendererBrowser(int id, int64 frame_id, bool is_popup, uint32_t background);

  // CefBrowser
  CefRefPtr<CefBrowserHost> GetHost() override { return nullptr; }
  bool CanGoBack() override { return false; }
  void GoBack() override {}
  bool CanGoForward() override { return false; }
  void GoForward() override {}
  bool IsLoading() override { return false; }
  void Reload() override {}
  void ReloadIgnoreCache() override {}
  void StopLoad() override {}
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override;
  bool IsPopup() override { return is_popup_; }
  bool HasDocument() override;
  CefRefPtr<CefFrame> GetMainFrame() override { return frame_.get(); }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return frame_.get(); }
  CefRefPtr<CefFrame> GetFrame(int64 identifier) override;
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
  size_t GetFrameCount() override { return 1; }
  void GetFrameIdentifiers(std::vector<int64>& identifiers) override;
  void GetFrameNames(std::vector<CefString>& names) override;
  bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) override;

  // Renderer thread.
  void Commit(int navigation_id, const std::string& url, const std::string& html,
              std::map<std::string, std::string> resources, int width, int height);
  void Resize(int width, int height);
  void Click(int x, int y, int click_count);
  // The view gained or lost the focus: focus or blur on the page's window.
  void Focus(bool focused);
  void Execute(const std::string& code, const std::string& script_url);
  void RequestNavigation(const std::string& url);
  void Destroy();
  CefRefPtr<CefV8Context> context() const { return context_; }

 private:
  page::PageHost MakeHost();
  void ReleaseDocument();
  void ScheduleLayout();
  void LayoutAndSend();
  void SetTimer(int id, int delay_ms, bool repeat);
  void RunTimer(int generation, int id, int delay_ms, bool repeat);
  void Send(CefRefPtr<CefProcessMessage> message);

  const int id_;
  const bool is_popup_;
  const uint32_t background_;
  CefRefPtr<RendererFrame> frame_;
  bool destroyed_ = false;

  // Renderer thread only.
  std::unique_ptr<page::Page> page_;
  CefRefPtr<CefV8Context> context_;
  std::map<std::string, std::string> resources_;
  std::set<int> timers_;
  int generation_ = 0;  // one per document; stale timers and layouts check it
  int width_ = 0;
  int height_ = 0;
  bool layout_pending_ = false;

  IMPLEMENT_REFCOUNTING(RendererBrowser);
};

}  // namespace engine
