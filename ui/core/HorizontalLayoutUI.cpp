/*
 * Fixes the base stack layout to the horizontal axis and gives it the names that belong to that
 * axis; sizing and placing the children is left to the base.
 */
#include "ui/core/HorizontalLayoutUI.h"

#include "ui/core/LayoutLimits.h"

namespace Dovra {

CHorizontalLayoutUI::CHorizontalLayoutUI() : CStackLayoutUI(Axis::kHorizontal) {}

StringW CHorizontalLayoutUI::GetClassName() const { return L"HorizontalLayout"; }

void* CHorizontalLayoutUI::GetInterfaceByName(const StringW& name) {
  if (name.CompareNoCase(L"HorizontalLayout") == 0) return static_cast<CHorizontalLayoutUI*>(this);
  return CStackLayoutUI::GetInterfaceByName(name);
}

void CHorizontalLayoutUI::SetAttribute(const StringW& name, const StringW& value) {
  // Only what the base does not take as a stack attribute goes on.
  if (!SetStackAttribute(name, value, L"sepwidth")) CStackLayoutUI::SetAttribute(name, value);
}

void CHorizontalLayoutUI::SetSepWidth(int width) { sepSize_ = ClampLayoutValue(width, L"sepwidth"); }
int CHorizontalLayoutUI::GetSepWidth() const { return sepSize_; }

}  // namespace Dovra
