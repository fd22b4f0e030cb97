// A label whose background image turns ("Ring"): once the image is first
// painted, a control timer (100 ms) adds 36 degrees per tick, so the image
// makes a full turn every second, drawn rotated about the control's centre
// through GDI+. UI thread only.
#pragma once

#include "ui/controls/LabelUI.h"

namespace Gdiplus {
class Image;
}

namespace Dovra {

class CRingUI : public CLabelUI {
 public:
  static constexpr UINT kTurnTimerId = 100;

  CRingUI();
  // Stops the timer and releases the image.
  ~CRingUI() override;

  StringW GetClassName() const override;  // "Ring"
  // "Ring" (case-sensitive), else the label's answer.
  void* GetInterfaceByName(const StringW& name) override;
  // Timer 100 turns the image; everything else is the label's.
  void HandleEvent(ControlEvent& event) override;
  // "bkimage" (with case): a new image is loaded at the next paint. The
  // rest goes to the label.
  void SetAttribute(const StringW& name, const StringW& value) override;
  // Loads the image on first use and starts turning.
  void PaintBkImage(HDC dc) override;

  // Degrees.
  float GetAngle() const { return angle_; }

 protected:
  void ReleaseImage();

  float angle_ = 0.0f;
  Gdiplus::Image* image_ = nullptr;  // Owned.
};

}  // namespace Dovra
