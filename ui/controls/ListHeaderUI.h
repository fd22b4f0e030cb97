// The column header of a list and its columns. The header is a horizontal
// layout of CListHeaderItemUI columns (optionally sized in percent of the
// header's width); each column paints its state image, a separator and its
// text, reports "headerclick" and can be resized by dragging its separator.
// After every layout the list copies the columns' rectangles into its
// ListInfo, where the multi-column items read them.
//
// UI thread only.
#pragma once

#include "ui/core/ContainerUI.h"
#include "ui/core/HorizontalLayoutUI.h"
#include "ui/core/StateImages.h"

namespace Dovra {

class CListHeaderUI : public CHorizontalLayoutUI {
 public:
  CListHeaderUI();

  StringW GetClassName() const override;  // "ListHeader"
  void* GetInterfaceByName(const StringW& name) override;
  // In percentage mode the columns' widths come from their percent of the
  // header's width (less the list's vertical bar).
  void SetPos(const RECT& rc, bool invalidate = true) override;
  // The tallest column (at least the default font's height + 6) and the sum
  // of the columns' widths.
  CUiSize MeasureSize(SIZE available) override;
  // "percentageheader"; the rest as the horizontal layout.
  void SetAttribute(const StringW& name, const StringW& value) override;

  bool IsPercentageMode() const { return percentageMode_; }
  void SetPercentageMode(bool on);

 private:
  bool percentageMode_ = false;
};

// Button state bits of a column.
enum : UINT {
  kHeaderItemFocused = 0x01,
  kHeaderItemHot = 0x08,
  kHeaderItemPushed = 0x10,
  kHeaderItemDragging = 0x40,
};

class CListHeaderItemUI : public CContainerUI {
 public:
  CListHeaderItemUI();

  StringW GetClassName() const override;  // "ListHeaderItem"
  void* GetInterfaceByName(const StringW& name) override;
  // Set-cursor while enabled with a separator.
  UINT GetControlFlags() const override;
  void SetEnabled(bool enable = true) override;
  void HandleEvent(ControlEvent& event) override;
  // With a fixed height the control's size, else (fixed width, default font
  // height + 14).
  CUiSize MeasureSize(SIZE available) override;
  void SetAttribute(const StringW& name, const StringW& value) override;
  void PaintStatusImage(HDC dc) override;
  void PaintText(HDC dc) override;

  bool IsDragable() const { return dragable_; }
  // Switching it off ends a drag in progress.
  void SetDragable(bool dragable);
  // Negative: the separator is on the left edge.
  int GetSepWidth() const { return sepWidth_; }
  void SetSepWidth(int width) { sepWidth_ = width; }
  UINT GetButtonState() const { return buttonState_; }
  int GetPercent() const { return percent_; }
  void SetPercent(int percent) { percent_ = percent; }
  // The width a percentage header computed, in pixels; no layout request.
  void SetComputedWidth(int pixels);
  DWORD GetTextColor() const { return textColor_; }
  int GetFont() const { return font_; }
  UINT GetTextStyle() const { return textStyle_; }

 protected:
  // The separator's band as hit-tested (widened towards the inside).
  CUiRect SeparatorBand() const;
  int ScaledSepWidth() const;

  POINT dragAnchor_ = {0, 0};
  bool dragable_ = true;
  UINT buttonState_ = 0;
  int sepWidth_ = 1;
  bool sepWidthFollowsDpi_ = true;
  DWORD textColor_ = 0;  // 0: the manager's default text colour.
  int font_ = -1;
  UINT textStyle_ = DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  bool showHtml_ = false;
  RECT textPadding_ = {2, 0, 2, 0};
  StateImages images_;  // Disabled is never used.
  static constexpr unsigned kHeaderImages =
      StateImages::kNormal | StateImages::kHot | StateImages::kPushed | StateImages::kFocused;
  StringW sepImage_;
  StringW sepImageModifier_;
  int percent_ = 0;
};

}  // namespace Dovra
