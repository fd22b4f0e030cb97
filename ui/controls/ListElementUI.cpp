/*
 * Implements the behaviour and drawing that list items share, then the element, label and
 * multi-column text items built on it. The free functions keep no state: the item passes in its
 * flags, and they change them through references and tell the owner. An event falls through links,
 * pointer handling and activation until one step takes it, and what is left goes to the owner.
 * Drawing reads the owner's ListInfo afresh on each paint. The text item records its link
 * rectangles while it draws, so hit-testing and the cursor work from the last paint.
 */
#include "ui/controls/ListElementUI.h"

#include <algorithm>

#include "base/scoped_gdi.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ResourceCatalog.h"
#include "ui/core/ScrollBarUI.h"

namespace Dovra {

namespace {

bool Is(const StringW& name, const wchar_t* literal) { return name.CompareNoCase(literal) == 0; }

constexpr UINT kItemControlFlags = 4;

// An unknown font counts as height 0, so a row measured with it shrinks to its padding plus the
// fixed extra.
int FontHeight(CPaintManagerUI* manager, int font) {
  const FontEntry* entry = manager->GetFontEntryById(font);
  return entry != nullptr ? static_cast<int>(entry->metrics.tmHeight) : 0;
}

}  // namespace

// Without a parent that answers "Container" there is no client area to clip to, and the control's
// plain Invalidate is used.
void InvalidateInsideParent(CControlUI* control) {
  if (control == nullptr || !control->IsVisible()) return;
  CControlUI* parent = control->GetParent();
  auto* container =
      parent != nullptr ? static_cast<CContainerUI*>(parent->GetInterfaceByName(L"Container")) : nullptr;
  if (container == nullptr) {
    control->Invalidate();
    return;
  }
  // A copy of the container's rectangle is shrunk step by step. A container from 0 to 200 with a
  // right inset of 5 and a visible 16 pixel bar ends at 179.
  CUiRect client = container->GetPos();
  const CUiRect inset = container->GetInset();
  client.left += inset.left;
  client.top += inset.top;
  client.right -= inset.right;
  client.bottom -= inset.bottom;
  CScrollBarUI* vertical = container->GetVerticalScrollBar();
  if (vertical != nullptr && vertical->IsVisible()) client.right -= vertical->GetFixedWidth();
  CScrollBarUI* horizontal = container->GetHorizontalScrollBar();
  if (horizontal != nullptr && horizontal->IsVisible()) client.bottom -= horizontal->GetFixedHeight();

  CUiRect rc = control->GetPos();
  // An item scrolled wholly out of the client area ends here and causes no repaint.
  if (!IntersectRect(&rc, &rc, &client)) return;
  // The walk starts at the grandparent, because the parent's own client area has already cut the
  // rectangle more tightly than its bounds would.
  for (CControlUI* ancestor = parent->GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent()) {
    const CUiRect bounds = ancestor->GetPos();
    if (!IntersectRect(&rc, &rc, &bounds)) return;
  }
  if (control->GetManager() != nullptr) control->GetManager()->InvalidateArea(rc);
}

DWORD ListItemTextColor(const ListInfo& info, bool hot, bool selected, bool enabled) {
  DWORD color = info.textColor;
  // Unlike the background colours, a zero state colour is not skipped here: a hot item with
  // hotTextColor 0 is drawn in 0, not in textColor.
  if (hot) color = info.hotTextColor;
  if (selected) color = info.selectedTextColor;
  if (!enabled) color = info.disabledTextColor;
  return color;
}

// Paints from back to front: colour, then one image, then the lines, so that neither the fill nor
// an image covers the lines.
void PaintListItemBackground(HDC dc, const RECT& item, const ListItemLook& look) {
  if (look.info == nullptr || look.control == nullptr) return;
  const ListInfo& info = *look.info;
  CControlUI* control = look.control;
  // An item that has no index yet counts as odd, since -1 % 2 is -1 and not 0.
  const bool odd = (look.index % 2) != 0;
  const bool enabled = control->IsEnabled();

  // Zero means no fill. Each state that has a colour replaces the one before, so disabled beats
  // selected and selected beats hot. With alternateRows an odd row starts at 0 and shows what lies
  // behind it unless a state colours it.
  DWORD color = info.bkColor;
  if (info.alternateRows && odd) color = 0;
  if (look.hot && info.hotBkColor != 0) color = info.hotBkColor;
  if (look.selected && info.selectedBkColor != 0) color = info.selectedBkColor;
  if (!enabled && info.disabledBkColor != 0) color = info.disabledBkColor;
  if (color != 0) CDrawEngine::FillColor(dc, item, control->AdjustColorByHsl(color));

  // Images are tried from the strongest state down, the reverse of the colour steps but with the
  // same precedence. A state image that fails to draw leaves the flag false and lets the next one
  // try.
  bool imageDrawn = false;
  if (!enabled && !info.disabledImage.IsEmpty()) imageDrawn = control->DrawImage(dc, info.disabledImage);
  if (!imageDrawn && look.selected && !info.selectedImage.IsEmpty())
    imageDrawn = control->DrawImage(dc, info.selectedImage);
  if (!imageDrawn && look.hot && !info.hotImage.IsEmpty()) imageDrawn = control->DrawImage(dc, info.hotImage);
  if (!imageDrawn) {
    const StringW own = control->GetBkImage();
    if (!own.IsEmpty()) {
      // An item with its own image does not fall back to the list's bkImage, even on an odd
      // alternate row where its own is left out.
      if (!(info.alternateRows && odd)) control->DrawImage(dc, own);
    } else if (!info.bkImage.IsEmpty()) {
      control->DrawImage(dc, info.bkImage);
    }
  }

  // A zero line colour switches off row and column lines together, whatever the show flags say.
  if (info.lineColor == 0) return;
  const DWORD line = control->AdjustColorByHsl(info.lineColor);
  if (info.showRowLine) {
    // The line lies inside the item: with bottom 30 and a height of 1 it fills 29 to 30, over the
    // background already painted.
    CDrawEngine::FillColor(dc, RECT{item.left, item.bottom - info.rowLineHeight, item.right, item.bottom},
                           line);
  }
  if (info.showColumnLine) {
    // The second bound keeps the index below kMaxListColumns even if the owner reports more
    // columns.
    for (int i = 0; i < info.columns && i < kMaxListColumns; ++i) {
      const RECT& column = info.columnRects[i];
      CDrawEngine::FillColor(
          dc, RECT{column.right - info.columnLineWidth, item.top, column.right, item.bottom}, line);
    }
  }
}

void DrawListItemText(HDC dc, CPaintManagerUI* manager, const ListInfo& info, const RECT& item,
                      const RECT& padding, const StringW& text, DWORD color, UINT style) {
  // The padding is taken from a copy, so the caller's item rectangle stays whole.
  RECT rc = item;
  rc.left += padding.left;
  rc.top += padding.top;
  rc.right -= padding.right;
  rc.bottom -= padding.bottom;
  if (info.showHtml) {
    // Zero capacity goes with the null link arrays: links in this text are not collected.
    int none = 0;
    CDrawEngine::DrawMarkupText(dc, manager, rc, text, color, nullptr, nullptr, none, info.font, style);
  } else {
    CDrawEngine::DrawText(dc, manager, rc, text, color, info.font, style);
  }
}

// The event counts as handled on a disabled item too, so the caller does not pass it on to the
// owner.
bool ActivateListItemOn(CControlUI* control, const ControlEvent& event) {
  if (event.type != kEventDblClick && !(event.type == kEventKeyDown && event.key == VK_RETURN)) return false;
  if (control->IsEnabled()) {
    // "itemactivate" handlers may delete the item or close the window.
    ControlLifeGuard guard(control);
    control->Activate();
    // The repaint needs the item's parent and position, so it is left out once the guard reports
    // the item gone.
    if (guard.IsAlive()) InvalidateInsideParent(control);
  }
  return true;
}

bool HandleListItemPointer(CControlUI* control, IListItemUI* item, IListOwnerUI* owner, UINT& buttonState,
                           const ControlEvent& event) {
  switch (event.type) {
    case kEventButtonDown:
    case kEventRButtonDown: {
      const ListInfo* info = owner != nullptr ? owner->GetListInfo() : nullptr;
      const bool rightSelects = info != nullptr && info->rightButtonSelect;
      // A refused right press returns false, so the caller can still hand it to the owner.
      if (event.type == kEventRButtonDown && !rightSelects) return false;
      if (control->IsEnabled()) {
        if ((event.keyState & MK_CONTROL) == 0) {
          item->Select(true);
        } else {
          // The new state is the opposite of the current one: Ctrl on a selected item calls
          // SelectMulti(false) and takes it out of the selection.
          item->SelectMulti(!item->IsSelected());
        }
      }
      // A press on a disabled item ends here as well and changes nothing.
      return true;
    }
    case kEventButtonUp:
      if (control->IsEnabled() && control->GetManager() != nullptr) {
        // The handler may delete the item, so nothing reads control after this call. A step added
        // behind it would need a ControlLifeGuard, as in ActivateListItemOn.
        control->GetManager()->SendNotification(control, L"itemclick");
      }
      return true;
    case kEventMouseMove:
      return true;
    case kEventMouseEnter:
      if (control->IsEnabled()) {
        buttonState |= kListItemHot;
        InvalidateInsideParent(control);
      }
      return true;
    case kEventMouseLeave:
      // Enabled state is not asked here, so a set hot bit is cleared in either case. Testing the
      // bit first saves a repaint for an item that was not hot.
      if ((buttonState & kListItemHot) != 0) {
        buttonState &= ~kListItemHot;
        InvalidateInsideParent(control);
      }
      return true;
    default:
      return false;
  }
}

bool SelectListItem(CControlUI* control, IListOwnerUI* owner, int index, bool& selected, bool select) {
  if (!control->IsEnabled()) return false;
  // This comes before the equality test, so the owner hears of the choice even when the item is
  // already selected, as when one item of a multiple selection is pressed without Ctrl. As
  // selected refers to the item's own flag, the test below also sees a change the owner made
  // during this call.
  if (select && owner != nullptr) owner->DeselectItem(index, true);
  if (select == selected) return true;
  // The flag is set before the owner is called, so the owner and its handlers already find the
  // item selected, and a nested Select(true) stops at the test above.
  selected = select;
  // Clearing through this function changes only the flag and repaints. The owner is not told,
  // unlike in SelectListItemMulti.
  if (select && owner != nullptr) {
    // The owner sends "itemselect", whose handler may delete this item.
    ControlLifeGuard guard(control);
    owner->SelectItem(index, false);
    // Both control and the selected reference belong to the deleted item, so neither may be
    // touched from here on.
    if (!guard.IsAlive()) return true;
  }
  InvalidateInsideParent(control);
  return true;
}

bool SelectListItemMulti(CControlUI* control, IListOwnerUI* owner, int index, bool& selected, bool select) {
  if (!control->IsEnabled()) return false;
  // An unchanged state returns before the owner is called, so repeating a call does not add the
  // index to its selection again.
  if (select == selected) return true;
  selected = select;
  if (owner != nullptr) {
    // The owner's selection list follows in both directions; "itemselect"
    // may delete this item.
    ControlLifeGuard guard(control);
    if (select) {
      owner->AddToSelection(index, false);
    } else {
      owner->DeselectItem(index, false);
    }
    if (!guard.IsAlive()) return true;
  }
  InvalidateInsideParent(control);
  return true;
}

// ---- CListElementUI ----

CListElementUI::CListElementUI() = default;
CListElementUI::~CListElementUI() = default;

StringW CListElementUI::GetClassName() const { return L"ListElement"; }

void* CListElementUI::GetInterfaceByName(const StringW& name) {
  // The cast must name the interface exactly: IListItemUI is a second base at another address than
  // the control, and the caller gets only a void pointer to cast back.
  if (Is(name, L"ListItem")) return static_cast<IListItemUI*>(this);
  if (Is(name, L"ListElement")) return static_cast<CListElementUI*>(this);
  return CControlUI::GetInterfaceByName(name);
}

UINT CListElementUI::GetControlFlags() const { return kItemControlFlags; }

bool CListElementUI::Activate() {
  // When the base refuses the activation, no "itemactivate" is sent.
  if (!CControlUI::Activate()) return false;
  if (manager_ != nullptr) manager_->SendNotification(this, L"itemactivate");
  return true;
}

void CListElementUI::SetVisible(bool visible) {
  // Hiding may take the focus, and "killfocus" handlers may delete the item.
  ControlLifeGuard alive(this);
  CControlUI::SetVisible(visible);
  if (!alive.IsAlive()) return;
  if (!IsVisible() && selected_) {
    // The flag is cleared directly, because Select would refuse on a disabled item and leave it
    // selected while hidden.
    selected_ = false;
    if (owner_ != nullptr) owner_->SelectItem(-1, false);
  }
}

void CListElementUI::SetEnabled(bool enable) {
  CControlUI::SetEnabled(enable);
  // A disabled item ignores mouse enter, so after enabling it turns hot only with the next enter.
  if (!IsEnabled()) buttonState_ = 0;
}

bool CListElementUI::HandleActivation(ControlEvent& event) { return ActivateListItemOn(this, event); }

void CListElementUI::PassOn(ControlEvent& event) {
  if (owner_ != nullptr) {
    owner_->HandleEvent(event);
  } else {
    CControlUI::HandleEvent(event);
  }
}

void CListElementUI::HandleEvent(ControlEvent& event) {
  if (HandleActivation(event)) return;
  PassOn(event);
}

void CListElementUI::SetAttribute(const StringW& name, const StringW& value) {
  if (Is(name, L"selected")) {
    // Goes through the normal selection, so it has no effect on a disabled item, and without an
    // owner it only raises the flag.
    Select(true);
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

int CListElementUI::GetIndex() const { return index_; }
void CListElementUI::SetIndex(int index) { index_ = index; }
IListOwnerUI* CListElementUI::GetOwner() { return owner_; }

void CListElementUI::SetOwner(CControlUI* owner) {
  // An owner that does not answer "IListOwner" leaves the pointer null. The item then paints no
  // background and handles its remaining events as a plain control.
  owner_ = owner != nullptr ? static_cast<IListOwnerUI*>(owner->GetInterfaceByName(L"IListOwner")) : nullptr;
}

bool CListElementUI::IsSelected() const { return selected_; }

bool CListElementUI::Select(bool select) { return SelectListItem(this, owner_, index_, selected_, select); }

bool CListElementUI::SelectMulti(bool select) {
  return SelectListItemMulti(this, owner_, index_, selected_, select);
}

bool CListElementUI::IsExpanded() const { return false; }
bool CListElementUI::Expand(bool /*expand*/) { return false; }

void CListElementUI::PaintItemBackground(HDC dc, const RECT& item) {
  if (owner_ == nullptr) return;
  ListItemLook look;
  look.control = this;
  look.info = owner_->GetListInfo();
  look.index = index_;
  look.hot = (buttonState_ & kListItemHot) != 0;
  look.selected = selected_;
  PaintListItemBackground(dc, item, look);
}

// ---- CListLabelElementUI ----

StringW CListLabelElementUI::GetClassName() const { return L"ListLabelElement"; }

void* CListLabelElementUI::GetInterfaceByName(const StringW& name) {
  if (Is(name, L"ListLabelElement")) return static_cast<CListLabelElementUI*>(this);
  return CListElementUI::GetInterfaceByName(name);
}

void CListLabelElementUI::HandleEvent(ControlEvent& event) {
  if (HandOnMouseEvent(event, owner_, [&] { CListElementUI::HandleEvent(event); })) return;
  // Runs before the base handler, which would pass presses and moves straight to the owner.
  if (HandleListItemPointer(this, this, owner_, buttonState_, event)) return;
  CListElementUI::HandleEvent(event);
}

CUiSize CListLabelElementUI::MeasureSize(SIZE /*available*/) {
  if (owner_ == nullptr || manager_ == nullptr) return CUiSize(0, 0);
  const ListInfo* info = owner_->GetListInfo();
  if (info == nullptr) return CUiSize(GetFixedWidth(), GetFixedHeight());
  const CUiRect padding = ScaleRect(info->textPadding);
  CUiSize size(GetFixedWidth(), GetFixedHeight());
  // The height is settled first because the text is measured at that height. A font height of 16
  // with 2 pixels of padding above and below gives 16 + 2 + 2 + 8 = 28.
  if (size.cy == 0) size.cy = FontHeight(manager_, info->font) + padding.top + padding.bottom + 8;
  if (size.cx == 0) size.cx = MeasuredTextWidth(GetText(), *info, size.cy) + padding.left + padding.right;
  return size;
}

int CListLabelElementUI::MeasuredTextWidth(const StringW& text, const ListInfo& info, int height) {
  if (text.IsEmpty()) return 0;
  // DT_CALCRECT makes the call report the text's size instead of drawing. Centre and right
  // alignment are removed so that the text is measured from the left edge of the wide box.
  const UINT style = (info.textStyle & ~(DT_CENTER | DT_RIGHT)) | DT_CALCRECT | DT_SINGLELINE;
  const FontEntry* font = manager_->GetFontEntryById(info.font);
  TextWidthKey key;
  key.text = text;
  key.font = font != nullptr ? font->font.Get() : nullptr;
  // The height is compared along with the handle, since GDI can give the same handle value to a
  // different font later.
  key.fontHeight = font != nullptr ? font->metrics.tmHeight : 0;
  key.style = style;
  key.html = info.showHtml;
  key.height = height;
  if (measuredWidth_ >= 0 && key == measuredKey_) return measuredWidth_;

  RECT rc = {0, 0, 9999, height};
  HDC dc = manager_->GetDrawDC();
  // A memory DC is made only when the manager has none. It lives until the end of the function, so
  // it must stay in this scope while dc is used.
  const ppx::base::ScopedCreateDC own(dc == nullptr ? ::CreateCompatibleDC(nullptr) : nullptr);
  if (own) dc = own.Get();
  if (info.showHtml) {
    int none = 0;
    CDrawEngine::DrawMarkupText(dc, manager_, rc, text, 0, nullptr, nullptr, none, info.font, style);
  } else {
    CDrawEngine::DrawText(dc, manager_, rc, text, 0, info.font, style);
  }
  measuredKey_ = key;
  measuredWidth_ = rc.right - rc.left;
  return measuredWidth_;
}

bool CListLabelElementUI::PaintContent(HDC dc, const RECT& /*paint*/, CControlUI* /*stop*/) {
  // The background goes first, as it would cover the text.
  PaintItemBackground(dc, itemRect_);
  DrawItemText(dc, itemRect_);
  return true;
}

void CListLabelElementUI::DrawItemText(HDC dc, const RECT& item) {
  const StringW text = GetText();
  if (text.IsEmpty() || owner_ == nullptr || manager_ == nullptr) return;
  const ListInfo* info = owner_->GetListInfo();
  if (info == nullptr) return;
  const DWORD color = ListItemTextColor(*info, (buttonState_ & kListItemHot) != 0, selected_, IsEnabled());
  DrawListItemText(dc, manager_, *info, item, ScaleRect(info->textPadding), text, color, info->textStyle);
}

// ---- CListTextElementUI ----

CListTextElementUI::CListTextElementUI() = default;
CListTextElementUI::~CListTextElementUI() = default;

StringW CListTextElementUI::GetClassName() const { return L"ListTextElementUI"; }

void* CListTextElementUI::GetInterfaceByName(const StringW& name) {
  if (Is(name, L"ListTextElement")) return static_cast<CListTextElementUI*>(this);
  return CListLabelElementUI::GetInterfaceByName(name);
}

UINT CListTextElementUI::GetControlFlags() const {
  // linkCount_ is filled by DrawItemText, so the cursor flag appears only after a paint has found
  // a link.
  return IsEnabled() && linkCount_ > 0 ? kItemControlFlags | kControlFlagSetCursor : kItemControlFlags;
}

void CListTextElementUI::SetOwner(CControlUI* owner) {
  CListLabelElementUI::SetOwner(owner);
  // An owner without "IList" leaves this null, and DrawItemText then takes the texts stored in the
  // item.
  listOwner_ = owner != nullptr ? static_cast<IListUI*>(owner->GetInterfaceByName(L"IList")) : nullptr;
}

StringW CListTextElementUI::GetText(int column) const {
  if (column < 0 || column >= static_cast<int>(texts_.size())) return StringW();
  if (!resourceText_) return texts_[column];
  // With the resource flag the stored string is a key, looked up on each call, so a changed
  // catalogue text shows at the next paint.
  return CResourceCatalog::GetInstance()->GetText(texts_[column].GetData(), 0);
}

void CListTextElementUI::SetText(int column, const StringW& text) {
  if (column < 0 || column >= kMaxListColumns) return;
  // Skipped columns become empty strings: setting column 3 with one text stored grows the vector
  // to 4 entries.
  if (static_cast<int>(texts_.size()) <= column) texts_.resize(column + 1);
  texts_[column] = text;
  Invalidate();
}

StringW CListTextElementUI::GetLinkContent(int index) const {
  return index >= 0 && index < linkCount_ ? linkNames_[index] : StringW();
}

RECT CListTextElementUI::GetLinkRect(int index) const {
  return index >= 0 && index < linkCount_ ? links_[index] : RECT{0, 0, 0, 0};
}

int CListTextElementUI::LinkAt(POINT point) const {
  for (int i = 0; i < linkCount_; ++i) {
    // PtInRect leaves out the right and bottom edges, so a point between two touching links hits
    // only one of them.
    if (PtInRect(&links_[i], point)) return i;
  }
  return -1;
}

void CListTextElementUI::HandleEvent(ControlEvent& event) {
  if (event.type == kEventSetCursor && LinkAt(event.mouse) >= 0) {
    ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
    return;
  }
  if (event.type == kEventButtonUp && IsEnabled()) {
    const int link = LinkAt(event.mouse);
    if (link >= 0) {
      // The index counts links across all columns in drawing order. A release on a link returns
      // here, so it sends "link" in place of "itemclick".
      if (manager_ != nullptr) manager_->SendNotification(this, L"link", static_cast<WPARAM>(link));
      return;
    }
  }
  if (linkCount_ > 0 && event.type == kEventMouseMove) {
    const int hovered = LinkAt(event.mouse);
    // Only a change of link repaints and stops the event; other moves go on to the base handler.
    if (hovered != hoveredLink_) {
      hoveredLink_ = hovered;
      Invalidate();
      return;
    }
  }
  // There is no return here: the base handler must still see the leave to clear the hot bit.
  if (linkCount_ > 0 && event.type == kEventMouseLeave && hoveredLink_ != -1) {
    hoveredLink_ = -1;
    Invalidate();
  }
  CListLabelElementUI::HandleEvent(event);
}

CUiSize CListTextElementUI::MeasureSize(SIZE /*available*/) {
  // The width is the fixed one or 0, without measuring text, since the columns' rectangles decide
  // where the text goes.
  CUiSize size(GetFixedWidth(), GetFixedHeight());
  if (size.cy == 0 && owner_ != nullptr && manager_ != nullptr) {
    const ListInfo* info = owner_->GetListInfo();
    if (info != nullptr) {
      const CUiRect padding = ScaleRect(info->textPadding);
      size.cy = FontHeight(manager_, info->font) + padding.top + padding.bottom + 8;
    }
  }
  return size;
}

void CListTextElementUI::DrawItemText(HDC dc, const RECT& item) {
  if (owner_ == nullptr || manager_ == nullptr) return;
  const ListInfo* info = owner_->GetListInfo();
  if (info == nullptr) return;
  const DWORD color = ListItemTextColor(*info, (buttonState_ & kListItemHot) != 0, selected_, IsEnabled());
  const CUiRect padding = ScaleRect(info->textPadding);
  IListTextProvider* provider = listOwner_ != nullptr ? listOwner_->GetTextProvider() : nullptr;
  // Links are collected anew on each paint, and the count runs on through all columns.
  linkCount_ = 0;
  for (int i = 0; i < info->columns && i < kMaxListColumns; ++i) {
    const RECT& column = info->columnRects[i];
    RECT rc = {column.left + padding.left, item.top + padding.top, column.right - padding.right,
               item.bottom - padding.bottom};
    // A provider replaces the stored texts entirely: an empty answer is drawn as empty and does
    // not fall back to GetText.
    const StringW text = provider != nullptr ? provider->GetItemText(this, index_, i) : GetText(i);
    if (info->showHtml) {
      // Passes in the free places and comes back as the number of links found. With 3 stored, 5
      // are free and the arrays are entered at index 3; with all 8 stored the capacity is 0.
      int found = kMaxLinks - linkCount_;
      CDrawEngine::DrawMarkupText(dc, manager_, rc, text, color, &links_[linkCount_], &linkNames_[linkCount_],
                                  found, info->font, info->textStyle);
      // The result is held to the free places: 7 reported with 5 free adds 5, and a negative
      // number adds none.
      linkCount_ += std::max<int>(0, std::min<int>(found, kMaxLinks - linkCount_));
    } else {
      CDrawEngine::DrawText(dc, manager_, rc, text, color, info->font, info->textStyle);
    }
  }
  // Places left over from an earlier paint are emptied, so old link names are not kept.
  for (int i = linkCount_; i < kMaxLinks; ++i) {
    links_[i] = RECT{0, 0, 0, 0};
    linkNames_[i].Clear();
  }
}

}  // namespace Dovra
