/*
 * Builds popup menus on top of the list control. A menu admits only menu elements and gives them a
 * common width; an element may hold its sub-items as ordinary children, which it leaves out of its
 * own layout, search, measuring and painting. Hovering, clicking or pressing the right arrow on
 * such an element makes the sub-items visible and opens a further menu window for them. Clicking
 * an element without sub-items toggles its check state, posts a record to the owner's window and
 * closes the menus. Check and enabled states live in the hub's map under the element's name, not
 * in the element.
 */
#include "ui/controls/MenuUI.h"

#include <algorithm>
#include <cwchar>

#include "base/scoped_gdi.h"
#include "ui/controls/ListElementUI.h"
#include "ui/controls/ListHeaderUI.h"
#include "ui/controls/MenuCommand.h"
#include "ui/controls/MenuWnd.h"
#include "ui/core/AttributeValue.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

namespace {

bool Is(const StringW& name, const wchar_t* literal) { return name.CompareNoCase(literal) == 0; }
bool IsTrue(const StringW& value) { return value.CompareNoCase(L"true") == 0; }
bool IsMenuElement(CControlUI* control) {
  return control != nullptr && control->GetInterfaceByName(L"MenuElement") != nullptr;
}

// Copies text into a fixed field, cut to fit and always terminated.
template <size_t N>
void CopyField(wchar_t (&field)[N], const StringW& text) {
  // Copies at most N - 1 characters, so a 256-character field takes 255 and keeps its last place
  // for the terminator set below.
  wcsncpy(field, text.GetData(), N - 1);
  field[N - 1] = L'\0';
}

// Null until the control has a manager; callers pass the result on to the hub or test it first.
HWND WindowOf(CControlUI* control) {
  CPaintManagerUI* manager = control->GetManager();
  return manager != nullptr ? manager->GetHostWindow() : nullptr;
}

}  // namespace

// ---- CMenuUI ----

CMenuUI::CMenuUI() { GetHeader()->SetVisible(false); }
CMenuUI::~CMenuUI() = default;

StringW CMenuUI::GetClassName() const { return L"Menu"; }

void* CMenuUI::GetInterfaceByName(const StringW& name) {
  // The pointer travels as void*, so callers must cast it back to exactly CMenuUI*, as OwnerMenu
  // does. With several base classes, casting to another type could give a wrong address.
  if (Is(name, L"Menu")) return static_cast<CMenuUI*>(this);
  return CListUI::GetInterfaceByName(name);
}

int CMenuUI::GetListKind() const { return kListKindMenu; }

// Stacks the visible items: heights add up and the widest item sets the width. A second pass gives
// every visible item that width, so all rows end at the same edge. SetFixedWidth takes unscaled
// units while the result stays scaled: at 150% scaling, items 120 and 180 wide return 180 and are
// each set to 120.
CUiSize CMenuUI::MeasureSize(SIZE available) {
  int height = 0;
  int width = 0;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* item = GetItemAt(i);
    if (!item->IsVisible()) continue;
    const CUiSize size = item->MeasureSize(available);
    height += size.cy;
    width = std::max<int>(width, size.cx);
  }
  const int unscaled = manager_ != nullptr ? manager_->GetDpiScaler()->Unscale(width) : width;
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* item = GetItemAt(i);
    if (item->IsVisible()) item->SetFixedWidth(unscaled);
  }
  return CUiSize(width, height);
}

// Unlike the base list, this answers -1 for a header or a header column too, because neither is a
// menu element.
int CMenuUI::GetItemIndex(CControlUI* control) const {
  if (!IsMenuElement(control)) return -1;
  return CListUI::GetItemIndex(control);
}

bool CMenuUI::SetItemIndex(CControlUI* control, int index) {
  if (!IsMenuElement(control)) return false;
  return CListUI::SetItemIndex(control, index);
}

