// Lines its children up from left to right: fixed widths, estimated widths
// and stretching children (width 0) that share what is left, with child
// padding, per-child padding, min/max limits and vertical alignment. With
// "sepwidth" a band at the right (positive) or left (negative) edge lets the
// user drag the layout's own width within its limits.
#pragma once

#include "ui/core/StackLayoutUI.h"

namespace Dovra {

class CHorizontalLayoutUI : public CStackLayoutUI {
 public:
  CHorizontalLayoutUI();

  StringW GetClassName() const override;
  void* GetInterfaceByName(const StringW& name) override;
  void SetAttribute(const StringW& name, const StringW& value) override;

  // 0: none; > 0 a band at the right edge, < 0 at the left edge.
  void SetSepWidth(int width);
  int GetSepWidth() const;
};

}  // namespace Dovra
