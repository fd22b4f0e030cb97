// A tab layout whose newly selected page slides in ("AnimationTabLayout").
// Moving to a higher page index the page comes in from the right (or from
// below with "animation_direction" "vertical"), to a lower one from the
// left (or from above): the layout itself is moved in 15 steps of 10 ms
// from almost a full width (or a full height) beside its place back to it.
// The new page stays hidden until the first step. UI thread only.
#pragma once

#include "ui/controls/UIAnimation.h"
#include "ui/core/TabLayoutUI.h"

namespace Dovra {

class CAnimationTabLayoutUI : public CTabLayoutUI, public CUIAnimation {
 public:
  // The slide's animation id, also its control timer id.
  static constexpr int kSlideAnimationId = 1;

  CAnimationTabLayoutUI();
  // Stops the slide first.
  ~CAnimationTabLayoutUI() override;

  StringW GetClassName() const override;  // "AnimationTabLayout"
  void* GetInterfaceByName(const StringW& name) override;
  // Timer events drive the slide; every event then goes to the container.
  void HandleEvent(ControlEvent& event) override;
  // "animation_direction" "vertical" (any case) slides vertically; every
  // pair also goes to the tab layout.
  void SetAttribute(const StringW& name, const StringW& value) override;

  using CTabLayoutUI::SelectItem;
  // As the tab layout's, with the slide: the new page is hidden until the
  // slide's first step, and the focus moves on to the next tab stop.
  bool SelectItem(int index) override;

  bool IsVerticalDirection() const { return vertical_; }

  void OnAnimationStep(int totalFrames, int currentFrame, int animationId) override;
  void OnAnimationStop(int animationId) override;

 protected:
  // False when the slide could not start (no manager to run its timer).
  bool StartSlide();

  bool vertical_ = false;
  int direction_ = 1;  // -1 while moving to a higher page index.
  CUiRect currentRect_;
  CUiRect targetRect_;
  CControlUI* pageShowing_ = nullptr;  // Borrowed: a child, checked before use.
  bool pageShown_ = false;
};

}  // namespace Dovra
