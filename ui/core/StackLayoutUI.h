// The stacking algorithm behind the vertical and horizontal layouts, written
// once over a main axis (the stacking direction) and a cross axis: fixed,
// estimated and stretching children (main size 0) share the main extent, with
// child padding, per-child padding, min/max limits and alignment across. A
// separator band at one main-axis edge lets the user drag the layout's own
// main size within its limits.
//
// The two directions differ on purpose in three places, kept as they are
// because layouts are written against them: only the vertical layout adds its
// own scroll range to the extent it shares out, only its separator band is
// clamped to the item, and the drag thresholds use the separator size with
// opposite signs.
#pragma once

#include "ui/core/ContainerUI.h"

namespace Dovra {

class CStackLayoutUI : public CContainerUI {
 public:
  enum class Axis { kVertical, kHorizontal };

  ~CStackLayoutUI() override;

  // The set-cursor flag when enabled with a separator.
  UINT GetControlFlags() const override;
  void SetPos(const RECT& rc, bool invalidate = true) override;
  void HandleEvent(ControlEvent& event) override;
  // The translucent band of a drag in progress.
  void PostPaint(HDC dc, const RECT& paint) override;

  // Immediate mode: the layout follows the mouse during a drag.
  void SetSepImmMode(bool immediate);
  bool IsSepImmMode() const;

 protected:
  explicit CStackLayoutUI(Axis axis);

  // "sepimm", and the separator size under `sizeName`; false for any other
  // attribute, which the caller hands on.
  bool SetStackAttribute(const StringW& name, const StringW& value, const wchar_t* sizeName);

  // The separator band, from the item rectangle or, while dragging, from
  // the new position.
  CUiRect GetThumbRect(bool useNew) const;
  // Hooks for layouts that stack like this one with their own rules (the
  // list body): the area the children are stacked in (the child area by
  // default), and the extent the scroll bars are sized for, which may be
  // changed before the bars are processed.
  virtual CUiRect StackArea() const;
  virtual void AdjustNeededSize(const RECT& area, int& cxNeeded, int& cyNeeded);

  // 0: none; > 0 a band at the trailing main edge (bottom, right), < 0 at
  // the leading one (top, left).
  int sepSize_ = 0;
  UINT buttonState_ = 0;  // 0x40: dragging the separator.
  POINT lastMouse_ = {0, 0};
  CUiRect newPos_;
  bool immMode_ = false;

 private:
  bool IsVertical() const { return axis_ == Axis::kVertical; }
  void DragTo(POINT mouse);

  const Axis axis_;
};

}  // namespace Dovra
