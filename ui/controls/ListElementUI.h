// The text items of a list owner (a list, the combo box's drop-down, ...):
// the plain element, the one-text label element and the multi-column text
// element with markup links. They read their colours, font and padding from
// the owner's ListInfo, select themselves through the owner and send
// "itemclick", "itemactivate" and "link".
//
// The container element (ListContainerElementUI.h) is the item that holds
// other controls.
//
// UI thread only.
#pragma once

#include <vector>

#include "ui/controls/ListUI.h"
#include "ui/core/ControlUI.h"

namespace Dovra {

// Item state bits.
enum : UINT {
  kListItemHot = 0x08,
};

// Repaints control within its parent container's client area (without the
// inset and the bars) and every further ancestor; nothing while hidden.
void InvalidateInsideParent(CControlUI* control);

// The state a list item paints its background from.
struct ListItemLook {
  CControlUI* control = nullptr;  // The item, for its own image and colour adjustment.
  ListInfo* info = nullptr;       // The owner's settings; nothing is painted without.
  int index = -1;
  bool hot = false;
  bool selected = false;
};

// The background colour, state image or own image, and the row and column
// lines of a list item.
void PaintListItemBackground(HDC dc, const RECT& item, const ListItemLook& look);

// The text colour of an item: normal, hot, selected, disabled (later wins).
DWORD ListItemTextColor(const ListInfo& info, bool hot, bool selected, bool enabled);

// An item's text in item less padding (already DPI-scaled) with the
// owner's font and the style given, as markup text when the owner shows
// markup.
void DrawListItemText(HDC dc, CPaintManagerUI* manager, const ListInfo& info, const RECT& item,
                      const RECT& padding, const StringW& text, DWORD color, UINT style);

// What the text items and the container item do alike, with the item's own
// state passed in.

// Double click and Return activate the enabled item (then repaint it); true
// for those two events, whatever the item's state.
bool ActivateListItemOn(CControlUI* control, const ControlEvent& event);

// The pointer events of an item: a press selects (Ctrl toggles the item in a
// multiple selection; the right button only where the owner's ListInfo lets
// it), a release sends "itemclick", moves stop here, enter and leave set and
// clear kListItemHot in buttonState. True when the event ends here.
bool HandleListItemPointer(CControlUI* control, IListItemUI* item, IListOwnerUI* owner, UINT& buttonState,
                           const ControlEvent& event);

// Select and SelectMulti of an item at index whose flag is selected: false
// for a disabled item; the owner's selection follows.
bool SelectListItem(CControlUI* control, IListOwnerUI* owner, int index, bool& selected, bool select);
bool SelectListItemMulti(CControlUI* control, IListOwnerUI* owner, int index, bool& selected, bool select);

class CListElementUI : public CControlUI, public IListItemUI {
 public:
  CListElementUI();
  ~CListElementUI() override;

  StringW GetClassName() const override;  // "ListElement"
  // "ListItem" the item interface, "ListElement" this.
  void* GetInterfaceByName(const StringW& name) override;
  UINT GetControlFlags() const override;
  // The control's activation, then "itemactivate".
  bool Activate() override;
  // Hidden while selected: deselected, and the owner's selection cleared.
  void SetVisible(bool visible = true) override;
  // Disabled: the hot state is dropped.
  void SetEnabled(bool enable = true) override;
  // Double click and Return activate; everything else goes to the owner.
  void HandleEvent(ControlEvent& event) override;
  // "selected" selects the item; the rest as the control.
  void SetAttribute(const StringW& name, const StringW& value) override;

  // ---- IListItemUI ----
  int GetIndex() const override;
  void SetIndex(int index) override;
  IListOwnerUI* GetOwner() override;
  void SetOwner(CControlUI* owner) override;
  bool IsSelected() const override;
  bool Select(bool select = true) override;
  bool SelectMulti(bool select = true) override;
  bool IsExpanded() const override;          // Always false.
  bool Expand(bool expand = true) override;  // Always refused.

  UINT GetButtonState() const { return buttonState_; }

 protected:
  void PaintItemBackground(HDC dc, const RECT& item);
  // Step 2 of the item handlers: double click and Return.
  bool HandleActivation(ControlEvent& event);
  // The owner's handler, or the control's without an owner.
  void PassOn(ControlEvent& event);

  int index_ = -1;
  bool selected_ = false;
  UINT buttonState_ = 0;
  IListOwnerUI* owner_ = nullptr;
};

class CListLabelElementUI : public CListElementUI {
 public:
  StringW GetClassName() const override;  // "ListLabelElement"
  void* GetInterfaceByName(const StringW& name) override;
  // Selection on press (Ctrl toggles in a multiple selection), "itemclick"
  // on release, hot on enter.
  void HandleEvent(ControlEvent& event) override;
  // The text on one line with the ListInfo font and padding.
  CUiSize MeasureSize(SIZE available) override;
  bool PaintContent(HDC dc, const RECT& paint, CControlUI* stop) override;
  void DrawItemText(HDC dc, const RECT& rc) override;

 private:
  // The width of the text on one line, measured again only when the text,
  // the font or the style changed: a list lays out every item each time, and
  // a text measurement costs far more than the rest of an item's layout.
  int MeasuredTextWidth(const StringW& text, const ListInfo& info, int height);

  struct TextWidthKey {
    StringW text;
    HFONT font = nullptr;
    LONG fontHeight = 0;
    UINT style = 0;
    bool html = false;
    int height = 0;
    bool operator==(const TextWidthKey& other) const {
      return font == other.font && fontHeight == other.fontHeight && style == other.style &&
             html == other.html && height == other.height && text == other.text;
    }
  };
  TextWidthKey measuredKey_;
  int measuredWidth_ = -1;  // -1: nothing measured yet.
};

// Multi-column text with up to kMaxLinks markup links across its columns.
class CListTextElementUI : public CListLabelElementUI {
 public:
  static constexpr int kMaxLinks = 8;

  CListTextElementUI();
  ~CListTextElementUI() override;

  StringW GetClassName() const override;  // "ListTextElementUI"
  void* GetInterfaceByName(const StringW& name) override;
  // Set-cursor too while enabled with a link.
  UINT GetControlFlags() const override;
  // Links: hand cursor, "link" with the link's index, hover tracking.
  void HandleEvent(ControlEvent& event) override;
  CUiSize MeasureSize(SIZE available) override;
  void SetOwner(CControlUI* owner) override;
  // Each header column's text (the list's text provider first).
  void DrawItemText(HDC dc, const RECT& rc) override;

  using CListLabelElementUI::GetText;
  // The column's text (a resource text with the resource-text flag); empty
  // for a missing column.
  StringW GetText(int column) const;
  // Grows the columns as needed.
  void SetText(int column, const StringW& text);
  int GetLinkCount() const { return linkCount_; }
  StringW GetLinkContent(int index) const;
  RECT GetLinkRect(int index) const;

 private:
  int LinkAt(POINT point) const;

  int linkCount_ = 0;
  RECT links_[kMaxLinks] = {};
  StringW linkNames_[kMaxLinks];
  int hoveredLink_ = -1;
  IListUI* listOwner_ = nullptr;
  std::vector<StringW> texts_;
};

}  // namespace Dovra
