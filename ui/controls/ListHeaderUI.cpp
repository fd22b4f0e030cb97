/*
 * Lays out a list's header row and lets its columns be resized and clicked. In percentage mode the
 * header turns each column's share into a fixed width just before the horizontal layout places the
 * columns; a drag on a separator writes the same fixed width. Both store it without DPI scaling.
 * After each drag step the header's parent is laid out again so that the rows follow. The sign of
 * the separator width picks the edge, right for zero or more and left below zero, and hit-testing,
 * dragging and drawing all go by it.
 */
#include "ui/controls/ListHeaderUI.h"

#include <algorithm>

#include "ui/core/AttributeValue.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/LayoutLimits.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ScrollBarUI.h"
#include "ui/core/TextStyleAttributes.h"

namespace Dovra {

namespace {

bool Is(const StringW& name, const wchar_t* literal) { return name.CompareNoCase(literal) == 0; }

// Returns 0 without a manager or default font, so the callers' fixed extras still give the header
// some height.
int DefaultFontHeight(CPaintManagerUI* manager) {
  if (manager == nullptr) return 0;
  const FontEntry* font = manager->GetDefaultFontEntry();
  return font != nullptr ? static_cast<int>(font->metrics.tmHeight) : 0;
}

}  // namespace

// ---- CListHeaderUI ----

CListHeaderUI::CListHeaderUI() = default;

StringW CListHeaderUI::GetClassName() const { return L"ListHeader"; }

void* CListHeaderUI::GetInterfaceByName(const StringW& name) {
  if (Is(name, L"ListHeader")) return this;
  return CHorizontalLayoutUI::GetInterfaceByName(name);
}

void CListHeaderUI::SetPercentageMode(bool on) {
  // Switching the mode off leaves the last computed widths in place as ordinary fixed widths.
  percentageMode_ = on;
  RequestLayout();
}

void CListHeaderUI::SetPos(const RECT& rc, bool invalidate) {
  if (percentageMode_) {
    // The difference is taken in 64 bits, so extreme coordinates saturate instead of overflowing.
    int width = SaturateCoordinate(static_cast<long long>(rc.right) - rc.left);
    if (parent_ != nullptr) {
      auto* container = static_cast<CContainerUI*>(parent_->GetInterfaceByName(L"Container"));
      CScrollBarUI* bar = container != nullptr ? container->GetVerticalScrollBar() : nullptr;
      // The bar's width is taken off whether or not it is visible, so the columns keep their
      // widths when it appears.
      if (bar != nullptr) width -= bar->GetFixedWidth();
    }
    for (int i = 0; i < items_.GetSize(); ++i) {
      auto* column = static_cast<CControlUI*>(items_.ItemAt(i));
      auto* headerItem = static_cast<CListHeaderItemUI*>(column->GetInterfaceByName(L"ListHeaderItem"));
      // Children that are not header items keep their own widths.
      if (headerItem == nullptr) continue;
      // Fractions are cut off: at a width of 400 less a 16 pixel bar, 25 percent gives 96, and 33
      // percent gives 126 from 126.72. The columns may therefore end a few pixels short of the
      // full width.
      const int pixels = SaturateCoordinate(
          static_cast<long long>(static_cast<double>(headerItem->GetPercent()) * width / 100.0));
      headerItem->SetComputedWidth(pixels);
    }
  }
  // Must follow the loop, since the base layout places the columns by the widths just stored.
  CHorizontalLayoutUI::SetPos(rc, invalidate);
}

CUiSize CListHeaderUI::MeasureSize(SIZE available) {
  CUiSize size(0, 0);
  long long width = 0;  // Many wide columns may pass an int.
  for (int i = 0; i < items_.GetSize(); ++i) {
    auto* column = static_cast<CControlUI*>(items_.ItemAt(i));
    const CUiSize measured = column->MeasureSize(available);
    width += measured.cx;
    size.cy = std::max<LONG>(size.cy, measured.cy);
  }
  size.cx = SaturateCoordinate(width);
  // Keeps room for a line of text: a default font of height 16 gives at least 22, even with no
  // columns.
  size.cy = std::max<int>(size.cy, DefaultFontHeight(manager_) + 6);
  // A fixed height wins over both values above, also when it is smaller.
  if (GetFixedHeight() > 0) size.cy = GetFixedHeight();
  return size;
}

void CListHeaderUI::SetAttribute(const StringW& name, const StringW& value) {
  if (Is(name, L"percentageheader")) {
    SetPercentageMode(ParseBoolValue(value));
  } else {
    CHorizontalLayoutUI::SetAttribute(name, value);
  }
}

// ---- CListHeaderItemUI ----

CListHeaderItemUI::CListHeaderItemUI() { SetMinWidth(16); }

StringW CListHeaderItemUI::GetClassName() const { return L"ListHeaderItem"; }

void* CListHeaderItemUI::GetInterfaceByName(const StringW& name) {
  if (Is(name, L"ListHeaderItem")) return this;
  return CContainerUI::GetInterfaceByName(name);
}

UINT CListHeaderItemUI::GetControlFlags() const {
  // Without a separator width there is no resize cursor to show, so set-cursor events are not
  // asked for.
  return IsEnabled() && sepWidth_ != 0 ? UINT{kControlFlagSetCursor} : 0u;
}

void CListHeaderItemUI::SetEnabled(bool enable) {
  CContainerUI::SetEnabled(enable);
  // This also ends a drag or push in progress, so the release that follows has nothing to finish.
  if (!IsEnabled()) buttonState_ = 0;
}

void CListHeaderItemUI::SetDragable(bool dragable) {
  dragable_ = dragable;
  // A running drag stops at the width reached so far.
  if (!dragable) buttonState_ &= ~kHeaderItemDragging;
}

void CListHeaderItemUI::SetComputedWidth(int pixels) {
  // The fixed width is kept unscaled, so pixels are converted back: 150 pixels at 150 percent are
  // stored as 100. The field is written directly, without a layout request, because the header
  // calls this in the middle of its own SetPos.
  fixedWidth_ = manager_ != nullptr ? manager_->GetDpiScaler()->Unscale(pixels) : pixels;
}

int CListHeaderItemUI::ScaledSepWidth() const {
  // The sign only tells the side, so the size is taken without it.
  const int width = sepWidth_ < 0 ? -sepWidth_ : sepWidth_;
  return sepWidthFollowsDpi_ ? Scale(width) : width;
}

// The band is wider than the drawn separator to make it easier to grab. For an item from 100 to
// 200 and no scaling, a width of 4 gives 192 to 200, and -4 gives 100 to 106.
CUiRect CListHeaderItemUI::SeparatorBand() const {
  CUiRect band = itemRect_;
  if (sepWidth_ >= 0) {
    band.left = itemRect_.right - ScaledSepWidth() - 4;
  } else {
    band.right = itemRect_.left + ScaledSepWidth() + 2;
  }
  return band;
}

void CListHeaderItemUI::HandleEvent(ControlEvent& event) {
  if (HandOnMouseEvent(event, parent_, [&] { CContainerUI::HandleEvent(event); })) return;
  switch (event.type) {
    case kEventSetFocus:
    case kEventKillFocus:
      Invalidate();
      return;
    case kEventButtonDown:
    // A double click counts as another press, so two quick clicks send "headerclick" twice and a
    // quick second press can start a drag.
    case kEventDblClick: {
      if (!IsEnabled()) return;
      const CUiRect band = SeparatorBand();
      if (dragable_ && PtInRect(&band, event.mouse)) {
        // A press on the band starts a drag and sends no "headerclick".
        buttonState_ |= kHeaderItemDragging;
        dragAnchor_ = event.mouse;
      } else {
        buttonState_ |= kHeaderItemPushed;
        if (manager_ != nullptr) manager_->SendNotification(this, L"headerclick");
        Invalidate();
      }
      return;
    }
    case kEventButtonUp:
      if ((buttonState_ & kHeaderItemDragging) != 0) {
        buttonState_ &= ~kHeaderItemDragging;
        // Giving the header its own position again runs its layout with the final width.
        if (parent_ != nullptr) parent_->SetPos(parent_->GetPos(), true);
      } else if ((buttonState_ & kHeaderItemPushed) != 0) {
        buttonState_ &= ~kHeaderItemPushed;
        Invalidate();
      }
      return;
    case kEventMouseMove:
      if ((buttonState_ & kHeaderItemDragging) != 0) {
        const int delta = event.mouse.x - dragAnchor_.x;
        // With the separator on the left edge, moving left widens the column: a delta of -10 adds
        // 10.
        const int width = GetWidth() + (sepWidth_ >= 0 ? delta : -delta);
        // A step down to the minimum or below is dropped whole and the anchor stays. At width 20
        // and minimum 16, a move of -10 would give 10 and is ignored.
        if (GetMinWidth() >= width) return;
        fixedWidth_ = manager_ != nullptr ? manager_->GetDpiScaler()->Unscale(width) : width;
        // The anchor moves with each accepted step because GetWidth() is expected to include that
        // step next time; a fixed anchor would count it twice.
        dragAnchor_ = event.mouse;
        // The header and, through the list, the items' columns follow.
        if (parent_ != nullptr) {
          parent_->RequestLayout();
          // The list gets its current position again so that it is laid out during the drag, not
          // only on release.
          if (CControlUI* list = parent_->GetParent()) list->SetPos(list->GetPos(), true);
        }
      }
      return;
    case kEventSetCursor:
      if (IsEnabled() && dragable_) {
        const CUiRect band = SeparatorBand();
        if (PtInRect(&band, event.mouse)) {
          ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32644)));  // IDC_SIZEWE
          return;
        }
      }
      break;
    case kEventMouseEnter:
      if (IsEnabled()) {
        buttonState_ |= kHeaderItemHot;
        Invalidate();
      }
      return;
    case kEventMouseLeave:
      if (IsEnabled()) {
        // Only the hot bit goes: a drag or push goes on when the pointer leaves the item.
        buttonState_ &= ~kHeaderItemHot;
        Invalidate();
      }
      return;
    default:
      break;
  }
  CContainerUI::HandleEvent(event);
}

