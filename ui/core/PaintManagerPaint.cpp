// The paint manager's painting: WM_PAINT runs in three stages. The layout
// stage places what asked for it; the frame is then composed off screen and
// presented, by BitBlt to the window's DC or, for a layered window, through
// UpdateLayeredWindow with per-pixel alpha. Which of the two presents is
// decided once per paint.
#include <windows.h>

#include <algorithm>

#include "base/debug_print.h"
#include "base/scoped_gdi.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/ControlUI.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerInternal.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ShadowUI.h"

namespace Dovra {

using ppx::base::ScopedPaint;

namespace {

// Sets a flag for one scope and clears it at the end.
class ScopedFlag {
 public:
  explicit ScopedFlag(bool* flag) : flag_(flag) { *flag_ = true; }
  ~ScopedFlag() { *flag_ = false; }
  ScopedFlag(const ScopedFlag&) = delete;
  ScopedFlag& operator=(const ScopedFlag&) = delete;

 private:
  bool* flag_;
};

// SaveDC for one scope, RestoreDC at its end.
class ScopedSaveDC {
 public:
  explicit ScopedSaveDC(HDC dc) : dc_(dc), saved_(::SaveDC(dc)) {}
  ~ScopedSaveDC() { ::RestoreDC(dc_, saved_); }
  ScopedSaveDC(const ScopedSaveDC&) = delete;
  ScopedSaveDC& operator=(const ScopedSaveDC&) = delete;

