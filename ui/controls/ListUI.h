// The list control: a vertical layout holding a column header and a body of
// items, with single or multiple selection, one expanded item, keyboard and
// wheel handling, and the display settings its items share (ListInfo).
//
// Items reach their owner only through the interfaces declared here, so the
// same items serve other owners too: the combo box's drop-down holds a list,
// the menu and the tree view derive from it. The list kind tells an item
// which owner it serves.
//
// UI thread only.
#pragma once

#include <windows.h>

#include "ui/controls/ListSelection.h"
#include "ui/core/PointerArray.h"
#include "ui/core/VerticalLayoutUI.h"

namespace Dovra {

class CListHeaderUI;
class CListUI;

enum ListKind : int {
  kListKindList = 0,
  kListKindComboBox = 1,
  kListKindTreeView = 2,
  kListKindMenu = 3,
};

// Columns beyond this many are laid out but get no column rectangle.
constexpr int kMaxListColumns = 32;

// Display settings a list shares with its items (by reference).
struct ListInfo {
  int columns = 0;  // Header columns, at most kMaxListColumns.
  int font = -1;    // Font id of the items; -1 is the default font.
  UINT textStyle = DT_VCENTER | DT_SINGLELINE;
  bool alternateRows = false;  // Odd rows get no own background colour or image.
  bool showRowLine = false;
  bool showColumnLine = false;
  bool showHtml = false;  // Item texts are markup.
  bool multiExpanding = false;
  bool rightButtonSelect = false;
  int rowLineHeight = 1;
  int columnLineWidth = 1;
  DWORD textColor = 0xFF000000;
  DWORD bkColor = 0;  // 0: none.
  DWORD selectedTextColor = 0xFF000000;
  DWORD selectedBkColor = 0xFFC1E3FF;
  DWORD hotTextColor = 0xFF000000;
  DWORD hotBkColor = 0xFFE9F5FF;
  DWORD disabledTextColor = 0xFFCCCCCC;
  DWORD disabledBkColor = 0xFFFFFFFF;
  DWORD lineColor = 0;  // 0: no row or column lines.
  RECT textPadding = {0, 0, 0, 0};
  RECT columnRects[kMaxListColumns] = {};  // The header columns after each layout.
  StringW bkImage;
  StringW hotImage;
  StringW disabledImage;
  StringW selectedImage;
};

// What an item needs of whoever holds it.
class IListOwnerUI {
 public:
  virtual int GetListKind() const = 0;
  virtual ListInfo* GetListInfo() = 0;
  // The first entry of the selection list, -1 when nothing is selected.
  virtual int GetCurSel() const = 0;
  virtual bool SelectItem(int index, bool takeFocus = false) = 0;
  virtual bool AddToSelection(int index, bool takeFocus = false) = 0;
  virtual bool DeselectItem(int index, bool others = false) = 0;
  // The owner's event handler, for items that pass events on.
  virtual void HandleEvent(ControlEvent& event) = 0;

 protected:
  ~IListOwnerUI() = default;
};

// Supplies the cell texts of multi-column text items.
class IListTextProvider {
 public:
  virtual StringW GetItemText(CControlUI* item, int index, int column) = 0;

 protected:
  ~IListTextProvider() = default;
};

class IListUI : public IListOwnerUI {
 public:
  virtual CListHeaderUI* GetHeader() const = 0;
  virtual CContainerUI* GetBody() const = 0;
  virtual IListTextProvider* GetTextProvider() const = 0;
  virtual void SetTextProvider(IListTextProvider* provider) = 0;
  virtual bool ExpandItem(int index, bool expand = true) = 0;
  virtual int GetExpandedItem() const = 0;
  virtual void SetMultiSelect(bool multiSelect) = 0;
  virtual bool IsMultiSelect() const = 0;
  virtual void SelectAllItems() = 0;
  virtual void DeselectAllItems() = 0;
  virtual int GetSelectionCount() const = 0;
  // A negative index gives the first entry; otherwise the entry after the
  // index's place in the selection list, or -1.
  virtual int GetNextSelected(int index) const = 0;

