// DlgCustomService: the small window, owned by the main window, that shows
// the hosted customer-service chat page in a browser of its own. There is at
// most one. A loading animation covers it until the chat page's first load
// end; a script injected at every load end makes the page's banner the drag
// area and adds minimise ("min_page", hides) and close ("close_page")
// buttons. Popups and addresses of outside sites open in the system browser.
//
// The object frees itself (a UI task) once its window is destroyed and the
// browser it asked for has reported itself closed, its last event.
//
// Threads: Open, Navigate, ShowLoading and the messages run on the
// framework's UI thread; the browser events arrive on the engine's UI thread
// and reach the window only by posted messages, hiding it, or the browser
// library.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "browser/src/ppx_cef.h"
#include "ui/core/GifAnimUI.h"
#include "ui/core/PlaceHolderUI.h"
#include "ui/core/WindowImplBase.h"

// WM_CLOSE's wParam that closes the chat window from its own close button.
constexpr WPARAM CLOSE_CODE_CLOSE_PAGE = 8888;
// wParam 1: show the loading image, 0: show the browser.
constexpr UINT WM_SWITCH_LOADING = 3024;
// A VIP address waits for the browser id; loads it on the UI thread.
constexpr UINT WM_LOAD_PENDING_VIP = WM_APP + 3025;

// True for an absolute http:// or https:// address (scheme in any case)
// with something after the scheme: the only addresses taken from the page
// or handed to the system browser.
bool IsWebAddress(const std::string& address);

// Hands an http(s) address (UTF-8) to the system's default browser and logs
// whether it opened; logs and drops anything else. Runs on a detached thread.
void OpenInSystemBrowser(std::string address);

class DlgCustomService : public Dovra::WindowImplBase,
                         public Dovra::IPlaceHolderSizeListener,
                         public ppx::easy_cef::IPageEvents,
                         public ppx::easy_cef::IBrowserWindowEvents {
 public:
  // The only entry: shows the existing window (navigating it once to a VIP
  // address) or creates it on |address|. An address that is not http(s) is
  // logged and never loaded: no window is created for it, an open one is
  // only shown.
  static void Open(HWND parent, const std::string& address, bool vip);

  explicit DlgCustomService(const std::string& address);
  ~DlgCustomService() override;

  const wchar_t* WindowClassName() const override { return L"DlgCustomService2020"; }
  Dovra::StringW GetLayoutFile() const override { return L"custom_service.xml"; }
  LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnWindowDestroyed(HWND window) override;
  bool HandleDefaultKey(WPARAM key) override;
  LRESULT OnCreate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  void Notify(Dovra::Notification& msg) override;

  // Loads a VIP address in the existing window, at most once per window;
  // before the browser exists the load waits for it.
  void Navigate(const std::string& address);
  void ShowLoading(bool loading);

  // ---- IPlaceHolderSizeListener ----
  void OnPlaceHolderSized(const Dovra::StringW& control_name) override;

  // ---- IPageEvents (engine UI thread) ----
  void OnJSNotify(int browser_id, const std::string& name, const std::vector<VARIANT>& args) override;
  void OnLoadEnd(int browser_id, int frame_id, const std::string& frame_url) override;

  // ---- IBrowserWindowEvents (engine UI thread) ----
  void OnBrowserCreated(int browser_id) override;
  void OnBrowserClosed(int browser_id) override;
  bool OnBeforePopup(int browser_id, const std::string& target_url) override;
  void OnAddressChange(const std::string& url) override;

  int GetBrowserId() const { return browser_id_.load(); }

 private:
  void OnWindowInit();
  // Shows |window| 100 ms later, unless it has gone meanwhile.
  static void DelayedShow(HWND window);
  void LoadPendingVip();
  // From the engine's threads: posts to the window while it exists.
  void PostToWindow(UINT message, WPARAM wParam);

  // The object lives while its window exists and, once requested, while
  // its browser may still raise events (until OnBrowserClosed). Each hold
  // is given up once; the last one deletes the object in a UI task.
  void ReleaseWindowHold();
  void ReleaseBrowserHold();
  void Release();

  std::atomic<int> browser_id_{-1};
  std::atomic<bool> loaded_{false};
  Dovra::CGifAnimUI* loading_ = nullptr;
  Dovra::CPlaceHolderUI* placeholder_ = nullptr;
  std::string page_address_;
  std::string vip_address_;
  // Set when a VIP address came before the browser id.
  std::atomic<bool> vip_pending_{false};
  // The window for the engine's threads: null once it is destroyed.
  std::atomic<HWND> event_window_{nullptr};
  std::atomic<int> holds_{1};
  std::atomic<bool> window_released_{false};
  std::atomic<bool> browser_released_{false};
};

// The one customer-service window; null when there is none.
extern DlgCustomService* CustomerServiceWindow;