// Refuses anything that is not a menu element, leaving the caller's control untouched. Sub-items
// already inside the new item are marked as having an invisible parent, so they do not appear
// along with it; ShowSubItems reverses this. Only direct children are marked here.
bool CMenuUI::Add(CControlUI* control) {
  if (!IsMenuElement(control)) return false;
  auto* item = static_cast<CMenuElementUI*>(control->GetInterfaceByName(L"MenuElement"));
  for (int i = 0; i < item->CContainerUI::GetCount(); ++i) {
    CControlUI* child = item->CContainerUI::GetItemAt(i);
    if (IsMenuElement(child)) child->SetParentVisible(false);
  }
  return CListUI::Add(control);
}

// Applies the same filter and hides the sub-items in the same way as Add, before the list inserts
// the item at the given index.
bool CMenuUI::AddAt(CControlUI* control, int index) {
  if (!IsMenuElement(control)) return false;
  auto* item = static_cast<CMenuElementUI*>(control->GetInterfaceByName(L"MenuElement"));
  for (int i = 0; i < item->CContainerUI::GetCount(); ++i) {
    CControlUI* child = item->CContainerUI::GetItemAt(i);
    if (IsMenuElement(child)) child->SetParentVisible(false);
  }
  return CListUI::AddAt(control, index);
}

bool CMenuUI::Remove(CControlUI* control) {
  if (!IsMenuElement(control)) return false;
  return CListUI::Remove(control);
}

// ---- CMenuElementUI ----

CMenuElementUI::CMenuElementUI() {
  // Starting size in unscaled units. SetLineType recognises the height of 30 as the untouched
  // default, so the two values must change together.
  fixedWidth_ = 150;
  fixedHeight_ = 30;
}

CMenuElementUI::~CMenuElementUI() = default;

StringW CMenuElementUI::GetClassName() const { return L"MenuElementUI"; }

void* CMenuElementUI::GetInterfaceByName(const StringW& name) {
  if (Is(name, L"MenuElement")) return static_cast<CMenuElementUI*>(this);
  return CListContainerElementUI::GetInterfaceByName(name);
}

// Runs f while items_ holds only the item's own controls, then puts the full child list back. The
// full list is a snapshot, so f must not add or remove children: the restore would overwrite the
// change. It must not delete the item either, since items_ is written afterwards.
template <typename F>
auto CMenuElementUI::WithoutSubItems(F f) -> decltype(f()) {
  const CPointerArray all(items_);
  items_.Clear();
  for (int i = 0; i < all.GetSize(); ++i) {
    if (!IsMenuElement(static_cast<CControlUI*>(all.ItemAt(i)))) items_.Add(all.ItemAt(i));
  }
  // The destructor restores the list on every way out, including an exception from f. Being
  // declared after the snapshot, it is destroyed first, while the snapshot still exists.
  struct Restore {
    CPointerArray& items;
    const CPointerArray& all;
    ~Restore() { items.CopyFrom(all); }
  } restore{items_, all};
  return f();
}

// Sub-items take no room inside the item's own rectangle, so the base layout must not see them.
void CMenuElementUI::SetPos(const RECT& rc, bool invalidate) {
  WithoutSubItems([&]() { CListContainerElementUI::SetPos(rc, invalidate); });
}

// A search through this item reaches its own controls but not its sub-items, which occupy no place
// within it.
CControlUI* CMenuElementUI::FindControl(FindControlProc proc, void* data, UINT flags) {
  return WithoutSubItems([&]() { return CListContainerElementUI::FindControl(proc, data, flags); });
}

bool CMenuElementUI::HasSubItems() const {
  for (int i = 0; i < items_.GetSize(); ++i) {
    if (IsMenuElement(static_cast<CControlUI*>(items_.ItemAt(i)))) return true;
  }
  return false;
}

// Must run before CreateSubMenu: CMenuUI::MeasureSize skips invisible items. Both flags are set
// because CMenuUI::Add cleared the parent's part, and the item's own may be off as well.
void CMenuElementUI::ShowSubItems() {
  for (int i = 0; i < items_.GetSize(); ++i) {
    auto* child = static_cast<CControlUI*>(items_.ItemAt(i));
    if (!IsMenuElement(child)) continue;
    child->SetVisible(true);
    child->SetParentVisible(true);
  }
}

