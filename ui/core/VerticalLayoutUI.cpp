/*
 * Sets up the shared stack layout for the vertical axis; the separator size kept in the base's
 * sepSize_ goes by the name sepheight here.
 */
#include "ui/core/VerticalLayoutUI.h"

#include "ui/core/LayoutLimits.h"

namespace Dovra {

CVerticalLayoutUI::CVerticalLayoutUI() : CStackLayoutUI(Axis::kVertical) {}

StringW CVerticalLayoutUI::GetClassName() const { return L"VerticalLayout"; }

void* CVerticalLayoutUI::GetInterfaceByName(const StringW& name) {
  if (name.CompareNoCase(L"VerticalLayout") == 0) return static_cast<CVerticalLayoutUI*>(this);
  return CStackLayoutUI::GetInterfaceByName(name);
}

void CVerticalLayoutUI::SetAttribute(const StringW& name, const StringW& value) {
  if (!SetStackAttribute(name, value, L"sepheight")) CStackLayoutUI::SetAttribute(name, value);
}

// The value passes through ClampLayoutValue first, so the getter can return another number than
// the one given.
void CVerticalLayoutUI::SetSepHeight(int height) { sepSize_ = ClampLayoutValue(height, L"sepheight"); }
int CVerticalLayoutUI::GetSepHeight() const { return sepSize_; }

}  // namespace Dovra
