// A stand-in for an engine browser that a test hands to a window of the
// library in place of the real one: its host records the mouse events the
// window sends and does nothing else. Never used outside tests.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "include/cef_browser.h"

namespace browser_test {

// One mouse event as the host received it.
struct HostMouseEvent {
  std::string kind;  // "down", "up" or "move"
  int x = 0;         // view pixels, as the window mapped them
  int y = 0;
  int button = -1;  // clicks only
  int count = 0;    // clicks only
};

class RecordingHost : public CefBrowserHost {
 public:
  std::vector<HostMouseEvent> MouseEvents() {
    std::lock_guard<std::mutex> hold(lock_);
    return events_;
  }

  void SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type, bool mouseUp,
                           int clickCount) override {
    HostMouseEvent record;
    record.kind = mouseUp ? "up" : "down";
    record.x = event.x;
    record.y = event.y;
    record.button = static_cast<int>(type);
    record.count = clickCount;
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(record);
  }
  void SendMouseMoveEvent(const CefMouseEvent& event, bool /*mouseLeave*/) override {
    HostMouseEvent record;
    record.kind = "move";
    record.x = event.x;
    record.y = event.y;
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(record);
  }

  // Everything else does nothing.
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  void CloseBrowser(bool /*force_close*/) override {}
  void SetFocus(bool /*focus*/) override {}
  void SetWindowVisibility(bool /*visible*/) override {}
  CefWindowHandle GetWindowHandle() override { return nullptr; }
  CefWindowHandle GetOpenerWindowHandle() override { return nullptr; }
  CefRefPtr<CefClient> GetClient() override { return nullptr; }
  CefRefPtr<CefRequestContext> GetRequestContext() override { return nullptr; }
  double GetZoomLevel() override { return 0; }
  void SetZoomLevel(double /*zoomLevel*/) override {}
  void StartDownload(const CefString& /*url*/) override {}
  void Print() override {}
  void Find(int /*identifier*/, const CefString& /*searchText*/, bool /*forward*/, bool /*matchCase*/,
            bool /*findNext*/) override {}
  void StopFinding(bool /*clearSelection*/) override {}
  void ShowDevTools(const CefWindowInfo& /*windowInfo*/, CefRefPtr<CefClient> /*client*/,
                    const CefBrowserSettings& /*settings*/, const CefPoint& /*inspect_element_at*/) override {
  }
  void CloseDevTools() override {}
  void SetMouseCursorChangeDisabled(bool /*disabled*/) override {}
  bool IsMouseCursorChangeDisabled() override { return false; }
  bool IsWindowRenderingDisabled() override { return true; }
  void NotifyMoveOrResizeStarted() override {}
  void WasResized() override {}
  void WasHidden(bool /*hidden*/) override {}
  void NotifyScreenInfoChanged() override {}
  void Invalidate(PaintElementType /*type*/) override {}
  void SendKeyEvent(const CefKeyEvent& /*event*/) override {}
  void SendMouseWheelEvent(const CefMouseEvent& /*event*/, int /*deltaX*/, int /*deltaY*/) override {}
  void SendFocusEvent(bool /*setFocus*/) override {}
  void SendCaptureLostEvent() override {}
  int GetWindowlessFrameRate() override { return 0; }
  void SetWindowlessFrameRate(int /*frame_rate*/) override {}
  void ImeSetComposition(const CefString& /*text*/, const std::vector<CefRange>& /*underlines*/,
                         const CefRange& /*replacement_range*/,
                         const CefRange& /*selection_range*/) override {}
  void ImeCommitText(const CefString& /*text*/, const CefRange& /*replacement_range*/,
                     int /*relative_cursor_pos*/) override {}
  void ImeFinishComposingText(bool /*keep_selection*/) override {}
  void ImeCancelComposition() override {}

 private:
  std::mutex lock_;
  std::vector<HostMouseEvent> events_;
  IMPLEMENT_REFCOUNTING(RecordingHost);
};

class RecordingBrowser : public CefBrowser {
 public:
  explicit RecordingBrowser(int id) : id_(id), host_(new RecordingHost) {}
  CefRefPtr<RecordingHost> host() const { return host_; }

  CefRefPtr<CefBrowserHost> GetHost() override { return host_.get(); }
  bool CanGoBack() override { return false; }
  void GoBack() override {}
  bool CanGoForward() override { return false; }
  void GoForward() override {}
  bool IsLoading() override { return false; }
  void Reload() override {}
  void ReloadIgnoreCache() override {}
  void StopLoad() override {}
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> /*that*/) override { return false; }
  bool IsPopup() override { return false; }
  bool HasDocument() override { return false; }
  CefRefPtr<CefFrame> GetMainFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFrame(int64 /*identifier*/) override { return nullptr; }
  CefRefPtr<CefFrame> GetFrame(const CefString& /*name*/) override { return nullptr; }
  size_t GetFrameCount() override { return 0; }
  void GetFrameIdentifiers(std::vector<int64>& /*identifiers*/) override {}
  void GetFrameNames(std::vector<CefString>& /*names*/) override {}
  bool SendProcessMessage(CefProcessId /*target_process*/,
                          CefRefPtr<CefProcessMessage> /*message*/) override {
    return false;
  }

 private:
  const int id_;
  CefRefPtr<RecordingHost> host_;
  IMPLEMENT_REFCOUNTING(RecordingBrowser);
};

}  // namespace browser_test
