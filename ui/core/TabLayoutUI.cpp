/*
 * Keeps one page of a container selected and lays only that page out, with floating children
 * placed separately. The index currentSel_ ties it together: adding and removing shift it so it
 * follows the same page, SelectItem moves it and switches visibility, and SetPos reads it to
 * decide which child gets the client area. Since it is a position and not a pointer, code that
 * changes the child order has to adjust it too.
 */
#include "ui/core/TabLayoutUI.h"

#include <algorithm>

#include "ui/core/AttributeValue.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

CTabLayoutUI::CTabLayoutUI() = default;

CTabLayoutUI::~CTabLayoutUI() = default;

StringW CTabLayoutUI::GetClassName() const { return L"TabLayout"; }

void* CTabLayoutUI::GetInterfaceByName(const StringW& name) {
  if (name.CompareNoCase(L"TabLayout") == 0) return static_cast<CTabLayoutUI*>(this);
  return CContainerUI::GetInterfaceByName(name);
}

// The qualified call bypasses virtual dispatch, so an AddAt override in a derived class is not
// reached from here.
bool CTabLayoutUI::Add(CControlUI* control) { return CTabLayoutUI::AddAt(control, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  if (currentSel_ == -1 && control->IsVisible()) {
    currentSel_ = GetItemIndex(control);
  } else {
    control->SetVisible(false);
    // With page 2 selected, an insert at 1 pushes that page to 3, and the index follows it.
    if (currentSel_ != -1 && index <= currentSel_) ++currentSel_;
  }
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* control) {
  // Looked up before the removal, because afterwards the control no longer has a position to
  // compare with the selection.
  const int index = GetItemIndex(control);
  if (!CContainerUI::Remove(control)) return false;
  if (index == currentSel_) {
    if (GetCount() > 0) {
      currentSel_ = 0;
      GetItemAt(0)->SetVisible(true);
    } else {
      currentSel_ = -1;
    }
    RequestParentLayout();
  } else if (index < currentSel_) {
    // Later pages moved down by one: with page 3 selected, removing page 1 leaves it at 2.
    --currentSel_;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  currentSel_ = -1;
  CContainerUI::RemoveAll();
  RequestParentLayout();
}

bool CTabLayoutUI::SelectItem(CControlUI* control) {
  const int index = GetItemIndex(control);
  if (index < 0) return false;
  return SelectItem(index);
}

bool CTabLayoutUI::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  if (index == currentSel_) return true;
  const int old = currentSel_;
  // Stored before the loop because the SetPos call inside it places only the child at currentSel_.
  currentSel_ = index;
  // Hiding a page takes the focus from it: a "killfocus" listener may take
  // this layout out or close the window, and the selection ends there.
  ControlLifeGuard alive(this);
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* page = GetItemAt(i);
    if (i == index) {
      page->SetVisible(true);
      page->SetFocus();
      if (!alive.IsAlive()) return false;
      // Lays the layout out again in its present rectangle, so the new page has its position
      // before the listeners below run.
      SetPos(itemRect_);
    } else {
      page->SetVisible(false);
      if (!alive.IsAlive()) return false;
    }
  }
  RequestParentLayout();
  if (manager_ != nullptr) {
    manager_->TabToNextControl(true);
    manager_->SendNotification(this, L"tabselect", static_cast<WPARAM>(currentSel_),
                               static_cast<LPARAM>(old));
  }
  return true;
}

void CTabLayoutUI::SetPos(const RECT& pos, bool invalidate) {
  CControlUI::SetPos(pos, invalidate);
  CUiRect rc = InsetRect();
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* child = GetItemAt(i);
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    if (i != currentSel_) continue;
    const CUiRect padding = child->GetPadding();
    CUiRect page = rc;
    page.left += padding.left;
    page.top += padding.top;
    page.right -= padding.right;
    page.bottom -= padding.bottom;
    const CUiSize available(std::max<int>(page.GetWidth(), 0), std::max<int>(page.GetHeight(), 0));
    CUiSize size = child->MeasureSize(available);
    // A measured extent of 0 means the page fills the space. In a 300 wide client area with 10
    // padding on both sides, available.cx is 280, and a page measuring 0 gets 280.
    if (size.cx == 0) size.cx = available.cx;
    if (size.cy == 0) size.cy = available.cy;
    // The minimum is applied last, so it wins when it exceeds the maximum. A page cut down by its
    // maximum stays at the top left and is not centred.
    size.cx = std::max<int>(child->GetMinWidth(), std::min<int>(size.cx, child->GetMaxWidth()));
    size.cy = std::max<int>(child->GetMinHeight(), std::min<int>(size.cy, child->GetMaxHeight()));
    child->SetPos(CUiRect(page.left, page.top, page.left + size.cx, page.top + size.cy), true);
  }
}

void CTabLayoutUI::SetAttribute(const StringW& name, const StringW& value) {
  if (name.CompareNoCase(L"selectedid") == 0) {
    SelectItem(ParseIntValue(value.GetData()));
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

}  // namespace Dovra
