/*
 * Keeps one bitmap of the stored size and rebuilds it only when it is needed. Init and Resize
 * record a size and null pixels_; the next Render that finds a dirty view, or the next Paint,
 * calls MakeBitmap, lets the engine draw through PaintView and copies the result out. MakeBitmap
 * and PaintView take no lock themselves and rely on the caller holding it.
 */
#include "ui/controls/RenderGDI.h"

#include "base/scoped_gdi.h"

namespace Dovra {
namespace {

// Larger views are refused rather than allocated.
constexpr int kMaxSide = 16384;

}  // namespace

RenderGDI::~RenderGDI() = default;

bool RenderGDI::Init(HWND window) {
  ppx::base::ScopedLock lock(&lock_);
  window_ = window;
  if (!memoryDc_) memoryDc_.Reset(::CreateCompatibleDC(nullptr));
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(window, &client);
  width_ = client.right - client.left;
  height_ = client.bottom - client.top;
  pixels_ = nullptr;
  return memoryDc_.IsValid();
}

void RenderGDI::Resize(int width, int height) {
  ppx::base::ScopedLock lock(&lock_);
  if (width == width_ && height == height_) return;
  pixels_ = nullptr;
  width_ = width;
  height_ = height;
}

bool RenderGDI::MakeBitmap() {
  if (pixels_ != nullptr) return true;
  if (!memoryDc_ || width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide) return false;
  void* pixels = nullptr;
  ppx::base::ScopedBitmap bitmap(ppx::base::CreateDib32(memoryDc_.Get(), width_, height_, &pixels));
  // On failure pixels_ stays null, so the next paint tries again.
  if (!bitmap) return false;
  // Only the first bitmap is selected through the saver, so what it puts back at the end is the
  // DC's own bitmap and not an earlier buffer.
  if (!originalSelection_) {
    originalSelection_.emplace(memoryDc_.Get(), bitmap.Get());
  } else {
    ::SelectObject(memoryDc_.Get(), bitmap.Get());
  }
  bitmap_ = std::move(bitmap);  // The previous one, no longer selected, goes.
  pixels_ = pixels;
  return true;
}

void RenderGDI::PaintView(WebViewHandle view) {
  const WebViewEngineTable& engine = WebViewEngine();
  if (engine.paint != nullptr && view != nullptr) engine.paint(view, pixels_, 0);
}

void RenderGDI::Render(WebViewHandle view) {
  ppx::base::ScopedLock lock(&lock_);
  const WebViewEngineTable& engine = WebViewEngine();
  // Tested before the buffer is made, so a resize alone rebuilds nothing here.
  if (view == nullptr || engine.isDirty == nullptr || !engine.isDirty(view)) return;
  if (!MakeBitmap()) return;
  PaintView(view);
  const ppx::base::ScopedGetDC dc(window_);
  if (!dc.IsValid()) return;
  ::BitBlt(dc.Get(), 0, 0, width_, height_, memoryDc_.Get(), 0, 0, SRCCOPY);
}

void RenderGDI::Paint(WebViewHandle view, HDC dc) {
  ppx::base::ScopedLock lock(&lock_);
  if (dc == nullptr || !MakeBitmap()) return;
  PaintView(view);
  ::BitBlt(dc, 0, 0, width_, height_, memoryDc_.Get(), 0, 0, SRCCOPY);
}

}  // namespace Dovra
