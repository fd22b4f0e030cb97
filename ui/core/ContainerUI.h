// The control that owns, positions, paints and hit-tests child controls: the
// base of every layout, of the list family, the menu, the tree, the rich edit
// and the combo box. The plain container gives every child its whole client
// area; the layouts replace that placement. Optional vertical and horizontal
// scroll bars (owned) scroll the children with the keyboard and the wheel.
#pragma once

#include "ui/core/ControlUI.h"

namespace Dovra {

class CScrollBarUI;
class ControlLifeGuard;

// Child management, answered by GetInterfaceByName("IContainer"). Containers
// that keep their items elsewhere (the list) replace these operations.
class IContainerUI {
 public:
  // Null outside 0..count-1.
  virtual CControlUI* GetItemAt(int index) const = 0;
  // -1 when the control is not a child.
  virtual int GetItemIndex(CControlUI* control) const = 0;
  virtual bool SetItemIndex(CControlUI* control, int index) = 0;
  virtual int GetCount() const = 0;
  virtual bool Add(CControlUI* control) = 0;
  virtual bool AddAt(CControlUI* control, int index) = 0;
  // Deletes the child with auto-destroy (through the manager with
  // delayed-destroy).
  virtual bool Remove(CControlUI* control) = 0;
  virtual bool RemoveAt(int index) = 0;
  virtual void RemoveAll() = 0;

 protected:
  ~IContainerUI() = default;
};

// Child alignment values (the DrawText flag values).
enum : UINT {
  kChildAlignLeft = 0,
  kChildAlignCenter = 1,
  kChildAlignRight = 2,
  kChildVAlignTop = 0,
  kChildVAlignCenter = 4,
  kChildVAlignBottom = 8,
};

class CContainerUI : public CControlUI, public IContainerUI {
 public:
  CContainerUI();
  // Deletes every child at once (with auto-destroy) and both bars.
  ~CContainerUI() override;

  StringW GetClassName() const override;
  // "IContainer" gives the IContainerUI part, "Container" this.
  void* GetInterfaceByName(const StringW& name) override;

  // ---- IContainerUI ----
  CControlUI* GetItemAt(int index) const override;
  int GetItemIndex(CControlUI* control) const override;
  bool SetItemIndex(CControlUI* control, int index) override;
  int GetCount() const override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;

  // ---- Overrides of CControlUI ----
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  // The item rectangle less the stored inset, widened by the scroll ranges
  // and less the bars.
  CUiRect GetClientPos() const override;
  // Every visible child gets the client area (within its own limits).
  void SetPos(const RECT& rc, bool invalidate = true) override;
  void Move(int dx, int dy, bool invalidate = true) override;
  void SetVisible(bool visible = true) override;
  void SetParentVisible(bool visible) override;
  void SetEnabled(bool enable = true) override;
  void SetMouseEnabled(bool enable = true) override;
  CControlUI* FindControl(FindControlProc proc, void* data, UINT flags) override;
  void HandleEvent(ControlEvent& event) override;
  void SetAttribute(const StringW& name, const StringW& value) override;
  bool PaintContent(HDC dc, const RECT& paint, CControlUI* stop) override;

