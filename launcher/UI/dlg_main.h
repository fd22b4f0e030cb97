// DlgMain: the launcher's one visible window. A frameless framework window
// whose client area is the browser showing the launcher page; it builds the
// page address, creates the browser in its placeholder "webmain", falls back
// to an HTTP-DNS address when the page's host fails its health check, keeps
// the browser sized, reports page loads to the game core, and carries the
// business messages between page and game core both ways. Closing it only
// hides it to the tray; the tray menu's exit ends the launcher.
//
// Threads: the framework's UI thread owns the window. The page and browser
// events arrive on the engine's threads and the game core's replies on the
// game core's threads; they reach the window through UI tasks (PostUiTask),
// except the page's minimise and hide, which act on the window handle from
// the engine's thread and do nothing once the window has gone.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "browser/src/ppx_cef.h"
#include "launcher/Logic/VorlundBridge.h"
#include "ui/core/PlaceHolderUI.h"
#include "ui/core/WindowImplBase.h"

class DlgMain : public Dovra::WindowImplBase,
                public ppx::easy_cef::IPageEvents,
                public ppx::easy_cef::IBrowserWindowEvents,
                public Dovra::IPlaceHolderSizeListener,
                public IVorlundReplyHandler {
 public:
  // Starts loading the game core at once (before the window exists).
  DlgMain();
  ~DlgMain() override;

  // ---- Window ----
  const wchar_t* WindowClassName() const override;
  Dovra::StringW GetLayoutFile() const override { return L"main.xml"; }
  LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnOtherMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  void OnWindowDestroyed(HWND window) override;
  LRESULT OnCreate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  void OnUiReady() override;
  void Notify(Dovra::Notification& msg) override;

  // ---- IPageEvents (engine UI thread) ----
  void OnJSNotify(int browser_id, const std::string& name, const std::vector<VARIANT>& args) override;
  void OnLoadEnd(int browser_id, int frame_id, const std::string& frame_url) override;
  void OnLoadStart(int browser_id, int frame_id, const std::string& frame_url) override;
  void OnLoadError(int browser_id, int frame_id, int error_code, const std::string& error_text,
                   const std::string& failed_url) override;

  // ---- IBrowserWindowEvents ----
  void OnBrowserCreated(int browser_id) override;
  void OnBrowserClosed(int browser_id) override;
  void OnAllBrowsersClosed() override;
  // Engine IO thread: once the page runs on its HTTP-DNS address, its
  // requests carry the page host as "Host".
  void OnBeforeResourceLoad(int browser_id, const std::string& frame_url,
                            std::map<std::string, std::string>& headers_to_add) override;

  // ---- IPlaceHolderSizeListener ----
  void OnPlaceHolderSized(const Dovra::StringW& control_name) override;

  // ---- IVorlundReplyHandler (game core's threads) ----
  void OnHandleTavimoMsgReply(int type, const char* data, int length) override;

  // The browser's id, -1 for none.
  int GetBrowserId() const { return browser_id_.load(); }
  // The page URL asked for at window init (and later the HTTP-DNS one).
  std::wstring GetPageUrl() const;

  // Show, restore, bring to the top and to the foreground; a window then
  // narrower than 1100 pixels is made topmost and centred.
  void ShowAndActivate();
  void BringToForeground(bool keep_topmost);
  // Keeps the window's top edge inside the work area.
  void KeepInsideWorkArea();
  // Adds the tray icon (once, at window init).
  void CreateTrayIcon();
  // The tray menu's exit: hide, remove the tray icon, run ExitSequence on a
  // thread of its own.
  void OnExitApp();

  // How long the exit may take from the tray menu's exit to the real close
  // before the window closes without waiting for the exit thread: past the
  // bridge's own bound, so it only ends an exit stuck in the game core.
  static const UINT kExitBudgetMs = VorlundBridge::kShutdownMs + 1000;

  // How long the HTTP-DNS fallback waits for the browser to exist.
  static const DWORD kBrowserWaitMs = 30000;

 private:
  struct PageHostResolution;

  void OnWindowInit();
  void OnWindowSize();
  void ResizeBrowser();
  // Detached thread: health check, HTTP-DNS, then a UI task.
  static void ResolvePageHost(std::shared_ptr<PageHostResolution> resolution);
  // UI task: the host mapping and the page loaded through the address.
  void ApplyResolvedPageUrl(const std::shared_ptr<PageHostResolution>& resolution);
  // UI task: calls the page function named business.
  void NotifyJs(const std::string& business, const std::vector<VARIANT>& args,
                const std::string& description);
  void OpenCustomerService(const std::string& address, bool vip);
  LRESULT OnTrayOrMenuMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  void ShowTrayMenu();
  // UI thread: the exit thread has not closed the window in time.
  void OnExitBudgetSpent();
  // Body of the exit thread. It holds what it touches (the bridge, its own
  // handle of the quit event) for its whole run: the window object may be
  // deleted meanwhile (the updater's quit, the last browser's close).
  static void ExitSequence(std::shared_ptr<VorlundBridge> bridge, HANDLE quit_event, HWND window);

  NOTIFYICONDATAW tray_;
  bool tray_added_ = false;
  // Shared with the exit thread.
  std::shared_ptr<VorlundBridge> bridge_;
  // The window for the engine's threads: null once it is destroyed.
  std::atomic<HWND> event_window_{nullptr};
  Dovra::CPlaceHolderUI* placeholder_ = nullptr;
  std::atomic<int> browser_id_{-1};
  // The page's host[:port], the HTTP-DNS answer for it and the page URL:
  // written on the UI thread, read on the engine's IO thread.
  mutable std::mutex page_lock_;
  std::string page_host_;
  std::string page_ip_;
  std::wstring page_url_;
  // Shared with the resolution thread, which outlives the window if it must.
  std::shared_ptr<PageHostResolution> resolution_;
};

// The one main window of the browser process; null before it is created and
// after shutdown.
extern DlgMain* g_main_window;
