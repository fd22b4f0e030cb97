// Lines its children up from left to right: fixed widths, estimated widths
// and stretching children (width 0) that share what is left, with child
// padding, per-child padding, min/max limits and vertical alignment. With
// "sepwidth" a band at the right (positive) or left (negative) edge lets the
// user drag the layout's own width within its limits.
#pragma once

#include "ui/core/ContainerUI.h"

namespace Dovra {

class CHorizontalLayoutUI : public CContainerUI {
 public:
  CHorizontalLayoutUI();
  ~CHorizontalLayoutUI() override;

  StringW GetClassName() const override;
  void* GetInterfaceByName(const StringW& name) override;
  // The set-cursor flag when enabled with a separator.
  UINT GetControlFlags() const override;
  void SetPos(const RECT& rc, bool invalidate = true) override;
  void HandleEvent(ControlEvent& event) override;
  void SetAttribute(const StringW& name, const StringW& value) override;
  // The translucent band of a drag in progress.
  void PostPaint(HDC dc, const RECT& paint) override;

  // 0: none; > 0 a band at the right edge, < 0 at the left edge.
  void SetSepWidth(int width);
  int GetSepWidth() const;
  // Immediate mode: the layout follows the mouse during a drag.
  void SetSepImmMode(bool immediate);
  bool IsSepImmMode() const;

 protected:
  // The separator band, from the item rectangle or, while dragging, from
  // the new position.
  CUiRect GetThumbRect(bool useNew) const;

  int sepWidth_ = 0;
  UINT buttonState_ = 0;  // 0x40: dragging the separator.
  POINT lastMouse_ = {0, 0};
  CUiRect newPos_;
  bool immMode_ = false;
};

}  // namespace Dovra
