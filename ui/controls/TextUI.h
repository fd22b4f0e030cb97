// A label whose markup text can hold clickable links: a click on link i
// sends the notification "link" with wParam i; the cursor turns into a hand
// over a link. Layout element "Text". The link rectangles are those of the
// last paint. UI thread only.
#pragma once

#include "ui/controls/LabelUI.h"

namespace Dovra {

class CTextUI : public CLabelUI {
 public:
  static constexpr int kMaxLinks = 8;

  CTextUI();
  ~CTextUI() override;

  StringW GetClassName() const override;  // "Text"
  void* GetInterfaceByName(const StringW& name) override;
  // Wants the set-cursor event while enabled and showing links.
  UINT GetControlFlags() const override;
  void HandleEvent(ControlEvent& event) override;
  CUiSize MeasureSize(SIZE available) override;
  void PaintText(HDC dc) override;

  // Links found by the last paint (at most kMaxLinks).
  int GetLinkCount() const { return linkCount_; }

 private:
  // Index of the link under the point, or -1.
  int LinkAt(POINT point) const;

  int linkCount_ = 0;
  RECT links_[kMaxLinks] = {};
  StringW linkTargets_[kMaxLinks];
  int hoveredLink_ = -1;
};

}  // namespace Dovra
