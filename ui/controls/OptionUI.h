// A button with a selected state: its own images, colours and font while
// selected, exclusive groups kept by the paint manager, and the
// notifications "selectchanged" (selection changed) and "selectclicked"
// (selected again while selected). Without a group a click toggles it.
// Layout element "Option". UI thread only.
#pragma once

#include "ui/controls/ButtonUI.h"

namespace Dovra {

class COptionUI : public CButtonUI {
 public:
  COptionUI();
  // Leaves its group.
  ~COptionUI() override;

  StringW GetClassName() const override;  // "Option"
  void* GetInterfaceByName(const StringW& name) override;
  // "click", then selects (or, without a group, toggles) the option.
  bool Activate() override;
  // Joins its group when attached to a manager; leaves the group it joined
  // when detached or moved to another manager.
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  // Disabling keeps only the selected bit of the state word.
  void SetEnabled(bool enable = true) override;
  // "group", "selected", the selected images, colours and font; the rest
  // goes to the button.
  void SetAttribute(const StringW& name, const StringW& value) override;
  void PaintBkColor(HDC dc) override;
  void PaintStatusImage(HDC dc) override;
  void PaintForeImage(HDC dc) override;
  void PaintText(HDC dc) override;

  // A strip of "selectedstatecount" frames (normal, hot, pushed) that the
  // selected images are cut from when they are not set.
  virtual StringW GetSelectedStateImage() const;
  virtual void SetSelectedStateImage(const StringW& image);
  // Selects or deselects; selecting deselects the other members of the
  // group. With notify: "selectchanged" on a change (not for a group member
  // being deselected), "selectclicked" when it stays selected.
  virtual void Selected(bool selected, bool notify = true);

  bool IsSelected() const { return selected_; }
  StringW GetGroup() const { return group_; }
  // Leaves the current group and joins the named one (none when null or
  // empty), then re-selects itself with its current state.
  void SetGroup(const wchar_t* group);

  void SetSelectedFont(int font) { selectedFont_ = font; }
  int GetSelectedFont() const { return selectedFont_; }
  void SetSelectedBkColor(DWORD color) { selectedBkColor_ = color; }
  DWORD GetSelectedBkColor() const { return selectedBkColor_; }
  void SetSelectedTextColor(DWORD color) { selectedTextColor_ = color; }
  DWORD GetSelectedTextColor() const { return selectedTextColor_; }
  void SetSelectedImage(const StringW& image);
  StringW GetSelectedImage() const { return selectedImage_; }
  void SetSelectedHotImage(const StringW& image);
  StringW GetSelectedHotImage() const { return selectedHotImage_; }
  void SetSelectedPushedImage(const StringW& image);
  StringW GetSelectedPushedImage() const { return selectedPushedImage_; }
  void SetSelectedForeImage(const StringW& image);
  StringW GetSelectedForeImage() const { return selectedForeImage_; }
  void SetSelectedStateCount(int count);
  int GetSelectedStateCount() const { return selectedStateCount_; }

 protected:
  // Cuts the selected images out of the state image strip once.
  void MakeSelectedImagesFromStrip();
  // Stores a changed selection, deselects the rest of the group and sends
  // "selectchanged" with wParam changedParam.
  void ApplySelection(bool selected, bool notify, WPARAM changedParam);
  // Joins group_ of the current manager; leaves the group it joined.
  void JoinGroup();
  void LeaveGroup();

  bool selected_ = false;
  StringW group_;
  // The manager whose group_ holds this option, null when in none. Kept apart
  // from manager_, which the layout builder sets and clears while building.
  CPaintManagerUI* groupManager_ = nullptr;
  int selectedFont_ = -1;
  DWORD selectedBkColor_ = 0;
  DWORD selectedTextColor_ = 0;
  StringW selectedImage_;
  StringW selectedHotImage_;
  StringW selectedPushedImage_;
  StringW selectedForeImage_;
  int selectedStateCount_ = 0;
  StringW selectedStateImage_;
};

}  // namespace Dovra
