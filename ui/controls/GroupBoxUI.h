// A vertical layout framed by a rounded border with its caption cut into
// the top edge ("GroupBox"). The frame is drawn only with a border width;
// the caption always. Its children are inset by 20, 25, 20, 20 by default.
// UI thread only.
#pragma once

#include "ui/core/LayoutLimits.h"
#include "ui/core/VerticalLayoutUI.h"

namespace Dovra {

class CGroupBoxUI : public CVerticalLayoutUI {
 public:
  CGroupBoxUI();
  ~CGroupBoxUI() override;

  StringW GetClassName() const override;  // "GroupBox"
  void* GetInterfaceByName(const StringW& name) override;
  // "textcolor", "disabledtextcolor", "font", "textpadding"; every pair
  // also goes to the vertical layout.
  void SetAttribute(const StringW& name, const StringW& value) override;
  void PaintText(HDC dc) override;
  void PaintBorder(HDC dc) override;

  // ARGB; 0 takes the manager's default at the first paint. Repaint.
  void SetTextColor(DWORD color);
  DWORD GetTextColor() const { return textColor_; }
  void SetDisabledTextColor(DWORD color);
  DWORD GetDisabledTextColor() const { return disabledTextColor_; }
  // A font id of the manager (-1: its default). Repaints.
  void SetFont(int font);
  int GetFont() const { return font_; }
  // Around the caption, design units (left, top, right, bottom).
  void SetTextPadding(const RECT& padding) { textPadding_ = ClampLayoutRect(padding, L"textpadding"); }
  RECT GetTextPadding() const { return textPadding_; }

 protected:
  // The caption's rectangle for a frame rectangle.
  CUiRect CaptionRect(const RECT& rc) const;

  DWORD textColor_ = 0;
  DWORD disabledTextColor_ = 0;
  int font_ = -1;
  UINT textStyle_ = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  RECT textPadding_ = {0, 0, 0, 0};
};

}  // namespace Dovra