 protected:
  ~IListUI() = default;
};

// Implemented by every list item.
class IListItemUI {
 public:
  virtual int GetIndex() const = 0;
  virtual void SetIndex(int index) = 0;
  virtual IListOwnerUI* GetOwner() = 0;
  // Stores the control's "IListOwner" answer (null when it has none).
  virtual void SetOwner(CControlUI* owner) = 0;
  virtual bool IsSelected() const = 0;
  virtual bool Select(bool select = true) = 0;
  virtual bool SelectMulti(bool select = true) = 0;
  virtual bool IsExpanded() const = 0;
  virtual bool Expand(bool expand = true) = 0;
  virtual void DrawItemText(HDC dc, const RECT& rc) = 0;

 protected:
  ~IListItemUI() = default;
};

// The control's "ListItem" answer, or null.
IListItemUI* AsListItem(CControlUI* control);

// The body: the vertical layout that holds a list's items.
class CListBodyUI : public CVerticalLayoutUI {
 public:
  explicit CListBodyUI(CListUI* owner);

  // Mouse events the body does not take go to the owning list.
  void HandleEvent(ControlEvent& event) override;
  // Sets the bars directly, moves the items and the header columns; sends
  // no "scroll".
  void SetScrollPos(int cx, int cy, bool notify = true) override;
  // The owning list's step.
  int GetScrollStepSize() const override;

  // The body keeps each child's "ListItem" answer beside it, so that index
  // bookkeeping over many items costs no name look-ups.
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  void RemoveAll() override;
  bool SetItemIndex(CControlUI* control, int index) override;
  // The "ListItem" part of the child at index; null for other children and
  // outside 0..count-1.
  IListItemUI* ListItemAt(int index) const;

 protected:
  // Reserves the vertical bar's width with the list's fixed-scroll-bar flag.
  CUiRect StackArea() const override;
  // The header's width across, tiled items' rows down.
  void AdjustNeededSize(const RECT& area, int& cxNeeded, int& cyNeeded) override;

 private:
  CListUI* owner_;  // The list that owns this body.
  // IListItemUI* (or null) of each child, at the child's own index in items_.
  CPointerArray listItems_;
};

class CListUI : public CVerticalLayoutUI, public IListUI {
 public:
  // Creates the header (the first child) and the body; both are owned.
  CListUI();
  ~CListUI() override;

  StringW GetClassName() const override;  // "List"
  // "List" this, "IList" and "IListOwner" the list interfaces.
  void* GetInterfaceByName(const StringW& name) override;
  void SetPos(const RECT& rc, bool invalidate = true) override;
  void Move(int dx, int dy, bool invalidate = true) override;
  void HandleEvent(ControlEvent& event) override;
  void SetAttribute(const StringW& name, const StringW& value) override;

  // ---- IContainerUI: items live in the body ----
  CControlUI* GetItemAt(int index) const override;
  int GetCount() const override;
  // A header's place among the list's children, a column's in the header,
  // else the item's in the body.
  int GetItemIndex(CControlUI* control) const override;
  // Items keep their indexes, the selection and the current selection right.
  bool SetItemIndex(CControlUI* control, int index) override;
  // A header (first child, replacing an empty current header), a header
  // column (into the header), an item (into the body, owned by this list)
  // or any other control (a child of the list itself).
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  // The current header and the body are never removed (false): the list
  // keeps using them.
  bool Remove(CControlUI* control) override;
  // Removes a child of the list itself (not an item); see Remove.
  bool RemoveAt(int index) override;
  void RemoveAll() override;
  // Removes the body item at index; with clearSelection nothing stays
  // selected, otherwise the selection follows the remaining items.
  bool RemoveItemAt(int index, bool clearSelection);