CMenuUI* CMenuElementUI::OwnerMenu() const {
  return ownerControl_ != nullptr ? static_cast<CMenuUI*>(ownerControl_->GetInterfaceByName(L"Menu"))
                                  : nullptr;
}

// Does nothing while a submenu is already attached, so repeated mouse entries do not reopen it. An
// item without sub-items instead asks the menus below this window to close, which removes a
// submenu opened by a neighbouring item, and then takes the selection.
void CMenuElementUI::EnterItem() {
  if (subMenu_ != nullptr) return;
  const bool hasSubItems = HasSubItems();
  if (hasSubItems) {
    ShowSubItems();
    if (owner_ != nullptr) owner_->SelectItem(index_, true);
    CreateSubMenu();
  } else {
    GetMenuHub().Broadcast(MenuCloseDescendants, WindowOf(this));
    if (owner_ != nullptr) owner_->SelectItem(index_, true);
  }
}

void CMenuElementUI::HandleEvent(ControlEvent& event) {
  switch (event.type) {
    case kEventMouseEnter:
      CListContainerElementUI::HandleEvent(event);
      EnterItem();
      return;
    case kEventMouseLeave:
      // Leaving a plain item clears the selection. An item with sub-items keeps it, so it stays
      // marked while the pointer moves into its submenu.
      if (!HasSubItems() && owner_ != nullptr) owner_->SelectItem(-1, false);
      CListContainerElementUI::HandleEvent(event);
      return;
    case kEventButtonUp:
      // A disabled item swallows the click: neither the base class nor the menu reacts, and the
      // menu stays open.
      if (!IsEnabled()) return;
      CListContainerElementUI::HandleEvent(event);
      if (subMenu_ != nullptr) return;
      if (HasSubItems()) {
        ShowSubItems();
        CreateSubMenu();
        return;
      }
      ClickLeaf();
      return;
    case kEventKeyDown:
      // The key is consumed here and does not reach the base class. Once a submenu is attached, it
      // falls through to the normal handling.
      if (event.key == VK_RIGHT && subMenu_ == nullptr) {
        EnterItem();
        return;
      }
      break;
    default:
      break;
  }
  CListContainerElementUI::HandleEvent(event);
}

void CMenuElementUI::ClickLeaf() {
  // The toggle comes first so that the record carries the state after the click: a stored 0
  // becomes 1 and is posted as 1. An unnamed item stores nothing and posts 0.
  SetChecked(!GetChecked());
  HWND window = WindowOf(this);
  CMenuUI* menu = OwnerMenu();
  CMenuWnd* menuWnd = menu != nullptr ? menu->GetMenuWnd() : nullptr;
  CPaintManagerUI* ownerManager = GetMenuHub().GetOwnerManager();
  // Nothing is posted once the menu window is closing or when no owner manager is known. The
  // closing broadcast at the end goes out in either case.
  if (window != nullptr && ::IsWindow(window) && menuWnd != nullptr && !menuWnd->IsClosing() &&
      ownerManager != nullptr) {
    MenuCommand* record = IssueMenuCommand();
    CopyField(record->name, GetName());
    CopyField(record->userData, GetUserData());
    CopyField(record->text, GetText());
    record->checked = GetChecked() ? 1 : 0;
    // Posting only queues the message, so the record has to outlive this call. On success it waits
    // among the live records until TakeMenuCommand claims it; on failure nobody will, so it is
    // freed here.
    if (!::PostMessageW(ownerManager->GetHostWindow(), kMenuCommandMessage, reinterpret_cast<WPARAM>(record),
                        reinterpret_cast<LPARAM>(this))) {
      DiscardMenuCommand(record);
    }
  }
  GetMenuHub().Broadcast(MenuCloseAll, window);
}

