// Passing the engine's render-handler calls to the off-screen window.
#include "browser/src/client_handler_osr.h"

#include "include/base/cef_logging.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace ppx {
namespace easy_cef {

// The base class gets true here where ClientHandlerStd passes false. The render delegate is kept
// as a bare pointer, so it must stay alive until DetachOsrDelegate has cleared it.
ClientHandlerOsr::ClientHandlerOsr(Delegate* delegate, OsrDelegate* osr_delegate,
                                   const std::string& startup_url)
    : ClientHandler(delegate, true, startup_url), osr_delegate_(osr_delegate) {
  LOG(INFO) << "ppx::easy_cef::ClientHandlerOsr::ClientHandlerOsr";
}

ClientHandlerOsr::~ClientHandlerOsr() { LOG(INFO) << "ppx::easy_cef::ClientHandlerOsr::~ClientHandlerOsr"; }

// Clearing on the UI thread puts the change in line with the render calls made there: a call that
// has already loaded the pointer finishes first, and later ones load null. From another thread
// this returns before the clearing is done, so the caller must not destroy the delegate on the
// strength of the return alone.
void ClientHandlerOsr::DetachOsrDelegate() {
  if (!CefCurrentlyOn(TID_UI)) {
    // The bound task holds a reference to this handler, which keeps it alive until the task has
    // run.
    CefPostTask(TID_UI, ::base::Bind(&ClientHandlerOsr::DetachOsrDelegate, this));
    return;
  }
  osr_delegate_.store(nullptr);
}

void ClientHandlerOsr::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  // The pointer is loaded once into a local, so the null test and the call see the same value even
  // if it is cleared in between.
  if (OsrDelegate* osr = osr_delegate_.load()) osr->OnAfterCreated(browser);
  ClientHandler::OnAfterCreated(browser);
}

void ClientHandlerOsr::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  if (OsrDelegate* osr = osr_delegate_.load()) osr->OnBeforeClose(browser);
  // Runs with or without a render delegate, so the base class still sees the close after a detach.
  ClientHandler::OnBeforeClose(browser);
}

bool ClientHandlerOsr::GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  OsrDelegate* osr = osr_delegate_.load();
  // With no delegate the && stops at the null test: the engine gets false and rect stays as it
  // was. The other bool methods answer the same way.
  return osr != nullptr && osr->GetRootScreenRect(browser, rect);
}

bool ClientHandlerOsr::GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  OsrDelegate* osr = osr_delegate_.load();
  return osr != nullptr && osr->GetViewRect(browser, rect);
}

bool ClientHandlerOsr::GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX,
                                      int& screenY) {
  OsrDelegate* osr = osr_delegate_.load();
  // No conversion happens here; view point (10, 20) reaches the delegate as 10, 20.
  return osr != nullptr && osr->GetScreenPoint(browser, viewX, viewY, screenX, screenY);
}

bool ClientHandlerOsr::GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) {
  OsrDelegate* osr = osr_delegate_.load();
  return osr != nullptr && osr->GetScreenInfo(browser, screen_info);
}

void ClientHandlerOsr::OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) {
  if (OsrDelegate* osr = osr_delegate_.load()) osr->OnPopupShow(browser, show);
}

void ClientHandlerOsr::OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) {
  if (OsrDelegate* osr = osr_delegate_.load()) osr->OnPopupSize(browser, rect);
}

void ClientHandlerOsr::OnPaint(CefRefPtr<CefBrowser> browser, PaintElementType type,
                               const RectList& dirtyRects, const void* buffer, int width, int height) {
  // The pixels are passed on without a copy, so a delegate that needs them after the call must
  // copy them itself.
  if (OsrDelegate* osr = osr_delegate_.load()) osr->OnPaint(browser, type, dirtyRects, buffer, width, height);
}

void ClientHandlerOsr::OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor, CursorType type,
                                      const CefCursorInfo& custom_cursor_info) {
  if (OsrDelegate* osr = osr_delegate_.load()) osr->OnCursorChange(browser, cursor, type, custom_cursor_info);
}

bool ClientHandlerOsr::StartDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> drag_data,
                                     CefRenderHandler::DragOperationsMask allowed_ops, int x, int y) {
  OsrDelegate* osr = osr_delegate_.load();
  // False without a delegate tells the engine that no drag was started.
  return osr != nullptr && osr->StartDragging(browser, drag_data, allowed_ops, x, y);
}

void ClientHandlerOsr::UpdateDragCursor(CefRefPtr<CefBrowser> browser,
                                        CefRenderHandler::DragOperation operation) {
  if (OsrDelegate* osr = osr_delegate_.load()) osr->UpdateDragCursor(browser, operation);
}

}  // namespace easy_cef
}  // namespace ppx
