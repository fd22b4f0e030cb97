// The client handler of an off-screen browser: the engine's render-handler
// questions and pictures go to the render delegate (the off-screen window);
// everything else is the plain client handler's.
#pragma once

#include <atomic>
#include <string>

#include "browser/src/client_handler.h"
#include "include/cef_render_handler.h"

namespace ppx {
namespace easy_cef {

class ClientHandlerOsr : public ClientHandler, public CefRenderHandler {
 public:
  // The off-screen window's side. Engine UI thread. The render-handler
  // operations take the engine's arguments.
  class OsrDelegate {
   public:
    // Before the client handler's own OnAfterCreated / OnBeforeClose.
    virtual void OnAfterCreated(CefRefPtr<CefBrowser> browser) = 0;
    virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) = 0;

    virtual bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) = 0;
    virtual bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) = 0;
    virtual bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int view_x, int view_y, int& screen_x,
                                int& screen_y) = 0;
    virtual bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) = 0;
    virtual void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) = 0;
    virtual void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) = 0;
    virtual void OnPaint(CefRefPtr<CefBrowser> browser, CefRenderHandler::PaintElementType type,
                         const CefRenderHandler::RectList& dirty_rects, const void* buffer, int width,
                         int height) = 0;
    virtual void OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor,
                                CefRenderHandler::CursorType type,
                                const CefCursorInfo& custom_cursor_info) = 0;
    virtual bool StartDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
                               CefRenderHandler::DragOperationsMask allowed_ops, int x, int y) = 0;
    virtual void UpdateDragCursor(CefRefPtr<CefBrowser> browser,
                                  CefRenderHandler::DragOperation operation) = 0;
    virtual ~OsrDelegate() {}
  };

  // |delegate| and |osr_delegate| are not owned and may be null.
  ClientHandlerOsr(Delegate* delegate, OsrDelegate* osr_delegate, const std::string& startup_url);
  ~ClientHandlerOsr() override;

  // No render-handler call reaches the render delegate once this has run on
  // the engine's UI thread (posted there when called elsewhere).
  void DetachOsrDelegate();

  // CefClient
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }

  // CefLifeSpanHandler
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override;

  // CefRenderHandler
  bool GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX,
                      int& screenY) override;
  bool GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) override;
  void OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) override;
  void OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) override;
  void OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type, const RectList& dirtyRects,
               const void* buffer, int width, int height) override;
  void OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor, CursorType type,
                      const CefCursorInfo& custom_cursor_info) override;
  bool StartDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
                     CefRenderHandler::DragOperationsMask allowed_ops, int x, int y) override;
  void UpdateDragCursor(CefRefPtr<CefBrowser> browser, CefRenderHandler::DragOperation operation) override;

 private:
  std::atomic<OsrDelegate*> osr_delegate_;

  IMPLEMENT_REFCOUNTING(ClientHandlerOsr);
};

}  // namespace easy_cef
}  // namespace ppx