void CMenuElementUI::CreateSubMenu() {
  if (subMenu_ != nullptr) return;
  // The member is set before the broadcast and Init, so a nested call to EnterItem or
  // CreateSubMenu during either returns at its first check instead of creating a second window.
  subMenu_ = new CMenuWnd;
  // The request to close deeper menus goes out before Init, while the new menu is not yet set up.
  GetMenuHub().Broadcast(MenuCloseDescendants, WindowOf(this));
  subMenu_->Init(this, L"", POINT{0, 0}, nullptr, nullptr, MenuAlignLeft | MenuAlignTop, true);
}

void CMenuElementUI::SetAttribute(const StringW& name, const StringW& value) {
  const wchar_t* v = value.GetData();
  if (Is(name, L"icon")) {
    // An empty value keeps the icon set earlier.
    if (!value.IsEmpty()) icon_ = value;
  } else if (Is(name, L"iconsize")) {
    int numbers[2] = {0, 0};
    ParseIntList(v, numbers, 2);
    iconSize_ = SIZE{numbers[0], numbers[1]};
  } else if (Is(name, L"checkitem")) {
    checkItem_ = IsTrue(value);
  } else if (Is(name, L"ischeck") || Is(name, L"isenable")) {
    // A state the map already holds for this item wins over the layout.
    if (FindState() != nullptr) return;
    if (Is(name, L"ischeck")) {
      SetChecked(IsTrue(value));
    } else {
      SetItemEnabled(IsTrue(value));
    }
  } else if (Is(name, L"linetype")) {
    // Works in one direction only: a value other than true does not turn a separator back into a
    // normal item.
    if (IsTrue(value)) SetLineType();
  } else if (Is(name, L"expland")) {
    expandIcon_ = IsTrue(value);
  } else if (Is(name, L"linecolor")) {
    lineColor_ = ParseColorValue(v);
  } else if (Is(name, L"linepadding")) {
    linePadding_ = ParseRectValue(v);
  } else if (Is(name, L"height")) {
    SetFixedHeight(ParseIntValue(v));
  } else {
    CListContainerElementUI::SetAttribute(name, value);
  }
}

// Tries the map's own look-up first, then walks all entries comparing names without regard to
// case. Null means no map, no name or no match, and the getters then fall back to their defaults.
MenuItemState* CMenuElementUI::FindState() const {
  CNamedPtrMap* map = GetMenuHub().GetStateMap();
  if (map == nullptr || name_.IsEmpty()) return nullptr;
  if (auto* state = static_cast<MenuItemState*>(map->Find(name_))) return state;
  for (const auto& entry : *map) {
    if (entry.first.CompareNoCase(name_) == 0) return static_cast<MenuItemState*>(entry.second);
  }
  return nullptr;
}

// A null pointer leaves that field as it is, which lets the two setters share one record without
// disturbing each other. A new record starts unchecked and enabled, so disabling an unknown name
// yields checked 0, enabled 0.
void CMenuElementUI::StoreItemState(const int* checked, const int* enabled) {
  CNamedPtrMap* map = GetMenuHub().GetStateMap();
  if (map == nullptr || name_.IsEmpty()) return;
  MenuItemState* state = static_cast<MenuItemState*>(map->Find(name_));
  if (state == nullptr) {
    // Owned by the map's owner, like every record in it.
    state = new MenuItemState{};
    CopyField(state->name, name_);
    state->checked = 0;
    state->enabled = 1;
    map->Set(name_, state);
  }
  if (checked != nullptr) state->checked = static_cast<BYTE>(*checked != 0);
  if (enabled != nullptr) state->enabled = static_cast<BYTE>(*enabled != 0);
}

bool CMenuElementUI::GetChecked() const {
  const MenuItemState* state = FindState();
  return state != nullptr && state->checked != 0;
}

void CMenuElementUI::SetChecked(bool checked) {
  const int value = checked ? 1 : 0;
  StoreItemState(&value, nullptr);
}

bool CMenuElementUI::GetItemEnabled() const {
  if (name_.IsEmpty()) return false;
  const MenuItemState* state = FindState();
  return state == nullptr || state->enabled != 0;
}

void CMenuElementUI::SetItemEnabled(bool enabled) {
  const int value = enabled ? 1 : 0;
  StoreItemState(nullptr, &value);
}

