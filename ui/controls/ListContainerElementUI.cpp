/*
 * Makes a horizontal row of child controls behave as one item of a list. SetOwner keeps the list
 * both as a control and as the interface that placing, selecting and painting go through, so it
 * has to come before SetPos. Placing lets the layout arrange the children and then fits them to
 * the header's columns. An event is offered to the shared list-item helpers, then to the item's
 * own cases, and what is left goes to the owner.
 */
#include "ui/controls/ListContainerElementUI.h"

#include "ui/controls/ListElementUI.h"
#include "ui/controls/ListHeaderUI.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ScrollBarUI.h"

namespace Dovra {

namespace {

bool Is(const StringW& name, const wchar_t* literal) { return name.CompareNoCase(literal) == 0; }

}  // namespace

CListContainerElementUI::CListContainerElementUI() = default;
CListContainerElementUI::~CListContainerElementUI() = default;

StringW CListContainerElementUI::GetClassName() const { return L"ListContainerElementUI"; }

void* CListContainerElementUI::GetInterfaceByName(const StringW& name) {
  // The pointer travels as void*, so it is first converted to the very type the caller casts back
  // to; with several base classes the addresses can differ.
  if (Is(name, L"ListItem")) return static_cast<IListItemUI*>(this);
  if (Is(name, L"ListContainerElement")) return static_cast<CListContainerElementUI*>(this);
  return CHorizontalLayoutUI::GetInterfaceByName(name);
}

UINT CListContainerElementUI::GetControlFlags() const { return 4; }

bool CListContainerElementUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (manager_ != nullptr) manager_->SendNotification(this, L"itemactivate");
  return true;
}

void CListContainerElementUI::SetPos(const RECT& pos, bool invalidate) {
  // Without an owner the item keeps its old rectangle.
  if (owner_ == nullptr) return;
  CUiRect rc = pos;
  const int kind = owner_->GetListKind();
  const int width = GetFixedWidth();
  const int room = TileRoom();
  if (kind == kListKindList && width > 0 && room / width >= 1) {
    // Tiled: the body stacks the items, this moves each into its grid cell.
    const int columns = room / width;
    const int height = rc.GetHeight();
    rc.left += width * (index_ % columns);
    rc.right = rc.left + width;
    // The body stacks one item per row, so the item moves up by its index less its grid row. With
    // room 300, width 100 and height 20 there are 3 columns: item 4 lands in column 1, row 1, so
    // left grows by 100 and top drops by (4 - 1) * 20 = 60, from 80 to 20. This relies on items of
    // equal height.
    const int up = (index_ - index_ / columns) * height;
    rc.top -= up;
    rc.bottom -= up;
  }
  CHorizontalLayoutUI::SetPos(rc, invalidate);

  if (kind != kListKindList && kind != kListKindTreeView) return;
  // The header lives behind the owner control's list interface.
  auto* listOwner =
      ownerControl_ != nullptr ? static_cast<IListUI*>(ownerControl_->GetInterfaceByName(L"IList")) : nullptr;
  if (listOwner == nullptr) return;
  CListHeaderUI* header = listOwner->GetHeader();
  if (header == nullptr || !header->IsVisible()) return;
  const ListInfo* info = listOwner->GetListInfo();
  const int count = items_.GetSize();
  for (int i = 0; i < info->columns && i < count; ++i) {
    const RECT& column = info->columnRects[i];
    // A column with both edges 0 leaves its child where the layout put it. For the others just the
    // horizontal edges change.
    if (column.left == 0 && column.right == 0) continue;
    auto* child = static_cast<CControlUI*>(items_.ItemAt(i));
    CUiRect placed = child->GetPos();
    placed.left = column.left;
    placed.right = column.right;
    child->SetPos(placed, false);
  }
}

int CListContainerElementUI::TileRoom() const {
  auto* body =
      parent_ != nullptr ? static_cast<CContainerUI*>(parent_->GetInterfaceByName(L"Container")) : nullptr;
  // A room of 0 makes SetPos skip the grid, as room / width is then 0.
  if (body == nullptr) return 0;
  const CUiRect inset = body->GetInset();
  int room = body->GetWidth() - inset.left - inset.right;
  CScrollBarUI* bar = body->GetVerticalScrollBar();
  if (bar != nullptr && bar->IsVisible()) room -= bar->GetFixedWidth();
  return room;
}