CUiSize CListHeaderItemUI::MeasureSize(SIZE available) {
  if (fixedHeight_ != 0) return CContainerUI::MeasureSize(available);
  // Without a fixed height the item takes the default font's height plus 14, for example 30 for a
  // font of 16, and the header uses the tallest column.
  return CUiSize(GetFixedWidth(), DefaultFontHeight(manager_) + 14);
}

void CListHeaderItemUI::SetAttribute(const StringW& name, const StringW& value) {
  const wchar_t* v = value.GetData();
  if (Is(name, L"dragable")) {
    SetDragable(ParseBoolValue(value));
  } else if (Is(name, L"sepwidth")) {
    // The sign is kept: a negative value moves the separator to the left edge.
    SetSepWidth(ParseIntValue(v));
  } else if (Is(name, L"sepwidthadaptdpiscale")) {
    sepWidthFollowsDpi_ = ParseBoolValue(value);
  } else if (ApplyTextStyleAttribute(textStyle_, name, value, kHeaderItemTextStyle)) {
    // "align", "endellipsis".
  } else if (Is(name, L"font")) {
    font_ = ParseIntValue(v);
  } else if (Is(name, L"textcolor")) {
    textColor_ = ParseColorValue(v);
  } else if (Is(name, L"textpadding")) {
    textPadding_ = ParseRectValue(v);
    Invalidate();
  } else if (Is(name, L"showhtml")) {
    showHtml_ = ParseBoolValue(value);
  } else if (StringW* image = images_.Find(name, kHeaderImages)) {
    *image = value;
    Invalidate();
  } else if (Is(name, L"sepimage")) {
    sepImage_ = value;
    Invalidate();
  } else if (Is(name, L"percent")) {
    SetPercent(ParseIntValue(v));
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

void CListHeaderItemUI::PaintStatusImage(HDC dc) {
  // The focus bit is refreshed on each paint, since the focus events only repaint and do not set
  // it.
  if (IsFocused()) {
    buttonState_ |= kHeaderItemFocused;
  } else {
    buttonState_ &= ~kHeaderItemFocused;
  }
  // One attempt: an image that cannot be drawn leaves the item bare.
  const StringW* image =
      &images_.Pick(buttonState_ & ~UINT{StateImages::kDisabledBit}, StateImages::Order::kPushedFirst);
  // A state without an image of its own uses the normal one. The disabled bit was masked out
  // above, so a disabled item is drawn by its other bits.
  if (image->IsEmpty()) image = &images_.normal;
  if (!image->IsEmpty()) DrawImage(dc, *image);

  if (sepImage_.IsEmpty()) return;
  // The separator as drawn: without the widening used for hit-testing, in
  // pixels relative to the column.
  const int width = ScaledSepWidth();
  // Coordinates start at the item's corner: an item 100 wide and 24 high with a separator of 4
  // pixels on the right gives 96,0,100,24.
  CUiRect rc(0, 0, GetWidth(), GetHeight());
  if (sepWidth_ >= 0) {
    rc.left = rc.right - width;
  } else {
    rc.right = rc.left + width;
  }
  sepImageModifier_.Format(L"dest='%d,%d,%d,%d' adaptdpiscale='%s'", static_cast<int>(rc.left),
                           static_cast<int>(rc.top), static_cast<int>(rc.right), static_cast<int>(rc.bottom),
                           sepWidthFollowsDpi_ ? L"true" : L"false");
  DrawImage(dc, sepImage_, sepImageModifier_);
}

void CListHeaderItemUI::PaintText(HDC dc) {
  if (manager_ == nullptr) return;
  const StringW text = GetText();
  if (text.IsEmpty()) return;
  // Zero stands for no colour set and takes the manager's default.
  const DWORD color = textColor_ != 0 ? textColor_ : manager_->GetDefaultTextColor();
  const CUiRect padding = ScaleRect(textPadding_);
  RECT rc = itemRect_;
  rc.left += padding.left;
  rc.top += padding.top;
  rc.right -= padding.right;
  rc.bottom -= padding.bottom;
  if (showHtml_) {
    // Header text collects no links, hence the zero capacity and null arrays.
    int none = 0;
    CDrawEngine::DrawMarkupText(dc, manager_, rc, text, color, nullptr, nullptr, none, font_, textStyle_);
  } else {
    CDrawEngine::DrawText(dc, manager_, rc, text, color, font_, textStyle_);
  }
}

}  // namespace Dovra
