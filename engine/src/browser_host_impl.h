// A browser in the browser process: CefBrowser and CefBrowserHost in one
// object. It owns the browser's windows (windowed) or its off-screen picture,
// runs its navigations through the request pipeline, keeps the renderer's
// side of it in step, and raises the client's events on the engine's UI
// thread in the order applications rely on:
//   OnAfterCreated;
//   per navigation: OnBeforeBrowse; the IO hooks of the document request;
//   OnLoadingStateChange(true); OnAddressChange; OnLoadStart; the IO hooks
//   of the sub-resources; (renderer: context, scripts, picture); OnLoadEnd;
//   OnLoadingStateChange(false) -- or OnLoadError in place of the load;
//   on close: DoClose, OnBeforeClose, and nothing after it.
//
// Public methods may be called from any thread unless marked; work that
// needs the UI thread is posted there, and no call waits for it.
#pragma once

#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/page/display_list.h"
#include "engine/src/browser_frame_impl.h"
#include "engine/src/browser_view_window.h"
#include "engine/src/navigation_history.h"
#include "engine/src/osr_painter.h"
#include "engine/src/request_job.h"
#include "engine/src/request_subresources.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"

namespace engine {

class BrowserHostImpl : public CefBrowser, public CefBrowserHost, private BrowserViewWindow::Delegate {
 public:
  struct CreateParams {
    CefWindowInfo window_info;
    CefRefPtr<CefClient> client;
    std::string url;
    CefBrowserSettings settings;
    CefRefPtr<CefRequestContext> request_context;
    bool is_popup = false;
    bool is_devtools = false;
    HWND opener = nullptr;
  };

  // Posts the creation to the UI thread. False when the engine is not running.
  static bool CreateAsync(const CreateParams& params);
  // UI thread: creates the browser now; null (logged) when its window
  // cannot be made.
  static CefRefPtr<BrowserHostImpl> CreateOnUI(const CreateParams& params);

  static CefRefPtr<BrowserHostImpl> FromId(int id);
  // Every browser that has not closed.
  static std::vector<CefRefPtr<BrowserHostImpl>> All();

  // CefBrowser
  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  bool CanGoBack() override;
  void GoBack() override;
  bool CanGoForward() override;
  void GoForward() override;
  bool IsLoading() override { return loading_.load(); }
  void Reload() override;
  void ReloadIgnoreCache() override { Reload(); }
  void StopLoad() override;
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override;
  bool IsPopup() override { return is_popup_; }
  bool HasDocument() override { return has_document_.load(); }
  CefRefPtr<CefFrame> GetMainFrame() override { return main_frame_.get(); }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return main_frame_.get(); }
  CefRefPtr<CefFrame> GetFrame(int64 identifier) override;
  CefRefPtr<CefFrame> GetFrame(const CefString& name) override;
  size_t GetFrameCount() override { return 1; }
  void GetFrameIdentifiers(std::vector<int64>& identifiers) override;
  void GetFrameNames(std::vector<CefString>& names) override;
  bool SendProcessMessage(CefProcessId target_process, CefRefPtr<CefProcessMessage> message) override;

