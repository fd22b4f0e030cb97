// The framework's text control: one text painted in the control's rectangle
// with its own colours, font, DrawText style word and text padding, plainly
// or through the markup drawer ("showhtml"), and able to size itself to its
// text ("autocalcwidth", "autocalcheight"). Layout element "Label".
//
// It is the base of the button family, the edit, progress and slider and
// the other text-showing controls. UI thread only.
#pragma once

#include "ui/core/ControlUI.h"

namespace Dovra {

class CLabelUI : public CControlUI {
 public:
  CLabelUI();
  ~CLabelUI() override;

  StringW GetClassName() const override;  // "Label"
  void* GetInterfaceByName(const StringW& name) override;
  // Wants the set-cursor event while enabled.
  UINT GetControlFlags() const override;
  // Asks the parent for a new layout when the label sizes itself.
  void SetText(const StringW& text) override;
  // Set and kill focus only toggle the focused flag.
  void HandleEvent(ControlEvent& event) override;
  // "align", "valign", "endellipsis", "wordbreak", "noprefix", "font",
  // "textcolor", "disabledtextcolor", "textpadding", "showhtml",
  // "autocalcwidth", "autocalcheight"; the rest goes to the control base.
  void SetAttribute(const StringW& name, const StringW& value) override;
  // The fixed size when both axes are fixed; else the text's size (cached
  // until the available size, the font, the padding or "showhtml" change).
  CUiSize MeasureSize(SIZE available) override;
  void PaintText(HDC dc) override;

  virtual bool GetAutoCalcWidth() const;
  virtual void SetAutoCalcWidth(bool autoCalc);  // Only stores the flag.
  virtual bool GetAutoCalcHeight() const;
  virtual void SetAutoCalcHeight(bool autoCalc);

  // ARGB; 0 takes the manager's default (written into the field at the
  // first paint).
  void SetTextColor(DWORD color);
  DWORD GetTextColor() const { return textColor_; }
  void SetDisabledTextColor(DWORD color);
  DWORD GetDisabledTextColor() const { return disabledTextColor_; }
  // A font id of the manager; -1 is its default font.
  void SetFont(int font);
  int GetFont() const { return font_; }
  // Win32 DrawText flags.
  UINT GetTextStyle() const { return textStyle_; }
  // Design units (left, top, right, bottom).
  void SetTextPadding(const RECT& padding);
  RECT GetTextPadding() const { return textPadding_; }
  void SetShowHtml(bool showHtml);
  bool IsShowHtml() const { return showHtml_; }

 protected:
  // Measures text with the style minus alignment plus DT_CALCRECT in rc.
  void MeasureText(RECT& rc);

  DWORD textColor_ = 0;
  DWORD disabledTextColor_ = 0;
  int font_ = -1;
  UINT textStyle_ = DT_VCENTER | DT_SINGLELINE;
  RECT textPadding_ = {0, 0, 0, 0};
  bool showHtml_ = false;
  bool autoCalcWidth_ = false;
  bool autoCalcHeight_ = false;
  SIZE lastAvailable_ = {0, 0};
  SIZE lastMeasured_ = {0, 0};
  bool measureNeeded_ = false;
};

}  // namespace Dovra
