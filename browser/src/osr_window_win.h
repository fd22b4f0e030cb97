// OsrWindowWin: the window that shows an off-screen browser. It is a child
// window of the application's window, painted with OpenGL by its OsrRenderer
// from the engine's pictures (a placeholder image until the first one), and
// it feeds its mouse, keyboard, focus and IME messages back to the engine.
// It answers the engine's render-handler questions for ClientHandlerOsr.
//
// Reference counted; the last reference deletes it on the engine's UI
// thread. Every public operation runs on that thread: called elsewhere it
// posts itself there (with a reference) and returns. The window belongs to
// that thread; the GL context is current only around a paint or a render.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

#include "base/scoped_gdi.h"
#include "browser/src/client_handler_osr.h"
#include "browser/src/osr_renderer.h"
#include "include/wrapper/cef_helpers.h"

namespace Gdiplus {
class Image;
}

namespace ppx {
namespace easy_cef {

class OsrWindowWin : public ::base::RefCountedThreadSafe<OsrWindowWin, CefDeleteOnUIThread>,
                     public ClientHandlerOsr::OsrDelegate {
 public:
  // The browser window's side.
  class Delegate {
   public:
    // The window exists (engine UI thread).
    virtual void OnOsrWindowCreated(HWND hwnd) = 0;
    virtual ~Delegate() {}
  };

  // |delegate| is not owned; ClearDelegate before it goes.
  OsrWindowWin(Delegate* delegate, const OsrRendererSettings& settings);

  // Creates the window in |parent| at |rect| and asks the engine for an
  // off-screen browser with |handler| showing |startup_url|.
  void CreateBrowser(HWND parent, const RECT& rect, CefRefPtr<CefClient> handler,
                     const CefBrowserSettings& settings, CefRefPtr<CefRequestContext> request_context,
                     const std::string& startup_url);
  // Creates the window for an already created popup browser.
  void AdoptPopup(HWND parent, int x, int y, int width, int height);
  void Show();
  void Hide();
  void SetBounds(int x, int y, int width, int height);
  void SetFocus();
  // Device pixels per view pixel; kept when not above 0.
  void SetScaleFactor(float scale);
  // No further delegate call after this returns.
  void ClearDelegate() { delegate_.store(nullptr); }

  // Engine UI thread only: the window (null before it is created and after
  // the browser closed), its device context and GL context (borrowed; null
  // until the first paint), the scale and the renderer.
  HWND hwnd() const { return hwnd_; }
  HDC hdc() const { return dc_.Get(); }
  HGLRC hrc() const { return hrc_; }
  float scale_factor() const { return scale_factor_; }
  const OsrRenderer& renderer() const { return renderer_; }

  // ClientHandlerOsr::OsrDelegate
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;
  bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int view_x, int view_y, int& screen_x,
                      int& screen_y) override;
  bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) override;
  void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) override;
  void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) override;
  void OnPaint(CefRefPtr<CefBrowser> browser, CefRenderHandler::PaintElementType type,
               const CefRenderHandler::RectList& dirty_rects, const void* buffer, int width,
               int height) override;
  void OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor,
                      CefRenderHandler::CursorType type, const CefCursorInfo& custom_cursor_info) override;
  bool StartDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
                     CefRenderHandler::DragOperationsMask allowed_ops, int x, int y) override;
  void UpdateDragCursor(CefRefPtr<CefBrowser> browser, CefRenderHandler::DragOperation operation) override;

 private:
  friend struct CefDeleteOnThread<TID_UI>;
  ~OsrWindowWin() override;

  void CreateOsrWindow(HWND parent, const RECT& rect);
  void DestroyOsrWindow();
  // Creates the GL context on first use; false when it cannot be made.
  bool EnableGL();
  void DisableGL();
  // Draws the texture and shows it (posted by Invalidate).
  void Render();
  // One render 33 ms from now, unless one is pending.
  void Invalidate();

  static LRESULT CALLBACK OsrWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  void OnMouseEvent(UINT message, WPARAM wparam, LPARAM lparam);
  // Whether a click series (double, triple click) ends with this message
  // at x, y; a move or leave that ends it also forgets it.
  bool ClickSeriesEnds(UINT message, int x, int y);
  void OnMouseButtonDown(UINT message, WPARAM wparam, int x, int y, bool cancel_previous_click);
  void OnMouseButtonUp(UINT message, WPARAM wparam, int x, int y);
  void OnMouseMove(WPARAM wparam, int x, int y);
  void OnMouseLeave(WPARAM wparam);
  void OnMouseWheel(WPARAM wparam, int x, int y);
  // The browser's host, or null before it is created and after it closed.
  CefRefPtr<CefBrowserHost> host() const;
  // A page mouse event at device point x, y: moved onto the popup's drawn
  // place when over_popup and the point is over it, in logical units.
  CefMouseEvent PageMouseEvent(int x, int y, WPARAM wparam, bool over_popup) const;
  void OnKeyEvent(UINT message, WPARAM wparam, LPARAM lparam);
  void OnImeStartComposition();
  void OnSize();
  void OnNcDestroy(HWND hwnd);
  void OnFocus(bool set_focus);
  void OnCaptureLost();
  void OnPaintMessage();
  bool IsOverPopupWidget(int x, int y) const;
  void ApplyPopupOffset(int& x, int& y) const;

  std::atomic<Delegate*> delegate_;
  OsrRenderer renderer_;
  HWND hwnd_ = nullptr;
  ppx::base::ScopedGetDC dc_;
  HGLRC hrc_ = nullptr;
  bool gl_failed_ = false;           // the context could not be made; not tried again
  RECT client_rect_ = {0, 0, 0, 0};  // device pixels
  float scale_factor_ = 1.0f;
  CefRefPtr<CefBrowser> browser_;

  bool painting_popup_ = false;
  bool render_task_pending_ = false;
  bool hidden_ = false;
  bool mouse_tracking_ = false;
  bool mouse_rotation_ = false;
  int current_mouse_x_ = 0, current_mouse_y_ = 0;
  int last_mouse_x_ = 0, last_mouse_y_ = 0;
  int last_click_x_ = 0, last_click_y_ = 0;
  CefBrowserHost::MouseButtonType last_click_button_ = MBT_LEFT;
  int last_click_count_ = 0;
  double last_click_time_ = 0;
  bool last_mouse_down_on_view_ = false;
  std::unique_ptr<Gdiplus::Image> placeholder_;

  OsrWindowWin(const OsrWindowWin&) = delete;
  OsrWindowWin& operator=(const OsrWindowWin&) = delete;
};

}  // namespace easy_cef
}  // namespace ppx
