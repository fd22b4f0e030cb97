/*
 * Cross-fades a button between its normal and hot images. HandleEvent starts one of two timed
 * fades on mouse enter or leave, and timer events lead to OnAnimationStep, which turns the frame
 * number into fadeAlpha_ and asks for a repaint. PaintStatusImage mixes the two images by that
 * value. The flags entered_ and left_ mark the first paint of a fade, which shows the starting
 * image in full and already sets the resting image for afterwards.
 */
#include "ui/controls/FadeButtonUI.h"

#include <utility>

namespace Dovra {
namespace {

constexpr int kFadeElapseMs = 10;
constexpr int kFadeFrames = 30;

StringW FadeModifier(int alpha) {
  StringW modifier;
  modifier.Format(L"fade='%d'", alpha);
  return modifier;
}

}  // namespace

CFadeButtonUI::CFadeButtonUI() : CUIAnimation(this) {}

CFadeButtonUI::~CFadeButtonUI() { StopAnimation(0); }

StringW CFadeButtonUI::GetClassName() const { return L"FadeButton"; }

void* CFadeButtonUI::GetInterfaceByName(const StringW& name) {
  if (name.CompareNoCase(L"FadeButton") == 0) return static_cast<CFadeButtonUI*>(this);
  return CButtonUI::GetInterfaceByName(name);
}

void CFadeButtonUI::HandleEvent(ControlEvent& event) {
  // The button's own handler sees an enter only when the fade in is already running; otherwise the
  // event ends here.
  if (event.type == kEventMouseEnter && !IsAnimationRunning(kFadeInId)) {
    fadeAlpha_ = 0;
    entered_ = true;
    StopAnimation(kFadeOutId);
    StartAnimation(kFadeElapseMs, kFadeFrames, kFadeInId);
    Invalidate();
    return;
  }
  if (event.type == kEventMouseLeave && !IsAnimationRunning(kFadeOutId)) {
    fadeAlpha_ = 0;
    left_ = true;
    StopAnimation(kFadeInId);
    StartAnimation(kFadeElapseMs, kFadeFrames, kFadeOutId);
    Invalidate();
    return;
  }
  if (event.type == kEventTimer) OnAnimationElapse(static_cast<int>(event.wParam));
  CButtonUI::HandleEvent(event);
}

void CFadeButtonUI::OnAnimationStep(int totalFrames, int currentFrame, int) {
  // In floating point: an integer quotient stays 0 until the last frame.
  const int alpha = static_cast<int>(static_cast<double>(currentFrame) / totalFrames * 255.0);
  fadeAlpha_ = static_cast<BYTE>(alpha == 0 ? 10 : alpha);
  Invalidate();
}

void CFadeButtonUI::SetNormalImage(const StringW& image) {
  images_.normal = image;
  // Without this the old image would stay on show until the next fade.
  restingImage_ = image;
}

void CFadeButtonUI::PaintStatusImage(HDC dc) {
  RefreshStateBits(true);
  // The first state image that is set for its state and draws wins.
  const std::pair<UINT, const StringW*> stateImages[] = {{kButtonDisabled, &images_.disabled},
                                                         {kButtonPushed, &images_.pushed},
                                                         {kButtonFocused, &images_.focused}};
  for (const auto& state : stateImages) {
    if ((buttonState_ & state.first) && !state.second->IsEmpty() && DrawImage(dc, *state.second)) return;
  }
  if (images_.normal.IsEmpty()) return;

  if (IsAnimationRunning(kFadeInId) || IsAnimationRunning(kFadeOutId)) {
    if (entered_) {
      entered_ = false;
      restingImage_ = images_.hot;
      DrawImage(dc, images_.normal);
    } else if (!left_) {
      const bool fadingOut = IsAnimationRunning(kFadeOutId);
      fromImage_ = fadingOut ? images_.hot : images_.normal;
      toImage_ = fadingOut ? images_.normal : images_.hot;
      // The two strengths add up to 255: at fadeAlpha_ 127 the outgoing image is drawn with 128
      // and the incoming one with 127.
      DrawImage(dc, fromImage_, FadeModifier(255 - fadeAlpha_));
      DrawImage(dc, toImage_, FadeModifier(fadeAlpha_));
    } else {
      left_ = false;
      restingImage_ = images_.normal;
      DrawImage(dc, images_.hot);
    }
    return;
  }
  if (entered_) {
    entered_ = false;
    restingImage_ = images_.hot;
    DrawImage(dc, images_.normal);
  } else if (left_) {
    left_ = false;
    restingImage_ = images_.normal;
    DrawImage(dc, images_.hot);
  } else {
    // Also the case after an enter without a hot image, which leaves the resting image empty.
    if (restingImage_.IsEmpty()) restingImage_ = images_.normal;
    DrawImage(dc, restingImage_);
  }
}

}  // namespace Dovra