void CMenuElementUI::SetLineType() {
  lineType_ = true;
  // Only a missing height or the default of 30 shrinks to 6; a height such as 10 set beforehand is
  // kept.
  if (fixedHeight_ == 0 || fixedHeight_ == 30) SetFixedHeight(6);
  // With the mouse and the item disabled, a separator can be neither hovered nor clicked.
  SetMouseChildEnabled(false);
  SetMouseEnabled(false);
  SetEnabled(false);
}

// Measures the item's own controls, stacked, and falls back to the text when they yield no height.
// A nonzero fixed height overrides the measured one, while the fixed width is only a minimum. The
// result is written back unscaled: at 150% scaling, a fixed width of 150 counts as 225, a 300 wide
// text wins, and 200 is stored. The stored width is therefore the minimum for the next
// measurement.
CUiSize CMenuElementUI::MeasureSize(SIZE available) {
  int height = 0;
  int width = 0;
  for (int i = 0; i < items_.GetSize(); ++i) {
    auto* child = static_cast<CControlUI*>(items_.ItemAt(i));
    if (!child->IsVisible() || IsMenuElement(child)) continue;
    const CUiSize size = child->MeasureSize(available);
    height += size.cy;
    width = std::max<int>(width, size.cx);
  }
  const ListInfo* info = owner_ != nullptr ? owner_->GetListInfo() : nullptr;
  if (height == 0 && info != nullptr && manager_ != nullptr) {
    const CUiRect padding = ScaleRect(info->textPadding);
    RECT rc = {0, 0, std::max<int>(available.cx, GetFixedWidth()), 9999};
    rc.left += padding.left;
    rc.right -= padding.right;
    const StringW text = GetText();
    // DT_CALCRECT makes the draw calls below only adjust rc to the text's extent; no pixels are
    // drawn.
    const UINT style = info->textStyle | DT_CALCRECT;
    HDC dc = manager_->GetDrawDC();
    // Outside painting there may be no draw DC. A temporary memory DC then serves for measuring
    // and is released when this block ends.
    const ppx::base::ScopedCreateDC own(dc == nullptr ? ::CreateCompatibleDC(nullptr) : nullptr);
    if (own) dc = own.Get();
    if (text.IsEmpty()) {
      // Nothing to measure: an empty text has no extent.
      rc.right = rc.left;
      rc.bottom = rc.top;
    } else if (info->showHtml) {
      int none = 0;
      CDrawEngine::DrawMarkupText(dc, manager_, rc, text, 0, nullptr, nullptr, none, info->font, style);
    } else {
      CDrawEngine::DrawText(dc, manager_, rc, text, 0, info->font, style);
    }
    width = rc.right - rc.left + padding.left + padding.right;
    height = rc.bottom - rc.top + padding.top + padding.bottom;
  }
  if (GetFixedHeight() != 0) height = GetFixedHeight();
  width = std::max<int>(width, GetFixedWidth());
  if (manager_ != nullptr) {
    fixedWidth_ = manager_->GetDpiScaler()->Unscale(width);
    fixedHeight_ = manager_->GetDpiScaler()->Unscale(height);
  } else {
    fixedWidth_ = width;
    fixedHeight_ = height;
  }
  return CUiSize(width, height);
}

