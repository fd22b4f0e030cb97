// The combo box: a box that paints its body and arrow images and the text of
// the chosen item, and drops down a popup window (CComboBoxWnd, with a paint
// manager of its own) holding a CListUI with the items. Items added to the
// combo box are list items that live in that popup list; choosing one hides
// the popup and shows its text in the box. The popup window is made when the
// control initialises, then only shown and hidden, and goes with the control.
//
// UI thread only.
#pragma once

#include "ui/controls/ListUI.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/StateImages.h"
#include "ui/core/WindowWnd.h"

namespace Dovra {

class CComboBoxUI;
class CVerticalLayoutUI;

class CComboBoxWnd : public CWindowWnd, public INotifyUI {
 public:
  // Makes the list, bound to this popup's manager.
  CComboBoxWnd();

  // Creates the popup window hidden, owned by the owner's window.
  void Init(CComboBoxUI* owner);
  // Shows the popup under the box (above it when the work area ends below),
  // or hides it.
  void DropDown(bool show);
  // The owner is going away: the popup forgets it and its window closes.
  void Detach();

  CListUI* GetList() const { return list_; }
  CPaintManagerUI& GetManager() { return manager_; }

  const wchar_t* WindowClassName() const override;  // "ComboWnd"
  UINT WindowClassStyle() const override;
  LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Clears the owner's link and deletes this.
  void OnWindowDestroyed(HWND window) override;
  void Notify(Notification& msg) override;

 private:
  ~CComboBoxWnd() override;
  LRESULT OnCreate();
  // The control under point when it is (inside) a list item, not a bar.
  bool IsOnItem(POINT point) const;

  CPaintManagerUI manager_;
  CComboBoxUI* owner_ = nullptr;
  CVerticalLayoutUI* root_ = nullptr;  // Owned by manager_ once installed.
  bool pressedOnItem_ = false;
  CListUI* list_;  // Owned by root_ once the window exists, else by this.
  bool listInstalled_ = false;
};

class CComboBoxUI : public CContainerUI, public IListOwnerUI {
 public:
  CComboBoxUI();
  // Closes the popup window with the control.
  ~CComboBoxUI() override;

  StringW GetClassName() const override;  // "ComboBox"
  // "ComboBox" this, "IListOwner" the owner part.
  void* GetInterfaceByName(const StringW& name) override;
  UINT GetControlFlags() const override;  // Tab stop and set-cursor.
  // "predropdown", the popup shown, "dropdown".
  bool Activate() override;
  // The selected popup item's text; empty without one.
  StringW GetText() const override;
  // A new rectangle hides the popup first.
  void SetPos(const RECT& rc, bool invalidate = true) override;
  void Move(int dx, int dy, bool invalidate = true) override;
  void SetEnabled(bool enable = true) override;
  // Creates the popup window.
  void OnInitialize() override;
  void HandleEvent(ControlEvent& event) override;
  void SetAttribute(const StringW& name, const StringW& value) override;
  CUiSize MeasureSize(SIZE available) override;
  // The control's own painting; children are not painted.
  bool PaintContent(HDC dc, const RECT& paint, CControlUI* stop) override;
  void PaintStatusImage(HDC dc) override;
  void PaintText(HDC dc) override;

  // ---- IContainerUI: items go to the popup list ----
  bool SetItemIndex(CControlUI* control, int index) override;
  // Only list items; others are refused.
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  // Removes the popup item at index and clears the selection.
  bool RemoveAt(int index) override;
  void RemoveAll() override;

  // ---- IListOwnerUI ----
  int GetListKind() const override;  // kListKindComboBox
  ListInfo* GetListInfo() override;  // None.
  int GetCurSel() const override;    // The popup list's current selection.
  bool SelectItem(int index, bool takeFocus = false) override;
  bool AddToSelection(int index, bool takeFocus = false) override;
  bool DeselectItem(int index, bool others = false) override;

  // The popup; null once its window was destroyed.
  CComboBoxWnd* GetDropWindow() const { return popup_; }
  void ForgetDropWindow() { popup_ = nullptr; }
  // Selects the popup item at index (through the list).
  bool SelectPopupItem(int index);
  CListUI* GetList() const;
  SIZE GetDropBoxSize() const { return dropBoxSize_; }
  const StringW& GetDropBoxAttributeList() const { return dropBoxAttributes_; }
  bool IsShowShadow() const { return showShadow_; }
  UINT GetButtonState() const { return buttonState_; }
  void ClearPushed() { buttonState_ &= ~0x10u; }

 private:
  CComboBoxWnd* popup_;
  DWORD textColor_ = 0;
  DWORD disabledTextColor_ = 0;
  int font_ = -1;
  UINT textStyle_ = DT_VCENTER | DT_SINGLELINE;
  RECT textPadding_ = {0, 0, 0, 0};
  bool showHtml_ = false;
  bool showShadow_ = false;
  UINT buttonState_ = 0;
  StateImages images_;
  SIZE dropBoxSize_ = {0, 150};
  StringW dropBoxAttributes_;
  StateImages arrowImages_;
};

}  // namespace Dovra