  // ---- Container operations that act on the body ----
  int GetChildPadding() const override;
  void SetChildPadding(int padding) override;
  bool IsDelayedDestroy() const override;
  void SetDelayedDestroy(bool delayed) override;
  CUiSize GetScrollPos() const override;
  CUiSize GetScrollRange() const override;
  void SetScrollPos(int cx, int cy, bool notify = true) override;
  void LineUp() override;
  void LineDown() override;
  void PageUp() override;
  void PageDown() override;
  void HomeUp() override;
  void EndDown() override;
  void LineLeft() override;
  void LineRight() override;
  void PageLeft() override;
  void PageRight() override;
  void HomeLeft() override;
  void EndRight() override;
  void EnableScrollBar(bool vertical = true, bool horizontal = false) override;
  CScrollBarUI* GetVerticalScrollBar() const override;
  CScrollBarUI* GetHorizontalScrollBar() const override;

  // ---- IListOwnerUI / IListUI ----
  int GetListKind() const override;
  ListInfo* GetListInfo() override;
  int GetCurSel() const override;
  bool SelectItem(int index, bool takeFocus = false) override;
  bool AddToSelection(int index, bool takeFocus = false) override;
  bool DeselectItem(int index, bool others = false) override;
  CListHeaderUI* GetHeader() const override;
  CContainerUI* GetBody() const override;
  IListTextProvider* GetTextProvider() const override;
  void SetTextProvider(IListTextProvider* provider) override;
  bool ExpandItem(int index, bool expand = true) override;
  int GetExpandedItem() const override;
  void SetMultiSelect(bool multiSelect) override;
  bool IsMultiSelect() const override;
  // Every visible, enabled item that accepts SelectMulti(true) is listed and
  // becomes current, in index order. Each item that becomes selected reports
  // itself through AddToSelection ("itemselect" with its index), but the body
  // scrolls once, after the last one, to where following each item in turn
  // would have taken it. A handler that deletes the list ends the pass.
  void SelectAllItems() override;
  void DeselectAllItems() override;
  int GetSelectionCount() const override;
  int GetNextSelected(int index) const override;

  // The index that keeps the selection (-1 for none).
  int GetCurrentSelection() const { return curSel_; }
  // Scrolls the body so that the item at index is inside its visible band.
  void EnsureVisible(int index);
  void Scroll(int dx, int dy);
  bool IsFixedScrollBar() const { return fixedScrollBar_; }
  void SetFixedScrollBar(bool fixed);
  bool IsScrollSelect() const { return scrollSelect_; }
  void SetScrollSelect(bool scrollSelect) { scrollSelect_ = scrollSelect; }

 protected:
  // Index bookkeeping after the body changed: items from `from` on get their
  // place as index.
  void RenumberItems(int from);
  // The control's place in the body, -1 when it is not an item there.
  int BodyIndexOf(CControlUI* control) const;
  // The selection list and the current selection after the item at index
  // was removed (its entry dropped, later ones moved down).
  void ForgetRemovedIndex(int index);
  bool IsInSelection(int index) const;
  void AddSelectionEntry(int index);
  void RemoveSelectionEntry(int index);
  int SelectionAt(int position) const;
  void SetSelectionAt(int position, int index);
  // Column count and rectangles from the header's items.
  void CopyColumnRects();
  // How far the body must scroll down (negative: up) to show a rectangle
  // inside its visible band.
  int ScrollToShow(const RECT& rc) const;
  // EnsureVisible, or during SelectAllItems the same step taken on the
  // pending scroll position only.
  void FollowSelection(int index);

  bool fixedScrollBar_ = false;
  bool scrollSelect_ = false;
  int curSel_ = -1;
  bool multiSelect_ = false;
  CListSelection selection_;
  // While SelectAllItems runs: where the body's vertical scroll would be by
  // now, relative to where it is.
  bool selectingAll_ = false;
  int pendingScrollY_ = 0;
  int expandedItem_ = -1;
  IListTextProvider* textProvider_ = nullptr;  // Borrowed.
  CListBodyUI* body_ = nullptr;                // A child of this list.
  CListHeaderUI* header_ = nullptr;            // A child of this list.
  ListInfo listInfo_;
};

}  // namespace Dovra
