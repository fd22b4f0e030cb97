// Shows exactly one child, the selected page, over the whole client area
// ("TabLayout"). Selecting another page sends "tabselect" with wParam the
// new index and lParam the old one (-1 when there was none). Buttons and
// options can be bound to a tab layout; the animated tab layout derives
// from it.
#pragma once

#include "ui/core/ContainerUI.h"

namespace Dovra {

class CTabLayoutUI : public CContainerUI {
 public:
  CTabLayoutUI();
  ~CTabLayoutUI() override;

  StringW GetClassName() const override;  // "TabLayout"
  void* GetInterfaceByName(const StringW& name) override;

  // The first visible page added while nothing is selected becomes the
  // selection; every other page is hidden. Inserting at or before the
  // selection keeps the same page selected.
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  // Removing the selected page selects page 0 (or nothing), without a
  // notification.
  bool Remove(CControlUI* control) override;
  void RemoveAll() override;
  // Places only the selected page (and floating children).
  void SetPos(const RECT& rc, bool invalidate = true) override;
  // "selectedid": the page index to select.
  void SetAttribute(const StringW& name, const StringW& value) override;

  // -1 when nothing is selected.
  int GetCurSel() const { return currentSel_; }
  // False when the control is not a page.
  virtual bool SelectItem(CControlUI* control);
  // False for an index outside the pages; true without a change for the
  // current one. Otherwise shows and focuses the page, hides the others and
  // sends "tabselect" synchronously.
  virtual bool SelectItem(int index);

 protected:
  int currentSel_ = -1;
};

}  // namespace Dovra
