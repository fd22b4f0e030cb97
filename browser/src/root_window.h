// RootWindow: the window that carries one browser (the application's parent
// window, or a top-level window of the library's own), and RootWindowConfig,
// the request that creates it. Reference counted (atomic); a root window
// keeps itself alive while its browser may still raise events.
#pragma once

#include <windows.h>

#include <string>

#include "browser/src/ppx_cef.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_request_context.h"

namespace ppx {
namespace easy_cef {

struct RootWindowConfig {
  HWND parent_window = nullptr;                    // null: the root window makes its own top-level window
  RECT bounds = {0, 0, 0, 0};                      // inside the parent, or the own window's client area
  cef_color_t background_color = 0xFFFFFFFF;       // ARGB page background
  std::string off_screen_image;                    // drawn by an off-screen view before the first frame
  bool with_osr = false;                           // off-screen browser instead of a windowed one
  bool initially_hidden = false;                   // an own window stays hidden
  CefRect source_rect;                             // own-window placement when |bounds| is empty
  std::string url;                                 // first page, UTF-8
  IBrowserWindowEvents* browser_events = nullptr;  // not owned, may be null
  IPageEvents* page_events = nullptr;              // not owned, may be null
};

class RootWindow : public virtual CefBase {
 public:
  // The registry's side, toward its root windows. Reference counted so that
  // a root window whose browser outlives the registry can still call it
  // (a registry that went away answers nothing).
  class Delegate : public virtual CefBase {
   public:
    virtual CefRefPtr<CefRequestContext> GetRequestContext(RootWindow* root_window) = 0;
    // |browser_id|: its browser's id (0 when there never was one).
    virtual void OnRootWindowDestroyed(RootWindow* root_window, int browser_id) = 0;
    virtual void OnBrowserCreated(RootWindow* root_window) = 0;
    ~Delegate() override {}
  };

  // A new root window (RootWindowWin).
  static CefRefPtr<RootWindow> Create();
  // The registered root window whose browser has |browser_id|, or null.
  static CefRefPtr<RootWindow> GetForBrowser(int browser_id);

  virtual void Initialize(CefRefPtr<Delegate> delegate, const RootWindowConfig& config,
                          const CefBrowserSettings& settings) = 0;
  // For a browser the engine creates as a popup (the developer tools).
  virtual void InitializePopup(CefRefPtr<Delegate> delegate, bool with_osr, const CefPopupFeatures& features,
                               CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
                               CefBrowserSettings& settings, bool devtools) = 0;
  // 0 normal, 1 minimised, 2 maximised.
  virtual void Show(int mode) = 0;
  virtual void Hide() = 0;
  virtual void SetBounds(int x, int y, size_t width, size_t height) = 0;
  // |force|: destroy the window; otherwise ask it to close.
  virtual void Close(bool force) = 0;
  virtual void SetScaleFactor(float scale) = 0;
  virtual float GetScaleFactor() = 0;
  // The browser once created and until it has gone; null otherwise.
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  virtual HWND GetWindowHandle() = 0;
  virtual bool WithOsr() = 0;

  // True for the developer tools' window.
  virtual bool IsDevTools() = 0;
  // After the engine was asked for the browser: checks on the engine's UI
  // thread, behind the engine's own creation, that the browser came; a root
  // window without one reports the failure and drops out of the registry.
  virtual void CheckBrowserCreated() = 0;

 protected:
  RootWindow();
  ~RootWindow() override;
};

}  // namespace easy_cef
}  // namespace ppx
