/*
 * Draws the background image turned by a growing angle. PaintBkImage loads the image when there is
 * none and starts the timer; each tick in HandleEvent advances angle_ and asks for a repaint,
 * which leads back to PaintBkImage. A new image name only drops the loaded image, so loading waits
 * for that paint.
 */
#include "ui/controls/RingUI.h"

#include <gdiplus.h>

#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {
namespace {

constexpr UINT kTurnElapseMs = 100;
constexpr float kTurnStep = 36.0f;

}  // namespace

CRingUI::CRingUI() = default;

CRingUI::~CRingUI() {
  if (manager_ != nullptr) manager_->StopTimer(this, kTurnTimerId);
  ReleaseImage();
}

StringW CRingUI::GetClassName() const { return L"Ring"; }

void* CRingUI::GetInterfaceByName(const StringW& name) {
  if (name == StringW(L"Ring")) return static_cast<CRingUI*>(this);
  return CLabelUI::GetInterfaceByName(name);
}

void CRingUI::ReleaseImage() {
  delete image_;
  image_ = nullptr;
}

void CRingUI::HandleEvent(ControlEvent& event) {
  if (event.type == kEventTimer && event.wParam == kTurnTimerId) {
    // Wrapped before the step, so the angle runs 36, 72 and so on to 360, then 36 again; 360 draws
    // the same as 0.
    if (angle_ > 359.0f) angle_ = 0.0f;
    angle_ += kTurnStep;
    Invalidate();
    return;
  }
  CLabelUI::HandleEvent(event);
}

void CRingUI::SetAttribute(const StringW& name, const StringW& value) {
  if (name == StringW(L"bkimage")) {
    if (value != bkImage_) {
      SetBkImage(value);
      ReleaseImage();
      Invalidate();
    }
    return;
  }
  CLabelUI::SetAttribute(name, value);
}

void CRingUI::PaintBkImage(HDC dc) {
  if (image_ == nullptr) {
    if (bkImage_.IsEmpty()) return;
    image_ = CDrawEngine::LoadGdiplusImage(bkImage_);
    // After a failed load the timer is not started and the next paint tries again.
    if (image_ == nullptr) return;
    if (manager_ != nullptr) manager_->StartTimer(this, kTurnTimerId, kTurnElapseMs);
  }
  Gdiplus::Graphics graphics(dc);
  const float centreX = static_cast<float>(itemRect_.left + itemRect_.right) / 2.0f;
  const float centreY = static_cast<float>(itemRect_.top + itemRect_.bottom) / 2.0f;
  // GDI+ puts each new transform in front of the earlier ones, so a point is first moved by minus
  // the centre, then turned, then moved back.
  graphics.TranslateTransform(centreX, centreY);
  graphics.RotateTransform(angle_);
  graphics.TranslateTransform(-centreX, -centreY);
  graphics.DrawImage(
      image_, Gdiplus::Rect(itemRect_.left, itemRect_.top, itemRect_.GetWidth(), itemRect_.GetHeight()));
}

}  // namespace Dovra