void CListContainerElementUI::SetVisible(bool visible) {
  // Hiding may take the focus, and "killfocus" handlers may delete the item.
  ControlLifeGuard alive(this);
  CHorizontalLayoutUI::SetVisible(visible);
  // The item may be gone by now, so no member may be touched before this test.
  if (!alive.IsAlive()) return;
  if (!IsVisible() && selected_) {
    // Cleared first, so the item already reads as unselected while the owner handles the call.
    selected_ = false;
    if (owner_ != nullptr) owner_->SelectItem(-1, false);
  }
}

void CListContainerElementUI::SetEnabled(bool enable) {
  CHorizontalLayoutUI::SetEnabled(enable);
  if (!IsEnabled()) buttonState_ = 0;
}

void CListContainerElementUI::HandleEvent(ControlEvent& event) {
  // The owner takes the place of the base class here; the layout's own handler runs just for an
  // item without an owner.
  const auto passOn = [this, &event]() {
    if (owner_ != nullptr) {
      owner_->HandleEvent(event);
    } else {
      CHorizontalLayoutUI::HandleEvent(event);
    }
  };
  // With the mouse switched off, mouse events go past the helpers below straight to the owner.
  if (!IsMouseEnabled() && IsMouseEvent(event.type)) {
    passOn();
    return;
  }
  if (ActivateListItemOn(this, event)) return;
  if (HandleListItemPointer(this, this, owner_, buttonState_, event)) return;
  switch (event.type) {
    case kEventTimer:
      if (manager_ != nullptr) manager_->SendNotification(this, L"timer", event.wParam, event.lParam);
      return;
    case kEventContextMenu:
      // An item that does not use a context menu leaves the request to the owner.
      if (IsContextMenuUsed() && manager_ != nullptr) {
        manager_->SendNotification(this, L"menu", event.wParam, event.lParam);
        return;
      }
      break;
    default:
      break;
  }
  passOn();
}

void CListContainerElementUI::SetAttribute(const StringW& name, const StringW& value) {
  if (Is(name, L"selected")) {
    Select(true);
  } else {
    CHorizontalLayoutUI::SetAttribute(name, value);
  }
}

bool CListContainerElementUI::PaintContent(HDC dc, const RECT& paint, CControlUI* stop) {
  // The background goes first, since it would otherwise cover the children painted by the base.
  PaintItemBackground(dc, itemRect_);
  return CHorizontalLayoutUI::PaintContent(dc, paint, stop);
}

void CListContainerElementUI::PaintItemBackground(HDC dc, const RECT& item) {
  if (owner_ == nullptr) return;
  ListItemLook look;
  look.control = this;
  look.info = owner_->GetListInfo();
  look.index = index_;
  look.hot = (buttonState_ & kListItemHot) != 0;
  look.selected = selected_;
  PaintListItemBackground(dc, item, look);
}

int CListContainerElementUI::GetIndex() const { return index_; }
void CListContainerElementUI::SetIndex(int index) { index_ = index; }
IListOwnerUI* CListContainerElementUI::GetOwner() { return owner_; }

void CListContainerElementUI::SetOwner(CControlUI* owner) {
  ownerControl_ = owner;
  // An owner that does not answer to "IListOwner" leaves this null, and SetPos then does nothing.
  owner_ = owner != nullptr ? static_cast<IListOwnerUI*>(owner->GetInterfaceByName(L"IListOwner")) : nullptr;
}

bool CListContainerElementUI::IsSelected() const { return selected_; }

bool CListContainerElementUI::Select(bool select) {
  return SelectListItem(this, owner_, index_, selected_, select);
}

bool CListContainerElementUI::SelectMulti(bool select) {
  return SelectListItemMulti(this, owner_, index_, selected_, select);
}

// Expanding is not supported here: the state reads false and a request changes nothing.
bool CListContainerElementUI::IsExpanded() const { return false; }
bool CListContainerElementUI::Expand(bool /*expand*/) { return false; }
// Draws nothing, because what the item shows comes from its child controls, painted through
// PaintContent.
void CListContainerElementUI::DrawItemText(HDC /*dc*/, const RECT& /*rc*/) {}

}  // namespace Dovra
