#include "ui/controls/RenderGDI.h"

#include "base/scoped_gdi.h"

namespace Dovra {
namespace {

// Larger views are refused rather than allocated.
constexpr int kMaxSide = 16384;

}  // namespace

RenderGDI::~RenderGDI() {
  if (memoryDc_ != nullptr) {
    if (originalBitmap_ != nullptr) ::SelectObject(memoryDc_, originalBitmap_);
    ::DeleteDC(memoryDc_);
  }
  if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
}

bool RenderGDI::Init(HWND window) {
  ppx::base::ScopedLock lock(&lock_);
  window_ = window;
  if (memoryDc_ == nullptr) memoryDc_ = ::CreateCompatibleDC(nullptr);
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(window, &client);
  width_ = client.right - client.left;
  height_ = client.bottom - client.top;
  pixels_ = nullptr;
  return memoryDc_ != nullptr;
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
  if (memoryDc_ == nullptr || width_ <= 0 || height_ <= 0 || width_ > kMaxSide || height_ > kMaxSide)
    return false;
  void* pixels = nullptr;
  HBITMAP bitmap = ppx::base::CreateDib32(memoryDc_, width_, height_, &pixels);
  if (bitmap == nullptr) return false;
  HGDIOBJ previous = ::SelectObject(memoryDc_, bitmap);
  if (originalBitmap_ == nullptr) originalBitmap_ = previous;
  if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
  bitmap_ = bitmap;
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
  if (view == nullptr || engine.isDirty == nullptr || !engine.isDirty(view)) return;
  if (!MakeBitmap()) return;
  PaintView(view);
  HDC dc = ::GetDC(window_);
  if (dc == nullptr) return;
  ::BitBlt(dc, 0, 0, width_, height_, memoryDc_, 0, 0, SRCCOPY);
  ::ReleaseDC(window_, dc);
}

void RenderGDI::Paint(WebViewHandle view, HDC dc) {
  ppx::base::ScopedLock lock(&lock_);
  if (dc == nullptr || !MakeBitmap()) return;
  PaintView(view);
  ::BitBlt(dc, 0, 0, width_, height_, memoryDc_, 0, 0, SRCCOPY);
}

}  // namespace Dovra
