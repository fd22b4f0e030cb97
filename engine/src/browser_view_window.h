// The native windows of a windowed browser: a host window (the browser's
// window handle, a child of the application's window or a top-level window
// of its own) and one view child at (0, 0) filling it, which paints the
// page's display list and turns mouse, key and focus messages into calls of
// its delegate. Both windows belong to the engine's UI thread; every method
// runs there.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "engine/page/display_list.h"

namespace engine {

class BrowserViewWindow {
 public:
  class Delegate {
   public:
    virtual ~Delegate() {}
    // The view's client size changed (also once after creation).
    virtual void OnViewResized(int width, int height) = 0;
    // button: 0 left, 1 middle, 2 right; modifiers: the engine's event flags.
    virtual void OnViewMouseButton(int x, int y, int button, bool up, int click_count,
                                   uint32_t modifiers) = 0;
    virtual void OnViewMouseMove(int x, int y, bool leave, uint32_t modifiers) = 0;
    virtual void OnViewMouseWheel(int x, int y, int delta_x, int delta_y, uint32_t modifiers) = 0;
    // A key message of the view (WM_KEYDOWN ... WM_SYSCHAR).
    virtual void OnViewKey(UINT message, WPARAM wparam, LPARAM lparam) = 0;
    virtual void OnViewFocus(bool focused) = 0;
    // The user asked a window of its own to close (WM_CLOSE); the browser
    // decides, and destroys the window when it lets itself be closed.
    virtual void OnHostCloseRequested() = 0;
    // The host window is being destroyed (by the engine, the application, or
    // with its parent). Called once; no call follows.
    virtual void OnHostDestroyed() = 0;
  };

  BrowserViewWindow() = default;
  // Windows that outlive the object (still being torn down) stop calling it.
  ~BrowserViewWindow();
  BrowserViewWindow(const BrowserViewWindow&) = delete;
  BrowserViewWindow& operator=(const BrowserViewWindow&) = delete;

  // Creates the host (style as given; WS_CHILD needs a parent) and its view.
  // False, with a log line, when a window cannot be created.
  bool Create(Delegate* delegate, HWND parent, DWORD style, DWORD ex_style, const RECT& bounds,
              const std::wstring& title, uint32_t background);
  // Destroys the host (and with it the view); OnHostDestroyed follows.
  void Destroy();

  HWND host() const { return host_; }
  HWND view() const { return view_; }

  // Shows the page's picture; the view repaints what changed.
  void SetDisplayList(const page::DisplayList& list);
  const page::DisplayList& display_list() const { return list_; }
  void SetTitle(const std::wstring& title);
  void Focus();
  void Invalidate();

 private:
  static LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK ViewProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnHostMessage(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnViewMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void Paint(HDC dc, const RECT& clip);
  void MouseButton(UINT message, WPARAM wparam, LPARAM lparam);

  Delegate* delegate_ = nullptr;  // not owned; outlives the windows
  HWND host_ = nullptr;
  HWND view_ = nullptr;
  uint32_t background_ = 0xFFFFFFFF;
  page::DisplayList list_;
  bool has_list_ = false;
  bool tracking_leave_ = false;
  bool destroyed_reported_ = false;
};

// The engine's event flags of a mouse message's wParam and of a key message.
uint32_t MouseModifiers(WPARAM wparam);
uint32_t KeyModifiers(WPARAM virtual_key, LPARAM lparam);

}  // namespace engine
