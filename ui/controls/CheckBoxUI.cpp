/*
 * Toggles the selection on the press itself when auto-check is on, then sends "checkclick". Other
 * events go to CButtonUI directly rather than through COptionUI. Selected filters out unchanged
 * states before ApplySelection does the work.
 */
#include "ui/controls/CheckBoxUI.h"

#include "ui/core/AttributeValue.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

CCheckBoxUI::CCheckBoxUI() = default;
CCheckBoxUI::~CCheckBoxUI() = default;

StringW CCheckBoxUI::GetClassName() const { return L"CheckBoxUI"; }

void* CCheckBoxUI::GetInterfaceByName(const StringW& name) {
  if (name.CompareNoCase(StringW(L"CheckBox")) == 0) return this;
  return COptionUI::GetInterfaceByName(name);
}

void CCheckBoxUI::HandleEvent(ControlEvent& event) {
  if (HandOnMouseEvent(event, parent_, [&] { CButtonUI::HandleEvent(event); })) return;
  if (autoCheck_ && (event.type == kEventButtonDown || event.type == kEventDblClick) &&
      PtInRect(&itemRect_, event.mouse) && IsEnabled()) {
    // Either notification's handler may delete the box or close the window.
    ControlLifeGuard guard(this);
    Selected(!selected_, true);
    if (!guard.IsAlive()) return;
    if (manager_) manager_->SendNotification(this, L"checkclick", 0, 0);
    if (!guard.IsAlive()) return;
    Invalidate();
    // Returning here keeps the press from the button's handler, which would otherwise begin a
    // click of its own.
    return;
  }
  CButtonUI::HandleEvent(event);
}

void CCheckBoxUI::SetAttribute(const StringW& name, const StringW& value) {
  if (name.CompareNoCase(StringW(L"EnableAutoCheck")) == 0) autoCheck_ = ParseBoolValue(value);
  COptionUI::SetAttribute(name, value);
}

void CCheckBoxUI::Selected(bool selected, bool notify) {
  // Setting the same state twice therefore notifies once; a real change passes 1 or 0 on.
  if (selected_ == selected) return;
  ApplySelection(selected, notify, selected ? 1 : 0);
}

}  // namespace Dovra