  // CefBrowserHost
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  void CloseBrowser(bool force_close) override;
  void SetFocus(bool focus) override;
  void SetWindowVisibility(bool visible) override;
  CefWindowHandle GetWindowHandle() override { return host_window_.load(); }
  CefWindowHandle GetOpenerWindowHandle() override { return opener_; }
  CefRefPtr<CefClient> GetClient() override { return client_; }
  CefRefPtr<CefRequestContext> GetRequestContext() override { return request_context_; }
  double GetZoomLevel() override { return 0.0; }
  void SetZoomLevel(double) override {}
  void StartDownload(const CefString&) override {}
  void Print() override {}
  void Find(int, const CefString&, bool, bool, bool) override {}
  void StopFinding(bool) override {}
  void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                    const CefBrowserSettings& settings, const CefPoint& inspect_element_at) override;
  void CloseDevTools() override;
  void SetMouseCursorChangeDisabled(bool disabled) override { cursor_change_disabled_ = disabled; }
  bool IsMouseCursorChangeDisabled() override { return cursor_change_disabled_; }
  bool IsWindowRenderingDisabled() override { return windowless_; }
  void NotifyMoveOrResizeStarted() override {}
  void WasResized() override;
  void WasHidden(bool hidden) override;
  void NotifyScreenInfoChanged() override;
  void Invalidate(PaintElementType type) override;
  void SendKeyEvent(const CefKeyEvent& event) override;
  void SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type, bool mouseUp,
                           int clickCount) override;
  void SendMouseMoveEvent(const CefMouseEvent&, bool) override {}
  void SendMouseWheelEvent(const CefMouseEvent&, int, int) override {}
  void SendFocusEvent(bool setFocus) override;
  void SendCaptureLostEvent() override {}
  int GetWindowlessFrameRate() override { return frame_rate_; }
  void SetWindowlessFrameRate(int frame_rate) override { frame_rate_ = frame_rate > 0 ? frame_rate : 30; }
  void ImeSetComposition(const CefString&, const std::vector<CefRange>&, const CefRange&,
                         const CefRange&) override {}
  void ImeCommitText(const CefString&, const CefRange&, int) override {}
  void ImeFinishComposingText(bool) override {}
  void ImeCancelComposition() override {}

  // Engine side.
  void LoadURLFromAnyThread(const std::string& url);
  void LoadStringFromAnyThread(const std::string& html, const std::string& url);
  void ExecuteJavaScriptInPage(const std::string& code, const std::string& script_url, int start_line);
  // UI thread.
  void OnRendererMessage(CefRefPtr<CefProcessMessage> message);
  // Renderer |generation| ended: the browsers it served hear of it once.
  void OnRendererGone(int generation, cef_termination_status_t status);
  // Closes without asking (engine shut-down). UI thread.
  void CloseNow();
  // True once OnBeforeClose has been raised. Any thread.
  bool IsClosed() const { return closed_.load(); }

 private:
  explicit BrowserHostImpl(const CreateParams& params);
  ~BrowserHostImpl() override;

  struct Navigation;

  bool Init();
  void Navigate(const std::string& url, CefRequest::TransitionType transition,
                const std::string& html_override, bool keep_history);
  void AbortNavigation(bool report);
  void OnMainResponse(int navigation_id, JobResult result);
  // On the UI thread, with what the document's scan found; |scanned| false
  // when the scan was lost.
  void OnSubresourcesFound(int navigation_id, bool scanned, std::vector<Subresource> subresources);
  void OnSubresource(int navigation_id, std::string url, JobResult result);
  void Commit(Navigation* navigation);
  // False, with the load failed, when |navigation| has grown past what one
  // message to the renderer can carry.
  bool WithinDeliveryBound(Navigation* navigation);
  void FinishLoad(int navigation_id);
  void FailLoad(int error, std::string url);
  void OnPopupRequest(const std::string& url);
  void ShowDevToolsOnUI(CreateParams params);
  void BeginClose(bool force);
  void FinishClose();
  bool EnsureInRenderer();
  // False when the browser's renderer is gone.
  bool SendToRenderer(CefRefPtr<CefProcessMessage> message);
  void SendViewSize();
  void UpdateOsrView();
  void ApplyResize();
  void PaintOsr(bool whole);
  // The latest picture is painted by a task of its own (see the .cpp).
  void ScheduleOsrPaint();
  void PaintScheduledOsr();
  void OnPicture(const page::DisplayList& list);
  void RaiseLoadingState(bool loading);
  // The name of the log budget of the page's console lines.
  std::string ConsoleLogBudget() const;
  JobOwner MakeJobOwner();

  // BrowserViewWindow::Delegate
  void OnViewResized(int width, int height) override;
  void OnViewMouseButton(int x, int y, int button, bool up, int click_count, uint32_t modifiers) override;
  void OnViewMouseMove(int, int, bool, uint32_t) override {}
  void OnViewMouseWheel(int, int, int, int, uint32_t) override {}
  void OnViewKey(UINT message, WPARAM wparam, LPARAM lparam) override;
  void OnViewFocus(bool focused) override;
  void OnHostDestroyed() override;
  void OnHostCloseRequested() override { BeginClose(false); }

  // Set at construction, read from any thread.
  const int id_;
  const bool is_popup_;
  const bool is_devtools_;
  const bool windowless_;
  CefRefPtr<CefClient> client_;
  CefRefPtr<CefRequestContext> request_context_;
  CefRefPtr<BrowserFrameImpl> main_frame_;
  CefWindowInfo window_info_;
  CefBrowserSettings settings_;
  HWND opener_;
  uint32_t background_;
  std::string startup_url_;

  std::atomic<HWND> host_window_{nullptr};
  std::atomic<bool> loading_{false};
  std::atomic<bool> has_document_{false};
  std::atomic<bool> closed_{false};
  std::atomic<bool> cursor_change_disabled_{false};
  std::atomic<int> frame_rate_{30};
  std::atomic<bool> can_go_back_{false};
  std::atomic<bool> can_go_forward_{false};
  // A WasResized task is on its way to the UI thread.
  std::atomic<bool> resize_pending_{false};
  // Hooks on the IO thread run through it; closed before OnBeforeClose.
  const std::shared_ptr<HookGate> hook_gate_ = std::make_shared<HookGate>();

  // Engine UI thread only.
  std::unique_ptr<BrowserViewWindow> view_;
  OsrPainter osr_painter_;
  page::DisplayList picture_;
  bool has_picture_ = false;
  std::vector<page::DraggableRegion> regions_;
  bool regions_reported_ = false;
  int view_width_ = 0;
  int view_height_ = 0;
  float scale_ = 1.0f;
  bool osr_paint_pending_ = false;
  bool osr_whole_owed_ = false;  // a whole paint waited for the picture of the view's size
  bool hidden_ = false;
  bool closing_ = false;
  // The generation of the renderer that holds this browser's side, 0 for
  // none. Written on the UI thread, read by senders on any thread.
  std::atomic<int> renderer_generation_{0};
  // A renderer this browser moved away from before its end was reported: the
  // report still reaches the browser. UI thread.
  int left_generation_ = 0;
  bool loading_state_raised_ = false;
  int next_navigation_id_ = 0;
  std::unique_ptr<Navigation> navigation_;
  NavigationHistory history_;
  // The entry a back or forward navigation under way goes to, -1 for none.
  int pending_history_index_ = -1;
  CefRefPtr<BrowserHostImpl> devtools_;

  IMPLEMENT_REFCOUNTING(BrowserHostImpl);
};

}  // namespace engine