// Returns false only when painting reached the stop control, which tells the caller to paint
// nothing further. An item outside the paint area counts as finished and returns true.
bool CMenuElementUI::PaintContent(HDC dc, const RECT& paint, CControlUI* stop) {
  CUiRect visible;
  if (!IntersectRect(&visible, &paint, &itemRect_)) return true;
  if (lineType_) {
    const CUiRect padding = ScaleRect(linePadding_);
    // The line runs through the middle of the item: with a height of 6 it lies 3 below the top.
    // Text, icons and child controls are skipped.
    const int y = itemRect_.top + GetFixedHeight() / 2;
    CDrawEngine::DrawLine(dc, RECT{itemRect_.left + padding.left, y, itemRect_.right - padding.right, y}, 1,
                          lineColor_);
    return true;
  }
  ClipRegion clip;
  CDrawEngine::ClipRect(dc, visible, clip);
  // The order sets what covers what: background first, then text and icons, with the child
  // controls on top.
  PaintItemBackground(dc, itemRect_);
  DrawItemText(dc, itemRect_);
  DrawItemIcon(dc);
  DrawExpandIcon(dc);
  // The item's own controls (not its sub-items), as a container paints them.
  for (int i = 0; i < items_.GetSize(); ++i) {
    auto* child = static_cast<CControlUI*>(items_.ItemAt(i));
    if (IsMenuElement(child)) continue;
    // Tested before visibility and overlap, so even a hidden stop control ends the painting.
    if (child == stop) return false;
    if (!child->IsVisible()) continue;
    CUiRect overlap;
    if (!IntersectRect(&overlap, &paint, &child->GetPos())) continue;
    if (!child->Paint(dc, paint, stop)) return false;
  }
  return true;
}

void CMenuElementUI::DrawItemText(HDC dc, const RECT& item) {
  const StringW text = GetText();
  if (text.IsEmpty() || owner_ == nullptr || manager_ == nullptr) return;
  const ListInfo* info = owner_->GetListInfo();
  if (info == nullptr) return;
  const DWORD color = ListItemTextColor(*info, (buttonState_ & kListItemHot) != 0, selected_, IsEnabled());
  // DT_SINGLELINE is added whatever the shared style says, so a menu text is drawn on one line.
  DrawListItemText(dc, manager_, *info, item, ScaleRect(info->textPadding), text, color,
                   info->textStyle | DT_SINGLELINE);
}

void CMenuElementUI::DrawItemIcon(HDC dc) {
  // For a check item the icon is the check mark, so it is drawn only while the item is checked.
  if (icon_.IsEmpty() || (checkItem_ && !GetChecked())) return;
  const ListInfo* info = owner_ != nullptr ? owner_->GetListInfo() : nullptr;
  const int paddingLeft = info != nullptr ? Scale(info->textPadding.left) : 0;
  const int width = Scale(iconSize_.cx);
  const int height = Scale(iconSize_.cy);
  // Centres the icon in the left text padding, relative to the item's own corner. Unscaled, a
  // padding of 30, a 16 by 16 icon and a height of 30 give dest 7,7,23,23.
  RECT dest = {(paddingLeft - width) / 2, (GetHeight() - height) / 2, 0, 0};
  dest.right = dest.left + width;
  dest.bottom = dest.top + height;
  if (manager_ != nullptr) manager_->GetDpiScaler()->UnscaleRect(&dest);
  StringW modifier;
  modifier.Format(L"dest='%d,%d,%d,%d'", static_cast<int>(dest.left), static_cast<int>(dest.top),
                  static_cast<int>(dest.right), static_cast<int>(dest.bottom));
  DrawImage(dc, icon_, modifier);
}

void CMenuElementUI::DrawExpandIcon(HDC dc) {
  // The attribute alone decides; whether the item really has sub-items is not checked.
  if (!expandIcon_ || manager_ == nullptr) return;
  const StringW* name = manager_->GetDefaultAttributeList(L"ExplandIcon");
  if (name == nullptr || name->IsEmpty()) return;
  const ImageData* image = manager_->GetOrLoadImage(*name);
  if (image == nullptr) return;
  // The arrow keeps a third of a scaled 20 from the right edge, 6 when unscaled. In an item 150 by
  // 30, a 9 by 9 image then spans 135 to 144 across and 10 to 19 down.
  const int gap = Scale(20) / 3;
  RECT dest = {GetWidth() - image->width - gap, (GetHeight() - image->height) / 2, GetWidth() - gap, 0};
  dest.bottom = dest.top + image->height;
  manager_->GetDpiScaler()->UnscaleRect(&dest);
  StringW modifier;
  modifier.Format(L"dest='%d,%d,%d,%d'", static_cast<int>(dest.left), static_cast<int>(dest.top),
                  static_cast<int>(dest.right), static_cast<int>(dest.bottom));
  DrawImage(dc, *name, modifier);
}

}  // namespace Dovra
