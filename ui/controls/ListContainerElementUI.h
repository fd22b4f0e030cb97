// The list item that holds other controls: a horizontal layout that selects
// itself through its owner like the text items, paints the item background
// behind its children and, in a list with a header, puts its children under
// the header's columns. In a plain list, items with a fixed width narrower
// than the list are tiled row by row. The menu item and the tree node are
// built on it.
//
// UI thread only.
#pragma once

#include "ui/controls/ListUI.h"
#include "ui/core/HorizontalLayoutUI.h"

namespace Dovra {

class CListContainerElementUI : public CHorizontalLayoutUI, public IListItemUI {
 public:
  CListContainerElementUI();
  ~CListContainerElementUI() override;

  StringW GetClassName() const override;  // "ListContainerElementUI"
  // "ListItem" the item interface, "ListContainerElement" this.
  void* GetInterfaceByName(const StringW& name) override;
  UINT GetControlFlags() const override;
  bool Activate() override;
  void SetPos(const RECT& rc, bool invalidate = true) override;
  void SetVisible(bool visible = true) override;
  void SetEnabled(bool enable = true) override;
  void HandleEvent(ControlEvent& event) override;
  void SetAttribute(const StringW& name, const StringW& value) override;
  // The item background, then the container's painting.
  bool PaintContent(HDC dc, const RECT& paint, CControlUI* stop) override;
  virtual void PaintItemBackground(HDC dc, const RECT& item);

  // ---- IListItemUI ----
  int GetIndex() const override;
  void SetIndex(int index) override;
  IListOwnerUI* GetOwner() override;
  void SetOwner(CControlUI* owner) override;
  bool IsSelected() const override;
  bool Select(bool select = true) override;
  bool SelectMulti(bool select = true) override;
  bool IsExpanded() const override;
  bool Expand(bool expand = true) override;
  void DrawItemText(HDC dc, const RECT& rc) override;  // Nothing: children draw.

  UINT GetButtonState() const { return buttonState_; }

 protected:
  // The width of the body's child area, which tiled items share out.
  int TileRoom() const;

  int index_ = -1;
  bool selected_ = false;
  UINT buttonState_ = 0;
  IListOwnerUI* owner_ = nullptr;
  CControlUI* ownerControl_ = nullptr;  // The control that answered owner_.
};

}  // namespace Dovra