  // ---- Container operations ----
  virtual CUiRect GetInset() const;  // DPI-scaled.
  virtual void SetInset(const RECT& inset);
  virtual int GetChildPadding() const;  // DPI-scaled.
  virtual void SetChildPadding(int padding);
  virtual UINT GetChildAlign() const;
  virtual void SetChildAlign(UINT align);
  virtual UINT GetChildVAlign() const;
  virtual void SetChildVAlign(UINT align);
  virtual bool IsAutoDestroy() const;
  virtual void SetAutoDestroy(bool autoDestroy);
  virtual bool IsDelayedDestroy() const;
  virtual void SetDelayedDestroy(bool delayed);
  virtual bool IsMouseChildEnabled() const;
  virtual void SetMouseChildEnabled(bool enable = true);
  // The index of the nearest visible, enabled "ListItem" child from index on
  // (clamped) in the direction; backwards it falls back to forwards from 0.
  // -1 when none.
  virtual int FindSelectable(int index, bool forward = true) const;
  // (horizontal, vertical); 0 for a missing or hidden bar.
  virtual CUiSize GetScrollPos() const;
  virtual CUiSize GetScrollRange() const;
  // Moves the children by the change of the bars' positions; with notify
  // and a vertical bar sends "scroll".
  virtual void SetScrollPos(int cx, int cy, bool notify = true);
  virtual void SetScrollStepSize(int size);  // Values <= 0 are ignored.
  virtual int GetScrollStepSize() const;     // DPI-scaled; 0 = default.
  virtual void LineUp();
  virtual void LineDown();
  virtual void PageUp();
  virtual void PageDown();
  virtual void HomeUp();
  virtual void EndDown();
  virtual void LineLeft();
  virtual void LineRight();
  virtual void PageLeft();
  virtual void PageRight();
  virtual void HomeLeft();
  virtual void EndRight();
  // Creates or deletes the bars; requests layout.
  virtual void EnableScrollBar(bool vertical = true, bool horizontal = false);
  virtual CScrollBarUI* GetVerticalScrollBar() const;
  virtual CScrollBarUI* GetHorizontalScrollBar() const;

  // Positions the floating child at index against the item rectangle.
  virtual void SetFloatPos(int index);
  // Called by every layout at the end of its placement: rc is the client
  // area without the bars; shows, sizes or hides the bars for the needed
  // extent and lays the container out again when that changes the area.
  virtual void ProcessScrollBar(const RECT& rc, int cxNeeded, int cyNeeded);

 protected:
  // Tells every item whether all its ancestors are visible now; stops when
  // `alive` (may be null) reports this container deleted by a handler.
  void PassVisibilityOn(const ControlLifeGuard* alive);
  // The item rectangle less the (scaled) inset.
  CUiRect InsetRect() const;
  // InsetRect less the space of the scroll bars that are shown: the area the
  // children are laid out and painted in.
  CUiRect ChildArea() const;
  // The line step of the vertical direction: the step size, else the
  // default font's height + 8 (8 without a manager).
  int VerticalLineStep() const;
  int HorizontalLineStep() const;
  // The scrolling itself: the shown bars move to (cx, cy), the laid-out
  // children by as much as the bars moved, and the container repaints when
  // anything moved. Returns how far the bars moved. With each_repaints
  // false a moved child does not repaint itself: the container's one repaint
  // covers it (a child's own would span its old and new places, once per
  // child).
  SIZE ScrollChildren(int cx, int cy, bool each_repaints = true);
  // Deletes a removed child: through the manager's delayed deletion when
  // delayed-destroy is on and there is a manager, else at once.
  void DestroyChild(CControlUI* control);
  // A removed child that is not destroyed leaves the window: its manager
  // forgets it and its subtree, and they keep no pointer to a manager that
  // may go before they do.
  void DetachChild(CControlUI* control);

  CPointerArray items_;   // CControlUI*, in z- and layout order.
  CUiRect inset_;         // Design units.
  int childPadding_ = 0;  // Design units.
  UINT childAlign_ = kChildAlignLeft;
  UINT childVAlign_ = kChildVAlignTop;
  bool autoDestroy_ = true;
  bool delayedDestroy_ = true;
  bool destroying_ = false;  // In the destructor: children go at once.
  bool mouseChildEnabled_ = true;
  int scrollStepSize_ = 0;                       // Design units.
  CScrollBarUI* verticalScrollBar_ = nullptr;    // Owned.
  CScrollBarUI* horizontalScrollBar_ = nullptr;  // Owned.
  StringW verticalScrollBarStyle_;
  StringW horizontalScrollBarStyle_;
};

}  // namespace Dovra
