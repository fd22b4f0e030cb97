// A label that shows a value between a minimum and a maximum as the filled
// part of its rectangle ("Progress"): from the left (horizontal) or from the
// bottom (vertical), filled with the fore colour and/or the fore image,
// which is stretched into the filled part or cut to it. Optionally its text
// shows the percentage. UI thread only.
#pragma once

#include "ui/controls/LabelUI.h"

namespace Dovra {

class CProgressUI : public CLabelUI {
 public:
  CProgressUI();
  ~CProgressUI() override;

  StringW GetClassName() const override;  // "Progress"
  void* GetInterfaceByName(const StringW& name) override;
  // "hor", "min", "max", "value", "isstretchfore"; the rest goes to the label.
  void SetAttribute(const StringW& name, const StringW& value) override;
  void PaintForeColor(HDC dc) override;
  void PaintForeImage(HDC dc) override;

  bool IsHorizontal() const { return horizontal_; }
  void SetHorizontal(bool horizontal = true);  // Repaints on a change.
  bool IsStretchForeImage() const { return stretchForeImage_; }
  void SetStretchForeImage(bool stretch = true);  // Repaints on a change.
  // The range is not checked against the value here; painting makes it
  // whole (a maximum not above the minimum becomes minimum + 1, the value is
  // clamped into the range) and keeps the result.
  int GetMinValue() const { return min_; }
  void SetMinValue(int value);
  int GetMaxValue() const { return max_; }
  void SetMaxValue(int value);
  int GetValue() const { return value_; }
  // Ignored when unchanged or outside [minimum, maximum].
  void SetValue(int value);
  // Whether the text shows the percentage ("%.0f%%"); off by default.
  bool IsShowText() const { return showText_; }
  void SetShowText(bool show) { showText_ = show; }

  // With show text on, the percentage becomes the control's text.
  virtual void UpdateText();

 protected:
  // Makes the range whole before painting.
  void NormaliseRange();

  bool showText_ = false;
  bool horizontal_ = true;
  bool stretchForeImage_ = true;
  int max_ = 100;
  int min_ = 0;
  int value_ = 0;
  StringW foreModifier_;
};

}  // namespace Dovra
