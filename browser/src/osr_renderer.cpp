// Drawing an off-screen browser's pictures with OpenGL 1.x.
#include "browser/src/osr_renderer.h"

#include <algorithm>

#include "include/base/cef_logging.h"

// OpenGL 1.2 names that the system's 1.1 header lacks.
#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif
#ifndef GL_UNSIGNED_INT_8_8_8_8_REV
// With GL_BGRA this reads each pixel as one 32-bit word, which on a little-endian machine means
// bytes in the order B, G, R, A. That is the engine's paint format, so pictures upload without
// conversion.
#define GL_UNSIGNED_INT_8_8_8_8_REV 0x8367
#endif

namespace ppx {
namespace easy_cef {

namespace {

// |rect| cut to the view of |width| x |height|; empty when nothing is left.
CefRect ClipToView(const CefRect& rect, int width, int height) {
  // Works on edges, not sizes, so that a cut on the left or top also shrinks the rectangle. For a
  // 100 x 20 view, (-10, 5, 30, 20) has edges 0, 5, 20, 20 and becomes (0, 5, 20, 15).
  const int left = std::max(rect.x, 0);
  const int top = std::max(rect.y, 0);
  const int right = std::min(rect.x + rect.width, width);
  const int bottom = std::min(rect.y + rect.height, height);
  if (right <= left || bottom <= top) return CefRect();
  return CefRect(left, top, right - left, bottom - top);
}

}  // namespace

// Makes no OpenGL call, so no context need be current yet; the set-up waits for the first OnPaint.
OsrRenderer::OsrRenderer(const OsrRendererSettings& settings) : settings_(settings) {
  LOG(INFO) << "ppx::easy_cef::OsrRenderer::OsrRenderer";
}

// Deletes the texture, so the OpenGL context that made it must still be current on this thread.
OsrRenderer::~OsrRenderer() {
  LOG(INFO) << "ppx::easy_cef::OsrRenderer::~OsrRenderer";
  Cleanup();
}

void OsrRenderer::Initialize() {
  if (initialized_) return;
  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  if (IsTransparent()) {
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  } else {
    const cef_color_t color = settings_.background_color;
    // The colour is ARGB: 0xFFFF8000 gives red 1.0, green 128 / 255 (about 0.5) and blue 0. Its
    // alpha is not used, as this branch is for opaque pages.
    glClearColor(static_cast<float>((color >> 16) & 0xFF) / 255.0f,
                 static_cast<float>((color >> 8) & 0xFF) / 255.0f, static_cast<float>(color & 0xFF) / 255.0f,
                 1.0f);
  }
  // Rows of the engine's buffers are packed.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glGenTextures(1, &texture_id_);
  glBindTexture(GL_TEXTURE_2D, texture_id_);
  // The default minifying filter expects mipmaps, which are never uploaded; without this line the
  // texture would be incomplete and not drawn.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  initialized_ = true;
}

void OsrRenderer::Cleanup() {
  if (texture_id_ != 0) glDeleteTextures(1, &texture_id_);
  texture_id_ = 0;
}

// Draws the last uploaded picture into the current context and does not swap buffers. Until the
// first view picture sets a size there is nothing to draw.
void OsrRenderer::Render() {
  if (view_width_ == 0 || view_height_ == 0) return;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(0, 0, view_width_, view_height_);
  glMatrixMode(GL_PROJECTION);
  // With both matrices at identity, the corners from -1 to 1 cover the whole viewport whatever its
  // size.
  glLoadIdentity();

  // What shows through a transparent page.
  glBegin(GL_QUADS);
  glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  glVertex2f(-1.0f, -1.0f);
  glVertex2f(1.0f, -1.0f);
  glColor4f(0.0f, 0.0f, 1.0f, 1.0f);
  glVertex2f(1.0f, 1.0f);
  glVertex2f(-1.0f, 1.0f);
  glEnd();

  // The turn comes after the background is drawn, so only the page moves. It is multiplied into
  // the projection matrix, which is still the current one.
  if (spin_x_ != 0.0f) glRotatef(-spin_x_, 1.0f, 0.0f, 0.0f);
  if (spin_y_ != 0.0f) glRotatef(-spin_y_, 0.0f, 1.0f, 0.0f);

  const bool transparent = IsTransparent();
  if (transparent) {
    // The engine's colours are already multiplied by their alpha, so the source is added unscaled.
    // A half-transparent white pixel arrives as about 0.5 in all four channels and adds 0.5 to
    // half of what lies behind; scaling by alpha again would darken it.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture_id_);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);  // the texture's own colours (modulate)
  glBegin(GL_QUADS);
  // The buffer's first row is the top of the page and becomes texture row 0, so coordinate 0
  // belongs to the upper corners and 1 to the lower. Swapping them would turn the page upside
  // down.
  glTexCoord2f(0.0f, 1.0f);
  glVertex2f(-1.0f, -1.0f);
  glTexCoord2f(1.0f, 1.0f);
  glVertex2f(1.0f, -1.0f);
  glTexCoord2f(1.0f, 0.0f);
  glVertex2f(1.0f, 1.0f);
  glTexCoord2f(0.0f, 0.0f);
  glVertex2f(-1.0f, 1.0f);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  if (transparent) glDisable(GL_BLEND);

  if (settings_.show_update_rect && !update_rect_.IsEmpty()) {
    // View pixels, origin at the top left.
    const int left = update_rect_.x;
    const int right = update_rect_.x + update_rect_.width;
    const int top = update_rect_.y;
    const int bottom = update_rect_.y + update_rect_.height;
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    // Drops the page's turn for the outline, which is therefore drawn flat even while the page is
    // spun. The saved matrix is put back afterwards.
    glLoadIdentity();
    // Bottom and top are passed as height and 0, which makes y grow downwards as in the engine's
    // rectangles.
    glOrtho(0, view_width_, view_height_, 0, 0, 1);
    glLineWidth(1);
    glColor3f(1.0f, 0.0f, 0.0f);
    glBegin(GL_LINE_LOOP);
    glVertex2i(left, top);
    glVertex2i(right, top);
    glVertex2i(right, bottom);
    glVertex2i(left, bottom);
    glEnd();
    glPopMatrix();
  }
}

void OsrRenderer::OnPopupShow(bool show) {
  // Empty rectangles make OnPaint ignore later popup pictures. Showing needs no work here, since
  // the place arrives through OnPopupSize.
  if (!show) ClearPopupRects();
}

void OsrRenderer::OnPopupSize(const CefRect& rect) {
  // An empty size is ignored and the previous place stays in force.
  if (rect.width <= 0 || rect.height <= 0) return;
  original_popup_rect_ = rect;
  popup_rect_ = GetPopupRectInView(rect);
}

// Moves the popup into the view without resizing it: at x 700 and 200 wide in a view of 800, it
// goes to x 600. One 900 wide would get x -100, so the last two checks put it back at 0; OnPaint
// then cuts its right side.
CefRect OsrRenderer::GetPopupRectInView(const CefRect& original) const {
  CefRect rect(original);
  if (rect.x < 0) rect.x = 0;
  if (rect.y < 0) rect.y = 0;
  if (rect.x + rect.width > view_width_) rect.x = view_width_ - rect.width;
  if (rect.y + rect.height > view_height_) rect.y = view_height_ - rect.height;
  if (rect.x < 0) rect.x = 0;
  if (rect.y < 0) rect.y = 0;
  return rect;
}

void OsrRenderer::ClearPopupRects() {
  popup_rect_ = CefRect();
  original_popup_rect_ = CefRect();
}

// View and popup share one texture: popup pictures are written over the view's pixels, so Render
// needs a single quad. The OpenGL context must be current, as the first usable picture also
// triggers Initialize.
void OsrRenderer::OnPaint(CefRenderHandler::PaintElementType type,
                          const CefRenderHandler::RectList& dirty_rects, const void* buffer, int width,
                          int height) {
  if (buffer == nullptr || width <= 0 || height <= 0) return;
  if (!initialized_) Initialize();
  const bool transparent = IsTransparent();
  if (transparent) glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, texture_id_);

  if (type == PET_VIEW) {
    const int old_width = view_width_;
    const int old_height = view_height_;
    view_width_ = width;
    view_height_ = height;
    // Only the first changed rectangle is kept for the outline, even when several are uploaded.
    if (settings_.show_update_rect && !dirty_rects.empty()) update_rect_ = dirty_rects[0];
    glPixelStorei(GL_UNPACK_ROW_LENGTH, view_width_);
    const bool whole = dirty_rects.size() == 1 && dirty_rects[0] == CefRect(0, 0, view_width_, view_height_);
    // A partial upload cannot resize a texture, so a new size needs a full one. The first picture
    // always takes this path because the old size is zero.
    if (old_width != view_width_ || old_height != view_height_ || whole) {
      // Skips are lasting OpenGL state; values left by an earlier partial upload would shift the
      // whole picture.
      glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
      glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, view_width_, view_height_, 0, GL_BGRA,
                   GL_UNSIGNED_INT_8_8_8_8_REV, buffer);
    } else {
      for (const CefRect& dirty : dirty_rects) {
        // A rectangle reaching past the buffer would read beyond it.
        const CefRect rect = ClipToView(dirty, view_width_, view_height_);
        if (rect.IsEmpty()) continue;
        // The buffer always holds the full view, so the skips find the rectangle inside it. For x
        // 10, y 20 in a view 800 wide, reading starts at pixel 20 * 800 + 10 = 16010.
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, rect.x);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, rect.y);
        glTexSubImage2D(GL_TEXTURE_2D, 0, rect.x, rect.y, rect.width, rect.height, GL_BGRA,
                        GL_UNSIGNED_INT_8_8_8_8_REV, buffer);
      }
    }
  } else if (type == PET_POPUP && popup_rect_.width > 0 && popup_rect_.height > 0) {
    int skip_pixels = 0, x = popup_rect_.x;
    int skip_rows = 0, y = popup_rect_.y;
    // The picture and the announced rectangle may differ in size; taking the smaller keeps the
    // read inside the buffer and the write inside the popup's place.
    int w = std::min(width, popup_rect_.width);
    int h = std::min(height, popup_rect_.height);
    // Parts left of or above the view are skipped; the rest is cut at the
    // view's right and bottom edges.
    if (x < 0) {
      skip_pixels = -x;
      x = 0;
    }
    if (y < 0) {
      skip_rows = -y;
      y = 0;
    }
    w -= skip_pixels;
    h -= skip_rows;
    if (x + w > view_width_) w = view_width_ - x;
    if (y + h > view_height_) h = view_height_ - y;
    if (w > 0 && h > 0) {
      // A popup buffer holds only the popup, so its rows are as long as its own width. The view's
      // row length would misplace each row after the first.
      glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
      glPixelStorei(GL_UNPACK_SKIP_PIXELS, skip_pixels);
      glPixelStorei(GL_UNPACK_SKIP_ROWS, skip_rows);
      glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, buffer);
    }
  }

  // Render draws its background and outline untextured and relies on texturing being off between
  // calls.
  glDisable(GL_TEXTURE_2D);
  if (transparent) glDisable(GL_BLEND);
}

void OsrRenderer::SetSpin(float spin_x, float spin_y) {
  spin_x_ = spin_x;
  spin_y_ = spin_y;
}

void OsrRenderer::IncrementSpin(float delta_x, float delta_y) {
  // Render negates the angle again, so a delta of 5 from zero stores -5 and turns the page by +5
  // degrees.
  spin_x_ -= delta_x;
  spin_y_ -= delta_y;
}

}  // namespace easy_cef
}  // namespace ppx
