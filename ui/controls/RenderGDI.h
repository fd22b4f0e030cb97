// The web-view shell's back buffer: a 32-bit top-down DIB section in a
// memory DC that the engine paints into and that is copied to the window.
// Every use of the pixels holds the buffer's lock, which guards it between
// the timer-driven render and painting.
#pragma once

#include <windows.h>

#include <optional>

#include "base/critical_section.h"
#include "base/scoped_gdi.h"
#include "ui/controls/WebViewEngine.h"

namespace Dovra {

class RenderGDI {
 public:
  RenderGDI() = default;
  RenderGDI(const RenderGDI&) = delete;
  RenderGDI& operator=(const RenderGDI&) = delete;
  // Deletes the memory DC and the bitmap.
  virtual ~RenderGDI();

  // Makes the memory DC; the size is window's client size now.
  virtual bool Init(HWND window);
  virtual void Destroy() {}
  // A new size drops the pixels; the bitmap is made again at the next use.
  virtual void Resize(int width, int height);
  // When the engine reports the view dirty: paints it and copies the
  // buffer into the window's DC.
  virtual void Render(WebViewHandle view);
  // Lets the engine paint (when there is one and a view), then copies the
  // whole buffer to dc.
  virtual void Paint(WebViewHandle view, HDC dc);

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  // Under the lock: a DIB section of the stored size selected into the
  // memory DC (the old bitmap deleted). False for an empty size.
  bool MakeBitmap();
  void PaintView(WebViewHandle view);

  HWND window_ = nullptr;
  ppx::base::ScopedCreateDC memoryDc_;
  ppx::base::ScopedBitmap bitmap_;
  // Puts the DC's own bitmap back when the buffer goes; declared after the
  // DC and the bitmap, so that it is undone before they are deleted.
  std::optional<ppx::base::ScopedSelectObject> originalSelection_;
  int width_ = 0;
  int height_ = 0;
  void* pixels_ = nullptr;  // Null: the bitmap must be made again.
  ppx::base::CriticalSection lock_;
};

}  // namespace Dovra
