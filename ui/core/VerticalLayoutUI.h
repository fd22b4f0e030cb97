// Stacks its children from top to bottom: fixed heights, estimated heights
// and stretching children (height 0) that share what is left, with child
// padding, per-child padding, min/max limits and horizontal alignment. With
// "sepheight" a band at the bottom (positive) or top (negative) edge lets the
// user drag the layout's own height within its limits.
#pragma once

#include "ui/core/ContainerUI.h"

namespace Dovra {

class CVerticalLayoutUI : public CContainerUI {
 public:
  CVerticalLayoutUI();
  ~CVerticalLayoutUI() override;

  StringW GetClassName() const override;
  void* GetInterfaceByName(const StringW& name) override;
  // The set-cursor flag when enabled with a separator.
  UINT GetControlFlags() const override;
  void SetPos(const RECT& rc, bool invalidate = true) override;
  void HandleEvent(ControlEvent& event) override;
  void SetAttribute(const StringW& name, const StringW& value) override;
  // The translucent band of a drag in progress.
  void PostPaint(HDC dc, const RECT& paint) override;

  // 0: none; > 0 a band at the bottom edge, < 0 at the top edge.
  void SetSepHeight(int height);
  int GetSepHeight() const;
  // Immediate mode: the layout follows the mouse during a drag.
  void SetSepImmMode(bool immediate);
  bool IsSepImmMode() const;

 protected:
  // The separator band, from the item rectangle or, while dragging, from
  // the new position.
  CUiRect GetThumbRect(bool useNew) const;
  // Hooks for layouts that stack like this one with their own rules (the
  // list body): the area the children are stacked in (the child area by
  // default), and the extent the scroll bars are sized for, which may be
  // changed before the bars are processed.
  virtual CUiRect StackArea() const;
  virtual void AdjustNeededSize(const RECT& area, int& cxNeeded, int& cyNeeded);

  int sepHeight_ = 0;
  UINT buttonState_ = 0;  // 0x40: dragging the separator.
  POINT lastMouse_ = {0, 0};
  CUiRect newPos_;
  bool immMode_ = false;
};

}  // namespace Dovra