 private:
  HDC dc_;
  int saved_;
};

CControlUI* CollectUpdateNeeded(CControlUI* control, void* data) {
  if (!control->IsUpdateNeeded()) return nullptr;
  static_cast<CPointerArray*>(data)->Add(control);
  // A container that needs an update places its children itself.
  return control;
}

// Pixel (x, y) of a bottom-up 32-bit DIB of the given size.
inline DWORD* PixelAt(BYTE* bits, SIZE size, int x, int y) {
  return reinterpret_cast<DWORD*>(bits) + static_cast<size_t>(size.cy - 1 - y) * size.cx + x;
}

// The part of rect inside a DIB of the given size.
RECT ClampToSize(const RECT& rect, SIZE size) {
  RECT r = {std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0), std::min<LONG>(rect.right, size.cx),
            std::min<LONG>(rect.bottom, size.cy)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

}  // namespace

// ---- WM_PAINT ----

bool CPaintManagerUI::HandlePaint(LRESULT& result) {
  result = 0;
  if (root_ == nullptr) {
    ScopedPaint paint(window_);
    CDrawEngine::FillColor(paint.dc(), paint.area(), 0xFF000000);
    return true;
  }
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(window_, &client);
  RECT paint = {0, 0, 0, 0};
  if (!::GetUpdateRect(window_, &paint, FALSE)) return true;

  // Focus and "windowinit" handlers may close the window, and the manager
  // goes when the window's object deletes itself.
  ManagerLifeGuard guard(this);
  if (focusNeeded_) TabToNextControl(true);
  if (!guard.IsAlive()) return true;
  bool sizeNotificationDue = false;
  {
    painting_ = true;
    const PaintLayout layout = LayOutForPaint(client);
    if (layout == PaintLayout::kManagerGone) return true;
    ScopedFlag painting(&painting_);
    if (layout == PaintLayout::kRepaintPending) return true;
    sizeNotificationDue = layout == PaintLayout::kLaidOut;
    if (layered_) {
      PresentLayeredFrame(paint, client);
    } else {
      PresentWindowFrame(paint, client);
    }
  }
  layeredChanged_ = false;
  // A Tab deferred until after this paint's layout needs a paint of its
  // own: the invalidation it made before BeginPaint was validated again.
  if (updateNeeded_ || focusNeeded_) ::InvalidateRect(window_, nullptr, FALSE);
  if (sizeNotificationDue) SendNotification(root_, L"windowsize", 0, 0, true);
  return true;
}

// ---- Layout ----

CPaintManagerUI::PaintLayout CPaintManagerUI::LayOutForPaint(const RECT& client) {
  if (!updateNeeded_) {
    if (layered_ && layeredChanged_) {
      if (!offscreen_.IsEmpty()) {
        ::ZeroMemory(offscreen_.bits(), static_cast<size_t>(offscreen_.size().cx) * offscreen_.size().cy * 4);
      }
      root_->SetPos(LayeredClientRect(client), true);
    }
    return PaintLayout::kUnchanged;
  }
  updateNeeded_ = false;
  if (::IsRectEmpty(&client) || ::IsIconic(window_)) return PaintLayout::kUnchanged;
  if (root_->IsUpdateNeeded()) {
    DeleteOffscreen();
    root_->SetPos(LayeredClientRect(client), true);
  } else {
    CPointerArray& found = lists_->foundControls;
    found.Clear();
    root_->FindControl(&CollectUpdateNeeded, &found, kFindVisible | kFindUpdateTest | kFindMeFirst);
    for (int i = 0; i < found.GetSize(); ++i) PlaceAlone(static_cast<CControlUI*>(found[i]));
  }
  if (firstLayout_) {
    firstLayout_ = false;
    ManagerLifeGuard guard(this);
    SendNotification(root_, L"windowinit", 0, 0, false);
    if (!guard.IsAlive()) return PaintLayout::kManagerGone;
    if (layered_ && layeredChanged_) {
      InvalidateAll();
      return PaintLayout::kRepaintPending;
    }
    shadow_->Update(window_);
  }
  return PaintLayout::kLaidOut;
}

void CPaintManagerUI::PlaceAlone(CControlUI* control) {
  CControlUI* parent = control->GetParent();
  auto* container = control->IsFloat() && parent != nullptr
                        ? static_cast<CContainerUI*>(parent->GetInterfaceByName(L"Container"))
                        : nullptr;
  const int index = container != nullptr ? container->GetItemIndex(control) : -1;
  if (index < 0) {
    control->SetPos(control->GetPos(), true);
    return;
  }
  // A floating control's own rectangle is in window coordinates; its parent
  // knows where it floats (offset, alignment, percentages).
  const CUiRect old = control->GetPos();
  container->SetFloatPos(index);
  InvalidateArea(old);
  control->Invalidate();
}

RECT CPaintManagerUI::LayeredClientRect(const RECT& client) const {
  RECT rc = client;
  if (layered_) {
    rc.left += layeredInset_.left;
    rc.top += layeredInset_.top;
    rc.right -= layeredInset_.right;
    rc.bottom -= layeredInset_.bottom;
  }
  return rc;
}

// ---- Composing off screen ----

void CPaintManagerUI::DeleteOffscreen() {
  offscreen_.Reset();
  background_.Reset();
}

void CPaintManagerUI::EnsureOffscreen(const RECT& client) {
  const SIZE clientSize = {client.right - client.left, client.bottom - client.top};
  if (!offscreen_.IsEmpty() &&
      (offscreen_.size().cx != clientSize.cx || offscreen_.size().cy != clientSize.cy)) {
    // The pixel loops walk the DIB: it must match the client area.
    DeleteOffscreen();
  }
  if (offscreen_.IsEmpty() && clientSize.cx > 0 && clientSize.cy > 0 &&
      !offscreen_.Create(GetDrawDC(), clientSize.cx, clientSize.cy)) {
    ppx::base::DebugPrintW(L"Dovra: off-screen bitmap of %dx%d failed, GLE=%lu.\n", clientSize.cx,
                           clientSize.cy, ::GetLastError());
  }
}

void CPaintManagerUI::ComposeTree(HDC dc, const RECT& paint, bool withNativeWindows) {
  ScopedSaveDC saved(dc);
  root_->Paint(dc, paint, nullptr);
  if (withNativeWindows) PaintLayeredNativeWindows(paint);
  for (int i = 0; i < lists_->afterPaint.GetSize(); ++i) {
    static_cast<CControlUI*>(lists_->afterPaint[i])->PostPaint(dc, paint);
  }
}

void CPaintManagerUI::PaintLayeredNativeWindows(const RECT& paint) {
  for (int i = 0; i < lists_->nativeWindows.GetSize(); ++i) {
    HWND child = static_cast<HWND>(lists_->nativeWindows[i]);
    if (!::IsWindow(child)) {
      lists_->nativeWindows.RemoveAt(i);
      lists_->nativeControls.RemoveAt(i);
      --i;
      continue;
    }
    if (!::IsWindowVisible(child)) continue;
    RECT rc = GetChildWindowRect(child);
    RECT overlap = {0, 0, 0, 0};
    if (!::IntersectRect(&overlap, &rc, &paint)) continue;
    const int width = rc.right - rc.left;
    const int height = rc.bottom - rc.top;
    if (width <= 0 || height <= 0) continue;
    CMemorySurface printed;
    if (!printed.Create(offscreen_.dc(), width, height)) continue;
    ::ZeroMemory(printed.bits(), static_cast<size_t>(width) * height * 4);
    ::SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(printed.dc()),
                   PRF_CLIENT | PRF_CHILDREN | PRF_OWNED | PRF_CHECKVISIBLE);
    DWORD* pixels = reinterpret_cast<DWORD*>(printed.bits());
    for (size_t p = 0, n = static_cast<size_t>(width) * height; p < n; ++p) {
      if (pixels[p] != 0) pixels[p] |= 0xFF000000;
    }
    ::BitBlt(offscreen_.dc(), rc.left, rc.top, width, height, printed.dc(), 0, 0, SRCCOPY);
  }
}

void CPaintManagerUI::ApplyLayeredAlpha(const RECT& paint, const RECT& client) {
  const RECT r = ClampToSize(paint, offscreen_.size());
  if (layeredImage_.imageString.IsEmpty()) {
    // GDI drawing leaves alpha 0 behind: what it drew becomes opaque.
    for (int y = r.top; y < r.bottom; ++y) {
      DWORD* pixel = PixelAt(offscreen_.bits(), offscreen_.size(), r.left, y);
      for (int x = r.left; x < r.right; ++x, ++pixel) {
        if ((*pixel & 0xFF000000) == 0 && (*pixel & 0x00FFFFFF) != 0) *pixel |= 0xFF000000;
      }
    }
    return;
  }
  bool fresh = false;
  const SIZE size = offscreen_.size();
  if (!background_.IsEmpty() && (background_.size().cx != size.cx || background_.size().cy != size.cy)) {
    background_.Reset();
  }
  if (background_.IsEmpty()) {
    if (!background_.Create(GetDrawDC(), size.cx, size.cy)) return;
    fresh = true;
  }
  if (fresh || layeredChanged_) {
    ::ZeroMemory(background_.bits(), static_cast<size_t>(size.cx) * size.cy * 4);
    RECT inset = LayeredClientRect(client);
    ClipRegion clip;
    CDrawEngine::ClipRect(background_.dc(), inset, clip);
    CDrawEngine::DrawImageSpec(background_.dc(), this, inset, inset, &layeredImage_);
  }
  for (int y = r.top; y < r.bottom; ++y) {
    DWORD* pixel = PixelAt(offscreen_.bits(), size, r.left, y);
    const DWORD* mask = PixelAt(background_.bits(), size, r.left, y);
    for (int x = r.left; x < r.right; ++x, ++pixel, ++mask) {
      const DWORD alpha = *mask >> 24;
      const DWORD blue = (*pixel & 0xFF) * alpha / 255;
      const DWORD green = ((*pixel >> 8) & 0xFF) * alpha / 255;
      const DWORD red = ((*pixel >> 16) & 0xFF) * alpha / 255;
      *pixel = (alpha << 24) | (red << 16) | (green << 8) | blue;
    }
  }
}

// ---- Presenting ----

void CPaintManagerUI::PresentWindowFrame(const RECT& paint, const RECT& client) {
  EnsureOffscreen(client);
  ScopedPaint window(window_);
  if (offscreen_.IsEmpty()) {
    // No off-screen bitmap (a huge window, GDI exhausted): paint straight
    // into the window rather than leave it blank.
    if (window.dc() != nullptr) ComposeTree(window.dc(), paint, false);
    return;
  }
  ComposeTree(offscreen_.dc(), paint, false);
  ::BitBlt(window.dc(), paint.left, paint.top, paint.right - paint.left, paint.bottom - paint.top,
           offscreen_.dc(), paint.left, paint.top, SRCCOPY);
  if (showDirty_) {
    ppx::base::ScopedSelectObject pen(window.dc(), Shared().dirtyPen.Get());
    ppx::base::ScopedSelectObject brush(window.dc(), ::GetStockObject(NULL_BRUSH));
    ::Rectangle(window.dc(), paint.left, paint.top, paint.right, paint.bottom);
  }
}

void CPaintManagerUI::PresentLayeredFrame(RECT paint, const RECT& client) {
  LONG_PTR exStyle = ::GetWindowLongPtrW(window_, GWL_EXSTYLE);
  if ((exStyle & WS_EX_LAYERED) == 0) ::SetWindowLongPtrW(window_, GWL_EXSTYLE, exStyle | WS_EX_LAYERED);
  // What changed since the last presented frame is drawn again as well.
  ::UnionRect(&paint, &paint, &layeredUpdate_);
  if (paint.right > client.right) paint.right = client.right;
  if (paint.bottom > client.bottom) paint.bottom = client.bottom;
  ::SetRectEmpty(&layeredUpdate_);

  EnsureOffscreen(client);
  // BeginPaint validates the window even though nothing is drawn into its
  // DC. Without an off-screen image there is nothing to present from, and
  // the window stays as it is.
  ScopedPaint window(window_);
  if (offscreen_.IsEmpty()) return;
  // The tree draws onto transparent pixels.
  const RECT r = ClampToSize(paint, offscreen_.size());
  for (int y = r.top; y < r.bottom; ++y) {
    ::ZeroMemory(PixelAt(offscreen_.bits(), offscreen_.size(), r.left, y),
                 static_cast<size_t>(r.right - r.left) * 4);
  }
  ComposeTree(offscreen_.dc(), paint, true);
  ApplyLayeredAlpha(paint, client);

  RECT windowRect = {0, 0, 0, 0};
  ::GetWindowRect(window_, &windowRect);
  POINT destination = {windowRect.left, windowRect.top};
  SIZE size = offscreen_.size();
  POINT source = {0, 0};
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, opacity_, AC_SRC_ALPHA};
  UpdateLayeredWindowFn update = UpdateLayeredWindowProc();
  if (update != nullptr) {
    update(window_, nullptr, &destination, &size, offscreen_.dc(), &source, 0, &blend, ULW_ALPHA);
  }
}

// ---- WM_PRINTCLIENT ----

void CPaintManagerUI::HandlePrintClient(HDC dc, LPARAM flags) {
  if (root_ == nullptr || dc == nullptr) return;
  RECT client = {0, 0, 0, 0};
  ::GetClientRect(window_, &client);
  {
    ScopedSaveDC saved(dc);
    root_->Paint(dc, client, nullptr);
  }
  if ((flags & PRF_CHILDREN) == 0) return;
  for (HWND child = ::GetWindow(window_, GW_CHILD); child != nullptr;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    RECT rc = GetChildWindowRect(child);
    POINT origin = {0, 0};
    ::SetWindowOrgEx(dc, -rc.left, -rc.top, &origin);
    ::SendMessageW(child, WM_PRINT, reinterpret_cast<WPARAM>(dc), flags | PRF_NONCLIENT);
    ::SetWindowOrgEx(dc, origin.x, origin.y, nullptr);
  }
}

}  // namespace Dovra
