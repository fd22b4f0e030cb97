// OsrRenderer: draws an off-screen browser's pictures with OpenGL 1.x. The
// page's BGRA buffers go into one texture (only the dirty rectangles unless
// the size changed or the whole view is dirty), a popup's buffer is drawn
// into it at the popup's place, and Render puts the texture on the window's
// viewport. Every call needs the window's GL context current on the calling
// thread (the engine's UI thread).
#pragma once

#include <windows.h>

#include <GL/gl.h>

#include <string>

#include "include/cef_render_handler.h"

namespace ppx {
namespace easy_cef {

struct OsrRendererSettings {
  bool show_update_rect = false;              // outline the last dirty rectangle in red
  cef_color_t background_color = 0xFFFFFFFF;  // ARGB; alpha 0: transparent view
  std::string placeholder_image;              // UTF-8 path drawn before the first frame
};

class OsrRenderer {
 public:
  explicit OsrRenderer(const OsrRendererSettings& settings);
  ~OsrRenderer();
  OsrRenderer(const OsrRenderer&) = delete;
  OsrRenderer& operator=(const OsrRenderer&) = delete;

  // Once per context: clear colour, unpack alignment and the texture.
  void Initialize();
  // Deletes the texture (the context is about to go).
  void Cleanup();

  // Draws the texture over the whole viewport; nothing before the first
  // view picture.
  void Render();

  // The engine hides the popup: no popup is drawn any more.
  void OnPopupShow(bool show);
  // The popup's place in view device pixels; kept in the view.
  void OnPopupSize(const CefRect& rect);
  // Loads a picture: the view (PET_VIEW) or the popup (PET_POPUP) buffer of
  // |width| x |height| BGRA pixels.
  void OnPaint(CefRenderHandler::PaintElementType type, const CefRenderHandler::RectList& dirty_rects,
               const void* buffer, int width, int height);

  // Rotation of the view in degrees (a Shift-drag); 0 draws it flat.
  void SetSpin(float spin_x, float spin_y);
  void IncrementSpin(float delta_x, float delta_y);

  bool IsTransparent() const { return ((settings_.background_color >> 24) & 0xFF) == 0; }
  int view_width() const { return view_width_; }
  int view_height() const { return view_height_; }
  const CefRect& popup_rect() const { return popup_rect_; }
  const CefRect& original_popup_rect() const { return original_popup_rect_; }
  void ClearPopupRects();
  const OsrRendererSettings& settings() const { return settings_; }

 private:
  // |rect| moved (and cut) into the view.
  CefRect GetPopupRectInView(const CefRect& rect) const;

  const OsrRendererSettings settings_;
  bool initialized_ = false;
  GLuint texture_id_ = 0;
  int view_width_ = 0;
  int view_height_ = 0;
  CefRect popup_rect_;
  CefRect original_popup_rect_;
  float spin_x_ = 0.0f;
  float spin_y_ = 0.0f;
  CefRect update_rect_;
};

}  // namespace easy_cef
}  // namespace ppx
