// A label whose text rolls across its rectangle ("RollText"): every paint
// moves it a step (5 pixels) in its direction, and once it has travelled
// the area's extent plus its own it starts again from the far edge. The
// first paint after a text change only measures the text.
//
// BeginRoll starts a control timer (20) that repaints, and so moves the
// text, at a fixed interval, and optionally a second one (21) that sends
// "textrollend" once after a given time; the text keeps rolling until
// EndRoll. UI thread only.
#pragma once

#include "ui/controls/LabelUI.h"

namespace Dovra {

class CRollTextUI : public CLabelUI {
 public:
  // Directions the text moves in.
  enum Direction { kLeft = 0, kRight = 1, kUp = 2, kDown = 3 };
  // Control timer ids.
  static constexpr UINT kRollTimerId = 20;
  static constexpr UINT kRollEndTimerId = 21;

  CRollTextUI();
  // Stops both timers.
  ~CRollTextUI() override;

  StringW GetClassName() const override;  // "RollText"
  void* GetInterfaceByName(const StringW& name) override;
  // The label's, then the text is measured again at the next paint.
  void SetText(const StringW& text) override;
  // Timer 21 stops itself and sends "textrollend"; timer 20 repaints.
  void HandleEvent(ControlEvent& event) override;
  void PaintText(HDC dc) override;

  // SetPos (with a repaint) and a new measurement of the text.
  void SetPosAndReset(const RECT& rc);

  // Rolls in direction (kLeft if out of range) one step every stepMs
  // (at least 1), from the far edge; with endMs above 0, "textrollend" is
  // sent once after endMs. False without a manager.
  bool BeginRoll(int direction, UINT stepMs, UINT endMs = 0);
  void EndRoll();
  int GetDirection() const { return direction_; }

 protected:
  int step_ = 5;
  int offset_ = 0;
  int direction_ = kLeft;
  int textExtent_ = 0;  // 0: not measured yet.
};

}  // namespace Dovra
