// A button that cross-fades between its normal and hot images when the
// mouse enters or leaves ("FadeButton"): 30 steps of 10 ms each way. While
// no fade runs it shows its resting image, the one the last fade ended on.
// The disabled, pushed and focused images take precedence as for a button.
// UI thread only.
#pragma once

#include "ui/controls/ButtonUI.h"
#include "ui/controls/UIAnimation.h"

namespace Dovra {

class CFadeButtonUI : public CButtonUI, public CUIAnimation {
 public:
  // Animation (and control timer) ids of the two fades.
  static constexpr int kFadeInId = 8;
  static constexpr int kFadeOutId = 9;

  CFadeButtonUI();
  // Stops both fades first.
  ~CFadeButtonUI() override;

  StringW GetClassName() const override;  // "FadeButton"
  void* GetInterfaceByName(const StringW& name) override;
  // Mouse enter starts the fade in and mouse leave the fade out (each only
  // when it does not run already, ending the other one) and go no further;
  // timer events drive the fades; everything else is the button's.
  void HandleEvent(ControlEvent& event) override;
  void PaintStatusImage(HDC dc) override;
  // Also makes the image the resting one; no repaint.
  void SetNormalImage(const StringW& image) override;

  void OnAnimationStep(int totalFrames, int currentFrame, int animationId) override;

 protected:
  StringW fromImage_;  // Working copies during a fade.
  StringW toImage_;
  StringW restingImage_;
  BYTE fadeAlpha_ = 0;  // How far the fade has come, 0-255.
  bool entered_ = false;
  bool left_ = false;
};

}  // namespace Dovra
