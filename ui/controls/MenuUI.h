// The controls of a popup menu: CMenuUI, the list that a menu window shows,
// and CMenuElementUI, one item. A MenuElement nested in a MenuElement is an
// item of a cascading sub-menu, which opens in a window of its own (MenuWnd.h)
// when the item is entered, clicked or given the Right key. A click on a
// leaf posts a MenuCommand (MenuCommand.h) to the window that owns the menu
// and closes every menu.
//
// Check and enable states live in an optional map that the menu's opener
// passes to CMenuWnd::OpenMenu (keyed by item name); without it every item
// reads unchecked and, when named, enabled.
//
// UI thread only.
#pragma once

#include "ui/controls/ListContainerElementUI.h"
#include "ui/controls/ListUI.h"
#include "ui/core/NamedPtrMap.h"

namespace Dovra {

class CMenuWnd;

// A value of the state map; owned by whoever owns the map.
struct MenuItemState {
  wchar_t name[256];  // Zero-terminated copy of the key.
  BYTE checked;       // Default 0.
  BYTE enabled;       // Default 1.
};

class CMenuUI : public CListUI {
 public:
  // The header is hidden.
  CMenuUI();
  ~CMenuUI() override;

  StringW GetClassName() const override;  // "Menu"
  void* GetInterfaceByName(const StringW& name) override;
  int GetListKind() const override;  // kListKindMenu
  // The visible items stacked; every visible item gets the widest width.
  CUiSize MeasureSize(SIZE available) override;

  // Only "MenuElement" controls are taken (others: false, -1).
  int GetItemIndex(CControlUI* control) const override;
  bool SetItemIndex(CControlUI* control, int index) override;
  // The new item's own sub-items are hidden here: they show in a sub-menu.
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;

  CMenuWnd* GetMenuWnd() const { return window_; }
  void SetMenuWnd(CMenuWnd* window) { window_ = window; }

 private:
  CMenuWnd* window_ = nullptr;  // The window that shows this menu.
};

class CMenuElementUI : public CListContainerElementUI {
 public:
  // Fixed size 150 x 30.
  CMenuElementUI();
  ~CMenuElementUI() override;

  StringW GetClassName() const override;  // "MenuElementUI"
  void* GetInterfaceByName(const StringW& name) override;
  // Enter opens the sub-menu (or closes a sibling's), leave clears the
  // selection of a leaf, a release on a leaf posts the command.
  void HandleEvent(ControlEvent& event) override;
  // "icon", "iconsize", "checkitem", "ischeck", "isenable", "linetype",
  // "expland", "linecolor", "linepadding", "height"; the rest as the item.
  void SetAttribute(const StringW& name, const StringW& value) override;
  // The own controls' extent or the text's, at least the fixed size; the
  // result is kept as the fixed size.
  CUiSize MeasureSize(SIZE available) override;
  bool PaintContent(HDC dc, const RECT& paint, CControlUI* stop) override;
  void DrawItemText(HDC dc, const RECT& rc) override;

  // Sub-items are shown by the sub-menu's window, never inside the item:
  // they take no part in its layout or hit-testing.
  void SetPos(const RECT& rc, bool invalidate = true) override;
  CControlUI* FindControl(FindControlProc proc, void* data, UINT flags) override;

  // Check and enable state, kept in the hub's state map under the name.
  bool GetChecked() const;
  void SetChecked(bool checked);
  bool GetItemEnabled() const;
  void SetItemEnabled(bool enabled);
  // A separator: 6 high (unless sized otherwise), mouse-transparent, disabled.
  void SetLineType();
  bool IsLineType() const { return lineType_; }
  bool IsCheckItem() const { return checkItem_; }

  // Opens the sub-menu window unless one is open.
  void CreateSubMenu();
  CMenuWnd* GetSubMenu() const { return subMenu_; }
  void ClearSubMenu() { subMenu_ = nullptr; }
  // The children that are items of the sub-menu.
  bool HasSubItems() const;
  // The sub-items shown (they are about to move into the sub-menu).
  void ShowSubItems();
  UINT GetState() const { return buttonState_; }
  void ClearPushed() { buttonState_ &= ~0x10u; }

 protected:
  void DrawItemIcon(HDC dc);
  void DrawExpandIcon(HDC dc);
  // Records (creating when needed) the state of the named item.
  void StoreItemState(const int* checked, const int* enabled);
  MenuItemState* FindState() const;
  // Runs f with the sub-items taken out of the child list.
  template <typename F>
  auto WithoutSubItems(F f) -> decltype(f());
  // The mouse-enter and Right-key part: open the sub-menu or select a leaf.
  void EnterItem();
  void ClickLeaf();
  CMenuUI* OwnerMenu() const;

 private:
  CMenuWnd* subMenu_ = nullptr;  // Deletes itself; clears this link when destroyed.
  bool lineType_ = false;
  DWORD lineColor_ = 0xFFBCBFC4;
  RECT linePadding_ = {29, 0, 7, 0};
  SIZE iconSize_ = {16, 16};
  StringW icon_;
  bool checkItem_ = false;
  bool expandIcon_ = false;
};

}  // namespace Dovra
