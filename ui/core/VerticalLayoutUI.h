// Stacks its children from top to bottom: fixed heights, estimated heights
// and stretching children (height 0) that share what is left, with child
// padding, per-child padding, min/max limits and horizontal alignment. With
// "sepheight" a band at the bottom (positive) or top (negative) edge lets the
// user drag the layout's own height within its limits.
#pragma once

#include "ui/core/StackLayoutUI.h"

namespace Dovra {

class CVerticalLayoutUI : public CStackLayoutUI {
 public:
  CVerticalLayoutUI();

  StringW GetClassName() const override;
  void* GetInterfaceByName(const StringW& name) override;
  void SetAttribute(const StringW& name, const StringW& value) override;

  // 0: none; > 0 a band at the bottom edge, < 0 at the top edge.
  void SetSepHeight(int height);
  int GetSepHeight() const;
};

}  // namespace Dovra
