/*
 * Runs a list as two stacked children, a header and a scrolling body that holds the rows; calls
 * that take a row index or scroll are passed on to the body. The body keeps an array of row
 * interfaces parallel to its children, and shares the header's column rectangles with the rows
 * through listInfo_. Selection, current row and expanded row are stored as indexes, so inserting,
 * moving or removing a row must renumber the rows and shift those indexes in the same call.
 * Selecting runs item code and notification handlers that may change or delete the list, hence the
 * life guards around those calls.
 */
#include "ui/controls/ListUI.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "ui/controls/ListHeaderUI.h"
#include "ui/core/AttributeValue.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ScrollBarUI.h"
#include "ui/core/TextStyleAttributes.h"

namespace Dovra {

namespace {

bool Is(const StringW& name, const wchar_t* literal) { return name.CompareNoCase(literal) == 0; }
bool IsShown(const CScrollBarUI* bar) { return bar != nullptr && bar->IsVisible(); }

bool IsHeader(CControlUI* control) { return control->GetInterfaceByName(L"ListHeader") != nullptr; }
// A substring test: a class whose name merely contains "ListHeaderItem" counts as a column too.
// The header's own name, "ListHeader", is too short to match.
bool IsHeaderColumn(CControlUI* control) { return control->GetClassName().Find(L"ListHeaderItem") >= 0; }

}  // namespace

IListItemUI* AsListItem(CControlUI* control) {
  if (control == nullptr) return nullptr;
  // The pointer travels as void*, so the cast back cannot adjust it: an item must answer with a
  // pointer already converted to IListItemUI*, or calls through it would use the wrong base.
  return static_cast<IListItemUI*>(control->GetInterfaceByName(L"ListItem"));
}

// ---- CListBodyUI ----

CListBodyUI::CListBodyUI(CListUI* owner) : owner_(owner) {}

void CListBodyUI::HandleEvent(ControlEvent& event) {
  // With the mouse switched off for the body, mouse events go to the list instead; other events
  // still take the body's own path.
  if (!IsMouseEnabled() && IsMouseEvent(event.type) && owner_ != nullptr) {
    owner_->HandleEvent(event);
    return;
  }
  CVerticalLayoutUI::HandleEvent(event);
}

int CListBodyUI::GetScrollStepSize() const {
  // The qualified call reads the step of the list object without dispatching to an override, so a
  // step set on the list also governs the body.
  if (owner_ != nullptr) return owner_->CContainerUI::GetScrollStepSize();
  return CVerticalLayoutUI::GetScrollStepSize();
}

CUiRect CListBodyUI::StackArea() const {
  CUiRect area = ChildArea();
  // A fixed scroll bar keeps its strip reserved while it is hidden, so the rows do not grow into
  // it. With a right edge of 300 and a bar 16 wide, the rows end at 284.
  if (owner_ != nullptr && owner_->IsFixedScrollBar() && verticalScrollBar_ != nullptr &&
      !verticalScrollBar_->IsVisible()) {
    area.right -= verticalScrollBar_->GetFixedWidth();
  }
  return area;
}

void CListBodyUI::AdjustNeededSize(const RECT& area, int& cxNeeded, int& cyNeeded) {
  if (owner_ == nullptr) return;
  CListHeaderUI* header = owner_->GetHeader();
  if (header != nullptr && header->GetCount() > 0) {
    const CUiRect rc = area;
    // The columns decide how wide the rows must be; this replaces whatever width the caller had
    // worked out.
    cxNeeded = std::max<int>(0, header->MeasureSize(CUiSize(rc.GetWidth(), rc.GetHeight())).cx);
    if (IsShown(horizontalScrollBar_)) {
      // The header is shifted left by the bar's position and made at least as wide as its columns.
      // A header at 0..300 with 500 needed and a scroll position of 40 ends up at -40..460.
      CUiRect placed = header->GetPos();
      const int shift = horizontalScrollBar_->GetScrollPos();
      placed.Offset(-shift, 0);
      placed.right = std::max<int>(placed.right, placed.left + cxNeeded);
      header->SetPos(placed, false);
    }
  }
  // A plain list whose items have a fixed width narrower than the body
  // tiles them; the rows decide the height.
  // Only container items place themselves in the grid; other items with a
  // fixed width stay stacked, and so does the height they need.
  if (owner_->GetListKind() == kListKindList && items_.GetSize() > 0 &&
      static_cast<CControlUI*>(items_.ItemAt(0))->GetInterfaceByName(L"ListContainerElement") != nullptr) {
    CControlUI* first = static_cast<CControlUI*>(items_.ItemAt(0));
    const int width = first->GetFixedWidth();
    const int available = area.right - area.left;  // the tiled items share this
    // The first test also protects the division: a first item without a fixed width never reaches
    // it.
    if (width >= 1 && available / width >= 1) {
      const int columns = available / width;
      // Rows are rounded up. With 350 available and items 100 wide there are 3 columns, so 7 items
      // need (7 - 1) / 3 + 1 = 3 rows, and a height of 20 gives 60. The first item's size stands
      // for all of them.
      cyNeeded = first->GetFixedHeight() * ((items_.GetSize() - 1) / columns + 1);
    }
  }
}

bool CListBodyUI::AddAt(CControlUI* control, int index) {
  if (control == nullptr || index < 0 || index > items_.GetSize()) return false;
  // listItems_ must match items_ place by place. A control that is no list item gets a null entry,
  // and the entry is taken out again when the base refuses the control.
  if (!listItems_.InsertAt(index, AsListItem(control))) return false;
  if (CVerticalLayoutUI::AddAt(control, index)) return true;
  listItems_.RemoveAt(index);
  return false;
}

bool CListBodyUI::Remove(CControlUI* control) {
  const int index = items_.IndexOf(control);
  if (index < 0) return false;
  // The entry goes first, while the index found above still describes both arrays.
  listItems_.RemoveAt(index);
  return CVerticalLayoutUI::Remove(control);
}

void CListBodyUI::RemoveAll() {
  listItems_.Clear();
  CVerticalLayoutUI::RemoveAll();
}

bool CListBodyUI::SetItemIndex(CControlUI* control, int index) {
  // The old place has to be read before the base moves the control; afterwards it could not be
  // found for listItems_. Taking the entry out and inserting it at the new index repeats the move:
  // a in {a, b, c} moved to 2 gives {b, c, a}.
  const int current = items_.IndexOf(control);
  if (!CVerticalLayoutUI::SetItemIndex(control, index)) return false;
  void* item = listItems_.GetAt(current);
  listItems_.RemoveAt(current);
  listItems_.InsertAt(index, item);
  return true;
}

IListItemUI* CListBodyUI::ListItemAt(int index) const {
  return static_cast<IListItemUI*>(listItems_.GetAt(index));
}

void CListBodyUI::SetScrollPos(int cx, int cy, bool /*notify*/) {
  // The header's columns follow the body sideways.
  // The body repaints as a whole: an item repainting itself would repaint
  // the span between its old and new place, which a long scroll carries
  // across the visible band, once per item.
  const int dx = ScrollChildren(cx, cy, false).cx;

  if (owner_ == nullptr || dx == 0) return;
  CListHeaderUI* header = owner_->GetHeader();
  if (header == nullptr) return;
  ListInfo* info = owner_->GetListInfo();
  info->columns = std::min<int>(header->GetCount(), kMaxListColumns);
  // Columns under a hidden header count as invisible. They are marked as having a visible parent
  // for the moment of the test and the move, so the rows' cells still follow a sideways scroll.
  const bool hidden = !header->IsVisible();
  for (int i = 0; i < info->columns; ++i) {
    CControlUI* column = header->GetItemAt(i);
    if (hidden) column->SetParentVisible(true);
    if (column->IsVisible() && !column->IsFloat()) {
      CUiRect rc = column->GetPos();
      // ScrollChildren returns the distance scrolled, and content moves against it: scrolling
      // right by 20 puts a column from 100 to 80. The rectangle is read back after SetPos, so the
      // rows get the place the column really took.
      rc.Offset(-dx, 0);
      column->SetPos(rc, !hidden);
      info->columnRects[i] = column->GetPos();
    }
    if (hidden) column->SetParentVisible(false);
  }
}

// ---- CListUI ----

CListUI::CListUI() {
  // Add compares against header_, so it must be null before the first header arrives.
  header_ = nullptr;
  Add(new CListHeaderUI);
  body_ = new CListBodyUI(this);
  // The qualified calls address the list's own children. The list's GetCount would answer with the
  // body's rows, 0 here, and place the body above the header.
  CVerticalLayoutUI::AddAt(body_, CVerticalLayoutUI::GetCount());
}

CListUI::~CListUI() = default;

StringW CListUI::GetClassName() const { return L"List"; }

void* CListUI::GetInterfaceByName(const StringW& name) {
  // Each result is converted to the requested type before it becomes void*, since the bases of one
  // object can lie at different addresses.
  if (Is(name, L"List")) return static_cast<CListUI*>(this);
  if (Is(name, L"IList")) return static_cast<IListUI*>(this);
  if (Is(name, L"IListOwner")) return static_cast<IListOwnerUI*>(this);
  return CVerticalLayoutUI::GetInterfaceByName(name);
}

void CListUI::CopyColumnRects() {
  // Columns beyond kMaxListColumns still exist in the header but get no rectangle here. A hidden
  // or floating column keeps the rectangle it had before.
  listInfo_.columns = std::min<int>(header_->GetCount(), kMaxListColumns);
  for (int i = 0; i < listInfo_.columns; ++i) {
    CControlUI* column = header_->GetItemAt(i);
    if (column->IsVisible() && !column->IsFloat()) listInfo_.columnRects[i] = column->GetPos();
  }
}

void CListUI::SetPos(const RECT& rc, bool invalidate) {
  CVerticalLayoutUI::SetPos(rc, invalidate);
  // The base call above has already placed the header and the body; what follows only brings the
  // column rectangles, and the rows that depend on them, up to date.
  if (header_ == nullptr) return;
  listInfo_.columns = std::min<int>(header_->GetCount(), kMaxListColumns);
  if (header_->IsVisible()) {
    // The body was placed before the header's columns were known: rows
    // whose cells follow the columns need them, so a change lays it out again.
    RECT before[kMaxListColumns];
    // A copy is kept for the comparison, so that a layout which leaves every column in place does
    // not lay out the rows twice.
    std::copy(std::begin(listInfo_.columnRects), std::end(listInfo_.columnRects), before);
    CopyColumnRects();
    if (!std::equal(std::begin(before), std::end(before), std::begin(listInfo_.columnRects),
                    [](const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; })) {
      body_->SetPos(body_->GetPos(), false);
    }
    return;
  }
  // A hidden header still gives the items their columns.
  for (int i = 0; i < header_->GetCount(); ++i) header_->GetItemAt(i)->SetParentVisible(true);
  // The columns were marked visible first, because CopyColumnRects passes over invisible ones. The
  // rectangle has no height: only the left and right edges matter to the cells. The marks are
  // taken back once the rectangles are copied.
  header_->SetPos(CUiRect(itemRect_.left, 0, itemRect_.right, 0), false);
  CopyColumnRects();
  for (int i = 0; i < header_->GetCount(); ++i) header_->GetItemAt(i)->SetParentVisible(false);
  // No comparison is made in this branch; the rows are laid out again each time.
  body_->SetPos(body_->GetPos(), false);
}

void CListUI::Move(int dx, int dy, bool invalidate) {
  CVerticalLayoutUI::Move(dx, dy, invalidate);
  // A hidden header is moved along here so that its columns keep their place relative to the list.
  if (header_ != nullptr && !header_->IsVisible()) header_->Move(dx, dy, false);
}

void CListUI::HandleEvent(ControlEvent& event) {
  if (HandOnMouseEvent(event, parent_, [&] { CVerticalLayoutUI::HandleEvent(event); })) return;
  // Cases that return have consumed the event; those that break fall through to the base's handler
  // at the end.
  switch (event.type) {
    case kEventSetFocus:
      focused_ = true;
      return;
    case kEventKillFocus:
      focused_ = false;
      return;
    case kEventKeyDown:
      switch (event.key) {
        case VK_RETURN:
          // Enter acts on curSel_, the row selected last, which in a multiple selection need not
          // be the one GetCurSel returns.
          if (curSel_ != -1) {
            if (CControlUI* item = GetItemAt(curSel_)) item->Activate();
          }
          return;
        case VK_PRIOR:
          PageUp();
          return;
        case VK_NEXT:
          PageDown();
          return;
        case VK_HOME:
          SelectItem(FindSelectable(0, false), true);
          return;
        case VK_END:
          SelectItem(FindSelectable(GetCount() - 1, true), true);
          return;
        case VK_UP: {
          if (selection_.IsEmpty()) return;
          // Selection order is not row order, so the topmost row has to be searched for. With {5,
          // 2, 9} selected, Up starts looking at row 1 and Down at row 10. The search runs before
          // DeselectAllItems empties the selection.
          int smallest = SelectionAt(0);
          for (int i = 1; i < selection_.GetSize(); ++i) smallest = std::min<int>(smallest, SelectionAt(i));
          // Hidden items (collapsed tree rows among them) are skipped: a
          // hidden item cannot keep a selection. At the top it stays.
          const int target = FindSelectable(smallest - 1, false);
          DeselectAllItems();
          SelectItem(target, true);
          return;
        }
        case VK_DOWN: {
          if (selection_.IsEmpty()) return;
          int largest = SelectionAt(0);
          for (int i = 1; i < selection_.GetSize(); ++i) largest = std::max<int>(largest, SelectionAt(i));
          // The next selectable item; at the bottom the last one stays.
          int target = FindSelectable(largest + 1, true);
          if (target < 0) target = FindSelectable(largest, false);
          DeselectAllItems();
          SelectItem(target, true);
          return;
        }
        case 0x41:  // 'A'
          // Ctrl+A is consumed even in a single-selection list, where it does nothing; a plain A
          // goes on to the base.
          if ((event.keyState & MK_CONTROL) != 0) {
            if (multiSelect_) SelectAllItems();
            return;
          }
          break;
        default:
          break;
      }
      break;
    case kEventScrollWheel:
      if (LOWORD(event.wParam) == SB_LINEUP) {
        // With scrollSelect_ on, the wheel moves the selection instead of the view. A multiple
        // selection is exempt, because SelectItem would throw it away at each notch.
        if (scrollSelect_ && !multiSelect_) {
          SelectItem(FindSelectable(curSel_ - 1, false), true);
        } else {
          LineUp();
        }
        return;
      }
      if (LOWORD(event.wParam) == SB_LINEDOWN) {
        if (scrollSelect_ && !multiSelect_) {
          SelectItem(FindSelectable(curSel_ + 1, true), true);
        } else {
          LineDown();
        }
        return;
      }
      break;
    default:
      break;
  }
  CVerticalLayoutUI::HandleEvent(event);
}

void CListUI::SetAttribute(const StringW& name, const StringW& value) {
  const wchar_t* v = value.GetData();
  if (Is(name, L"header")) {
    // Any value other than "hidden" shows the header.
    if (header_ != nullptr) header_->SetVisible(value != L"hidden");
  } else if (Is(name, L"headerbkimage")) {
    if (header_ != nullptr) header_->SetBkImage(value);
  } else if (Is(name, L"itemscrollselect")) {
    SetScrollSelect(ParseBoolValue(value));
  } else if (Is(name, L"fixedscrollbar")) {
    SetFixedScrollBar(ParseBoolValue(value));
  } else if (Is(name, L"multiexpanding")) {
    listInfo_.multiExpanding = ParseBoolValue(value);
  } else if (Is(name, L"itemfont")) {
    listInfo_.font = ParseIntValue(v);
  } else if (ApplyTextStyleAttribute(listInfo_.textStyle, name, value, kListItemTextStyle)) {
    // "itemalign", "itemvalign", "itemendellipsis".
  } else if (Is(name, L"itemtextpadding")) {
    listInfo_.textPadding = ParseRectValue(v);
    RequestLayout();
  } else if (Is(name, L"itemtextcolor") || Is(name, L"itembkcolor") || Is(name, L"itemselectedtextcolor") ||
             Is(name, L"itemselectedbkcolor") || Is(name, L"itemhottextcolor") ||
             Is(name, L"itemhotbkcolor") || Is(name, L"itemdisabledtextcolor") ||
             Is(name, L"itemdisabledbkcolor") || Is(name, L"itemlinecolor")) {
    // The value is parsed once for the whole group. The colour lands in the shared listInfo_ and
    // the list is repainted; no row is written to.
    const DWORD color = ParseColorValue(v);
    if (Is(name, L"itemtextcolor")) listInfo_.textColor = color;
    if (Is(name, L"itembkcolor")) listInfo_.bkColor = color;
    if (Is(name, L"itemselectedtextcolor")) listInfo_.selectedTextColor = color;
    if (Is(name, L"itemselectedbkcolor")) listInfo_.selectedBkColor = color;
    if (Is(name, L"itemhottextcolor")) listInfo_.hotTextColor = color;
    if (Is(name, L"itemhotbkcolor")) listInfo_.hotBkColor = color;
    if (Is(name, L"itemdisabledtextcolor")) listInfo_.disabledTextColor = color;
    if (Is(name, L"itemdisabledbkcolor")) listInfo_.disabledBkColor = color;
    if (Is(name, L"itemlinecolor")) listInfo_.lineColor = color;
    Invalidate();
  } else if (Is(name, L"itembkimage")) {
    listInfo_.bkImage = value;
    Invalidate();
  } else if (Is(name, L"itemselectedimage")) {
    listInfo_.selectedImage = value;
    Invalidate();
  } else if (Is(name, L"itemhotimage")) {
    listInfo_.hotImage = value;
    Invalidate();
  } else if (Is(name, L"itemdisabledimage")) {
    listInfo_.disabledImage = value;
    Invalidate();
  } else if (Is(name, L"itemaltbk")) {
    listInfo_.alternateRows = ParseBoolValue(value);
    Invalidate();
  } else if (Is(name, L"itemshowrowline")) {
    listInfo_.showRowLine = ParseBoolValue(value);
    Invalidate();
  } else if (Is(name, L"itemshowcolumnline")) {
    listInfo_.showColumnLine = ParseBoolValue(value);
    Invalidate();
  } else if (Is(name, L"itemrowlineheight")) {
    listInfo_.rowLineHeight = ParseIntValue(v);
    Invalidate();
  } else if (Is(name, L"itemcolumnlinewidth")) {
    listInfo_.columnLineWidth = ParseIntValue(v);
    Invalidate();
  } else if (Is(name, L"itemshowhtml")) {
    const bool showHtml = ParseBoolValue(value);
    // A layout is requested only when the value really changes, so setting the same value again
    // costs nothing.
    if (showHtml != listInfo_.showHtml) {
      listInfo_.showHtml = showHtml;
      RequestLayout();
    }
  } else if (name == L"multiselect") {
    SetMultiSelect(value == L"true");
  } else if (name == L"itemrselected") {
    const bool on = value == L"true";
    if (on != listInfo_.rightButtonSelect) {
      listInfo_.rightButtonSelect = on;
      RequestLayout();
    }
  } else if (Is(name, L"vscrollbar") || Is(name, L"hscrollbar") || Is(name, L"vscrollbarstyle") ||
             Is(name, L"hscrollbarstyle")) {
    // The bars are the body's: it keeps the other bar as it is.
    body_->SetAttribute(name, value);
  } else {
    CVerticalLayoutUI::SetAttribute(name, value);
  }
}

// ---- Item routing ----

CControlUI* CListUI::GetItemAt(int index) const { return body_->GetItemAt(index); }
// Counts rows only, and GetItemAt takes the same numbering. To reach the header or the body as
// children of the list, call the CVerticalLayoutUI versions by name.
int CListUI::GetCount() const { return body_->GetCount(); }

int CListUI::GetItemIndex(CControlUI* control) const {
  // The answer belongs to one of three numberings, depending on the control: the list's children
  // for a header, the header's columns for a column, the body's rows for the rest.
  if (control == nullptr) return -1;
  if (IsHeader(control)) return CVerticalLayoutUI::GetItemIndex(control);
  if (IsHeaderColumn(control)) return header_->GetItemIndex(control);
  return BodyIndexOf(control);
}

bool CListUI::SetItemIndex(CControlUI* control, int index) {
  if (control == nullptr) return false;
  if (IsHeader(control)) return CVerticalLayoutUI::SetItemIndex(control, index);
  if (IsHeaderColumn(control)) return header_->SetItemIndex(control, index);

  const int old = BodyIndexOf(control);
  // A control the body does not hold fails; moving a row to its own place succeeds without any
  // work.
  if (old < 0 || old == index) return old == index && old >= 0;
  if (!body_->SetItemIndex(control, index)) return false;
  // Rows above the lower of the two places keep their numbers, so renumbering starts there.
  RenumberItems(std::min<int>(old, index));

  // Indexes between the two places shift by one towards the old place; the
  // moved item takes the new one. The selection follows its items.
  const auto remap = [old, index](int i) {
    // Moving row 1 to 3 maps 1 to 3, 2 to 1 and 3 to 2, while 0 and 4 stay. Moving 3 to 1 maps 3
    // to 1, 1 to 2 and 2 to 3.
    if (i == old) return index;
    if (old < index && i > old && i <= index) return i - 1;
    if (index < old && i >= index && i < old) return i + 1;
    return i;
  };
  // Entries are rewritten one by one, so two places can hold the same index until the loop is
  // through.
  for (int i = 0; i < selection_.GetSize(); ++i) SetSelectionAt(i, remap(SelectionAt(i)));
  if (curSel_ >= 0) curSel_ = remap(curSel_);
  if (expandedItem_ >= 0) expandedItem_ = remap(expandedItem_);
  return true;
}

bool CListUI::Add(CControlUI* control) {
  if (control == nullptr) return false;
  if (IsHeader(control)) {
    CListHeaderUI* header = static_cast<CListHeaderUI*>(control->GetInterfaceByName(L"ListHeader"));
    // The current header added again stays where it is: one child, not two.
    if (header == header_) {
      listInfo_.columns = std::min<int>(header_->GetCount(), kMaxListColumns);
      return true;
    }
    // Only a header without columns, such as the one the constructor adds, gives way to a new one.
    // One that has columns stays in header_.
    if (header_ == nullptr || header_->GetCount() == 0) {
      if (header_ != nullptr) {
        CListHeaderUI* old = header_;
        // header_ is null while the old header is being removed, so code that tests it, as SetPos
        // and Move do, cannot reach a header on its way out.
        header_ = nullptr;
        CVerticalLayoutUI::Remove(old);
      }
      header_ = header;
    }
    // Place 0 keeps the header above the body.
    const bool added = CVerticalLayoutUI::AddAt(control, 0);
    listInfo_.columns = std::min<int>(header_->GetCount(), kMaxListColumns);
    return added;
  }
  if (IsHeaderColumn(control)) {
    const bool added = header_->Add(control);
    listInfo_.columns = std::min<int>(header_->GetCount(), kMaxListColumns);
    return added;
  }
  if (IListItemUI* item = AsListItem(control)) {
    item->SetOwner(this);
    // The count before the append is the new row's index: with three rows present it gets 3. It
    // must be read before body_->Add raises the count.
    item->SetIndex(GetCount());
    return body_->Add(control);
  }
  // A control that is neither header, column nor list item becomes a child of the list itself and
  // does not appear among the rows.
  return CVerticalLayoutUI::Add(control);
}

bool CListUI::AddAt(CControlUI* control, int index) {
  if (control == nullptr) return false;
  if (IsHeader(control) || IsHeaderColumn(control)) {
    // The index is not used for a header; its place is fixed by Add.
    if (IsHeader(control)) return Add(control);
    const bool added = header_->AddAt(control, index);
    listInfo_.columns = std::min<int>(header_->GetCount(), kMaxListColumns);
    return added;
  }
  IListItemUI* item = AsListItem(control);
  if (item == nullptr) return CVerticalLayoutUI::AddAt(control, index);
  // An index equal to the count is allowed and appends.
  if (index < 0 || index > GetCount()) return false;
  if (!body_->AddAt(control, index)) return false;
  item->SetOwner(this);
  item->SetIndex(index);
  // The new row already has its number, so only the rows behind it are renumbered.
  RenumberItems(index + 1);
  // Rows at or behind the insertion moved down by one, and stored indexes must follow: inserting
  // at 2 turns a current row 2 into 3. A value of -1 is below any valid index and stays.
  if (curSel_ >= index) ++curSel_;
  for (int i = 0; i < selection_.GetSize(); ++i) {
    const int entry = SelectionAt(i);
    // With {2, 3} and an insertion at 2 the selection passes through {3, 3} before it becomes {3,
    // 4}; SetAt allows for that.
    if (entry >= index) SetSelectionAt(i, entry + 1);
  }
  if (expandedItem_ >= index) ++expandedItem_;
  return true;
}

bool CListUI::Remove(CControlUI* control) {
  if (control == nullptr) return false;
  // The list relies on its header and its body throughout, so neither can be taken out this way.
  if (control == header_ || control == body_) return false;
  if (IsHeader(control)) return CVerticalLayoutUI::Remove(control);
  if (IsHeaderColumn(control)) {
    const bool removed = header_->Remove(control);
    listInfo_.columns = std::min<int>(header_->GetCount(), kMaxListColumns);
    return removed;
  }
  // The place is looked up while the control is still in the body; after the removal the pointer
  // is not used again.
  const int index = BodyIndexOf(control);
  if (index < 0) return CVerticalLayoutUI::Remove(control);
  if (!body_->RemoveAt(index)) return false;
  RenumberItems(index);
  // Must be read before ForgetRemovedIndex, which resets curSel_ to -1 when it is the removed row.
  const bool wasCurrent = curSel_ == index;
  ForgetRemovedIndex(index);
  // The nearest selectable item before the removed one, else the first.
  if (wasCurrent) SelectItem(FindSelectable(std::max<int>(index - 1, 0), false), false);
  return true;
}

bool CListUI::RemoveAt(int index) {
  // The index counts the list's own children, not its rows, and the header and the body are
  // refused. Rows are removed by index through RemoveItemAt.
  CControlUI* child = CVerticalLayoutUI::GetItemAt(index);
  if (child == nullptr || child == header_ || child == body_) return false;
  return CVerticalLayoutUI::Remove(child);
}

void CListUI::RemoveAll() {
  // The indexes are dropped before the rows go, so that code running during the removal finds no
  // selection pointing at a vanished row. The header and its columns stay.
  curSel_ = -1;
  expandedItem_ = -1;
  selection_.Clear();
  body_->RemoveAll();
}

bool CListUI::RemoveItemAt(int index, bool clearSelection) {
  if (!body_->RemoveAt(index)) return false;
  RenumberItems(index);
  // Unlike Remove, this selects no replacement when the current row goes. The indexes are
  // corrected before DeselectAllItems, which looks the rows up by them.
  ForgetRemovedIndex(index);
  if (clearSelection) DeselectAllItems();
  return true;
}

void CListUI::RenumberItems(int from) {
  const int count = body_->GetCount();
  for (int i = std::max<int>(from, 0); i < count; ++i) {
    // Null entries, controls that are no list items, take up a number but are told nothing.
    if (IListItemUI* item = body_->ListItemAt(i)) item->SetIndex(i);
  }
}

int CListUI::BodyIndexOf(CControlUI* control) const {
  // An item's own index is its place unless someone moved it behind the
  // list's back; only then is the body searched.
  if (IListItemUI* item = AsListItem(control)) {
    const int hint = item->GetIndex();
    // The stored index is believed only if the body really has this control there, so an outdated
    // one costs a search but gives no wrong answer.
    if (hint >= 0 && body_->GetItemAt(hint) == control) return hint;
  }
  return body_->GetItemIndex(control);
}

void CListUI::ForgetRemovedIndex(int index) {
  // Runs backwards, so that erasing an entry does not shift those still to be visited. Removing
  // row 4 from {4, 1, 6} first turns 6 into 5, keeps 1, then erases 4, leaving {1, 5}.
  for (int i = selection_.GetSize() - 1; i >= 0; --i) {
    const int entry = SelectionAt(i);
    if (entry == index) {
      selection_.RemoveAt(i);
    } else if (entry > index) {
      SetSelectionAt(i, entry - 1);
    }
  }
  if (curSel_ == index) {
    curSel_ = -1;
  } else if (curSel_ > index) {
    --curSel_;
  }
  if (expandedItem_ == index) {
    expandedItem_ = -1;
  } else if (expandedItem_ > index) {
    --expandedItem_;
  }
}

// ---- Selection ----

int CListUI::SelectionAt(int position) const { return selection_.At(position); }
void CListUI::SetSelectionAt(int position, int index) { selection_.SetAt(position, index); }
bool CListUI::IsInSelection(int index) const { return selection_.Contains(index); }
void CListUI::AddSelectionEntry(int index) { selection_.Add(index); }

void CListUI::RemoveSelectionEntry(int index) {
  const int position = selection_.PositionOf(index);
  if (position >= 0) selection_.RemoveAt(position);
}

int CListUI::GetListKind() const { return kListKindList; }
ListInfo* CListUI::GetListInfo() { return &listInfo_; }
// Returns the row selected first, while curSel_ follows the row selected last. After adding 7 to a
// selection of 4 this gives 4 and curSel_ is 7.
int CListUI::GetCurSel() const { return selection_.IsEmpty() ? -1 : SelectionAt(0); }

bool CListUI::SelectItem(int index, bool takeFocus) {
  // Runs before the index is checked, so a negative index, as passed on from a search without a
  // result, clears the selection and returns false.
  DeselectAllItems();
  if (index < 0) return false;
  CControlUI* control = GetItemAt(index);
  IListItemUI* item = AsListItem(control);
  if (item == nullptr) return false;
  ControlLifeGuard self(this);
  ControlLifeGuard guard(control);
  if (!item->Select(true)) return false;
  // The item's Select ran the nested call, which sent "itemselect"; its
  // handler may have refilled, emptied or reordered the list, or deleted
  // the item or the list. Only an item still in its place and selected is
  // committed.
  if (!self.IsAlive() || !guard.IsAlive() || GetItemAt(index) != control || !item->IsSelected()) return false;
  // DeselectAllItems left curSel_ at -1, so it equals index here only if the nested call has
  // already committed this row. In that case "itemselect" is not sent a second time below.
  const int previous = curSel_;
  curSel_ = index;
  AddSelectionEntry(index);
  // Must follow the assignment to curSel_, since EnsureVisible does nothing while there is no
  // current row.
  EnsureVisible(index);
  // The focus change notifies too, and its handlers may delete the list.
  if (takeFocus) control->SetFocus();
  // The row was selected, so the result is true, but with the list gone no member may be touched
  // any more.
  if (!self.IsAlive()) return true;
  if (previous != index && manager_ != nullptr) manager_->SendNotification(this, L"itemselect", index, 0);
  return true;
}

bool CListUI::AddToSelection(int index, bool takeFocus) {
  // Without multiple selection this replaces the selection, which keeps it at one entry.
  if (!multiSelect_) return SelectItem(index, takeFocus);
  if (index < 0) return false;
  CControlUI* control = GetItemAt(index);
  // Taken from the body's array, which spares the lookup by interface name for each row of a
  // select-all.
  IListItemUI* item = body_->ListItemAt(index);
  if (item == nullptr || IsInSelection(index)) return false;
  ControlLifeGuard self(this);
  ControlLifeGuard guard(control);
  if (!item->SelectMulti(true)) return false;
  // As in SelectItem: the nested call's "itemselect" may have changed or
  // deleted the list.
  if (!self.IsAlive() || !guard.IsAlive() || GetItemAt(index) != control || !item->IsSelected()) return false;
  curSel_ = index;
  AddSelectionEntry(index);
  // During SelectAllItems this only adds to the pending scroll; otherwise it scrolls at once.
  FollowSelection(index);
  if (takeFocus) control->SetFocus();
  if (!self.IsAlive()) return true;
  if (manager_ != nullptr) manager_->SendNotification(this, L"itemselect", index, 0);
  return true;
}

bool CListUI::DeselectItem(int index, bool others) {
  if (!multiSelect_) return false;
  // With others set, index names the row to keep, not the one to deselect.
  if (others) {
    for (int i = selection_.GetSize() - 1; i >= 0; --i) {
      const int entry = SelectionAt(i);
      if (entry == index) continue;
      // The entry goes before the item is told, so an item that calls back into DeselectItem finds
      // itself no longer listed and the call ends there. Walking backwards keeps the remaining
      // positions valid.
      selection_.RemoveAt(i);
      if (IListItemUI* item = AsListItem(GetItemAt(entry))) item->SelectMulti(false);
    }
    // The current selection must not stay on an item just deselected.
    if (curSel_ != index) curSel_ = IsInSelection(index) ? index : -1;
    return true;
  }
  if (index < 0) return false;
  CControlUI* control = GetItemAt(index);
  IListItemUI* item = AsListItem(control);
  // A disabled row cannot be deselected one at a time; it keeps its place in the selection.
  if (item == nullptr || !control->IsEnabled() || !IsInSelection(index)) return false;
  if (!item->SelectMulti(false)) return false;
  // Harmless if the item's own call has already taken the entry out. The current row becomes -1
  // and does not pass to another selected row.
  RemoveSelectionEntry(index);
  if (curSel_ == index) curSel_ = -1;
  return true;
}

void CListUI::SelectAllItems() {
  // Scrolling moves every item: once per item it made select-all quadratic.
  // A pass started by a handler inside another one leaves the scroll to the
  // outer pass.
  const bool outermost = !selectingAll_;
  if (outermost) {
    selectingAll_ = true;
    pendingScrollY_ = 0;
  }
  ControlLifeGuard self(this);
  // The count is read anew in each round, because handlers may add or remove rows during the pass.
  for (int i = 0; i < GetCount(); ++i) {
    CControlUI* control = GetItemAt(i);
    IListItemUI* item = body_->ListItemAt(i);
    if (item == nullptr || !control->IsVisible() || !control->IsEnabled()) continue;
    // The item reports itself through AddToSelection, whose "itemselect"
    // handlers may remove it, change the list or delete it.
    ControlLifeGuard guard(control);
    if (!item->SelectMulti(true)) continue;
    // Returns without resetting selectingAll_, which would be a write into the deleted list.
    if (!self.IsAlive()) return;
    if (!guard.IsAlive() || GetItemAt(i) != control || !item->IsSelected()) continue;
    // The item's call back has usually listed the row by now; Add ignores an index it already
    // holds, so this only fills the gap when it has not.
    AddSelectionEntry(i);
    curSel_ = i;
  }
  if (!outermost) return;
  // Reset before the scroll, so that a selection made from then on scrolls by itself again.
  selectingAll_ = false;
  Scroll(0, pendingScrollY_);
}

void CListUI::DeselectAllItems() {
  // The items may call back into the list while they deselect: work on a
  // copy and empty the list first.
  CListSelection listed;
  std::swap(listed, selection_);
  curSel_ = -1;
  for (int i = 0; i < listed.GetSize(); ++i) {
    CControlUI* control = GetItemAt(listed.At(i));
    // AsListItem passes a null control on as a null item, and testing the item first keeps
    // IsEnabled from being called on nothing.
    IListItemUI* item = AsListItem(control);
    if (item != nullptr && control->IsEnabled()) item->SelectMulti(false);
  }
}

void CListUI::SetMultiSelect(bool multiSelect) {
  multiSelect_ = multiSelect;
  // Switching off drops the whole selection, even a single row; switching on keeps what is
  // selected.
  if (!multiSelect) DeselectAllItems();
}

bool CListUI::IsMultiSelect() const { return multiSelect_; }
int CListUI::GetSelectionCount() const { return selection_.GetSize(); }

int CListUI::GetNextSelected(int index) const {
  if (selection_.IsEmpty()) return -1;
  // A negative index starts the walk, and each result is passed in to get the next. With {5, 2}
  // selected, -1 gives 5, 5 gives 2 and 2 gives -1. An index that is not selected also gives -1,
  // so deselecting the row just returned ends the walk.
  if (index < 0) return SelectionAt(0);
  const int position = selection_.PositionOf(index);
  if (position < 0 || position + 1 >= selection_.GetSize()) return -1;
  return SelectionAt(position + 1);
}

CListHeaderUI* CListUI::GetHeader() const { return header_; }
CContainerUI* CListUI::GetBody() const { return body_; }
IListTextProvider* CListUI::GetTextProvider() const { return textProvider_; }
void CListUI::SetTextProvider(IListTextProvider* provider) { textProvider_ = provider; }

bool CListUI::ExpandItem(int index, bool expand) {
  // Unless several rows may be open, the open one is closed first, whichever row index names. The
  // index itself is used only when expanding.
  if (expandedItem_ >= 0 && !listInfo_.multiExpanding) {
    if (IListItemUI* item = AsListItem(GetItemAt(expandedItem_))) item->Expand(false);
    expandedItem_ = -1;
  }
  if (expand) {
    CControlUI* control = GetItemAt(index);
    IListItemUI* item = AsListItem(control);
    if (item == nullptr || !control->IsVisible()) return false;
    // Set before the call, so that the item's Expand already finds itself recorded as the expanded
    // row; a refusal takes it back.
    expandedItem_ = index;
    if (!item->Expand(true)) {
      expandedItem_ = -1;
      return false;
    }
  }
  RequestLayout();
  return true;
}

int CListUI::GetExpandedItem() const { return expandedItem_; }

void CListUI::SetFixedScrollBar(bool fixed) {
  fixedScrollBar_ = fixed;
  // The body reserves the bar's strip during layout, so the change shows only after a new one.
  RequestLayout();
}

// ---- Scrolling ----

void CListUI::EnsureVisible(int index) {
  if (curSel_ < 0) return;
  CControlUI* item = GetItemAt(index);
  if (item == nullptr) return;
  Scroll(0, ScrollToShow(item->GetPos()));
}

int CListUI::ScrollToShow(const RECT& rc) const {
  // The band is the part of the body where a row is fully visible: without the insets and without
  // a shown horizontal bar.
  CUiRect band = body_->GetPos();
  const CUiRect inset = body_->GetInset();
  band.top += inset.top;
  band.bottom -= inset.bottom;
  CScrollBarUI* horizontal = body_->GetHorizontalScrollBar();
  if (IsShown(horizontal)) band.bottom -= horizontal->GetFixedHeight();
  int dy = 0;
  // With a band of 100..300 a row at 310..330 gives 30 and one at 80..100 gives -20. A row that
  // sticks out at both ends is aligned by its bottom, as the second test overrides the first.
  if (rc.top < band.top) dy = rc.top - band.top;
  if (rc.bottom > band.bottom) dy = rc.bottom - band.bottom;
  return dy;
}

void CListUI::FollowSelection(int index) {
  if (!selectingAll_) {
    EnsureVisible(index);
    return;
  }
  // The step EnsureVisible would take, with the items where a scroll to the
  // pending position would have put them: only shown, non-floating items
  // move, and only a shown vertical bar scrolls, within its range.
  CControlUI* item = GetItemAt(index);
  CScrollBarUI* vertical = body_->GetVerticalScrollBar();
  if (curSel_ < 0 || item == nullptr || !IsShown(vertical)) return;
  const int current = vertical->GetScrollPos();
  // The position the bar would have if the scrolls collected so far had been carried out.
  const int pending = current + pendingScrollY_;
  CUiRect rc = item->GetPos();
  if (item->IsVisible() && !item->IsFloat()) rc.Offset(0, -pendingScrollY_);
  // With the bar at 50, 100 pending and a band of 0..300, a row at 600..620 counts as 500..520 and
  // needs 220 more. The target is 150 + 220 = 370, so 320 becomes pending, which would bring the
  // row to 280..300. The sum is formed in 64 bits so that it cannot overflow before it is limited
  // to the bar's range.
  const long long target = static_cast<long long>(pending) + ScrollToShow(rc);
  const int reached =
      static_cast<int>(std::min<long long>(std::max<long long>(target, 0), vertical->GetScrollRange()));
  pendingScrollY_ = reached - current;
}

void CListUI::Scroll(int dx, int dy) {
  // A zero step is dropped, so selecting a row already in view does not move or repaint the body.
  if (dx == 0 && dy == 0) return;
  const CUiSize pos = body_->GetScrollPos();
  body_->SetScrollPos(pos.cx + dx, pos.cy + dy, true);
}

// The rows are stacked in the body, so padding, delayed destruction and scrolling are settings of
// the body; the list's own layout only stacks the header and the body.
int CListUI::GetChildPadding() const { return body_->GetChildPadding(); }
void CListUI::SetChildPadding(int padding) { body_->SetChildPadding(padding); }
bool CListUI::IsDelayedDestroy() const { return body_->IsDelayedDestroy(); }
void CListUI::SetDelayedDestroy(bool delayed) { body_->SetDelayedDestroy(delayed); }
CUiSize CListUI::GetScrollPos() const { return body_->GetScrollPos(); }
CUiSize CListUI::GetScrollRange() const { return body_->GetScrollRange(); }
void CListUI::SetScrollPos(int cx, int cy, bool notify) { body_->SetScrollPos(cx, cy, notify); }

// The list's own step size (the "scrollstepsize" attribute) drives the line
// steps; without one the body's default step applies.
void CListUI::LineUp() {
  if (scrollStepSize_ == 0) return body_->LineUp();
  // The step is a distance, which Scroll adds to the current position: a step size of 30 moves the
  // view up by 30. The qualified call reads the list's own value.
  Scroll(0, -CVerticalLayoutUI::GetScrollStepSize());
}

void CListUI::LineDown() {
  if (scrollStepSize_ == 0) return body_->LineDown();
  Scroll(0, CVerticalLayoutUI::GetScrollStepSize());
}

void CListUI::LineLeft() {
  if (scrollStepSize_ == 0) return body_->LineLeft();
  // One step size serves both directions; there is no separate horizontal one.
  Scroll(-CVerticalLayoutUI::GetScrollStepSize(), 0);
}

void CListUI::LineRight() {
  if (scrollStepSize_ == 0) return body_->LineRight();
  Scroll(CVerticalLayoutUI::GetScrollStepSize(), 0);
}

// Page and end jumps have no setting in the list, so the body decides how far they go.
void CListUI::PageUp() { body_->PageUp(); }
void CListUI::PageDown() { body_->PageDown(); }
void CListUI::HomeUp() { body_->HomeUp(); }
void CListUI::EndDown() { body_->EndDown(); }
void CListUI::PageLeft() { body_->PageLeft(); }
void CListUI::PageRight() { body_->PageRight(); }
void CListUI::HomeLeft() { body_->HomeLeft(); }
void CListUI::EndRight() { body_->EndRight(); }
void CListUI::EnableScrollBar(bool vertical, bool horizontal) {
  // The scroll bars belong to the body, and the getters below return the body's bars, not bars of
  // the list's own layout.
  body_->EnableScrollBar(vertical, horizontal);
}
CScrollBarUI* CListUI::GetVerticalScrollBar() const { return body_->GetVerticalScrollBar(); }
CScrollBarUI* CListUI::GetHorizontalScrollBar() const { return body_->GetHorizontalScrollBar(); }

}  // namespace Dovra
