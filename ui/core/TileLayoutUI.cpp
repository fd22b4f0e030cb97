/*
 * Lays children out in rows of equal-width tiles. SetPos does the work in one pass: it settles the
 * column count, shifts the origin by the scroll positions, measures each row when it reaches the
 * row's first tile, centres the children, and finally reports the needed height to the scroll bar
 * handling. The setters only store values and request a layout. When an item width is set, SetPos
 * overwrites columns_, so a count given through SetColumns lasts only until the next layout.
 */
#include "ui/core/TileLayoutUI.h"

#include <algorithm>

#include "ui/core/AttributeValue.h"
#include "ui/core/LayoutLimits.h"
#include "ui/core/ScrollBarUI.h"

namespace Dovra {

namespace {

bool IsShown(const CScrollBarUI* bar) { return bar != nullptr && bar->IsVisible(); }

// The minimum wins when it is larger than the maximum.
int Clamp(int value, int minimum, int maximum) { return std::max(minimum, std::min(value, maximum)); }

}  // namespace

CTileLayoutUI::CTileLayoutUI() = default;

CTileLayoutUI::~CTileLayoutUI() = default;

StringW CTileLayoutUI::GetClassName() const { return L"TileLayout"; }

void* CTileLayoutUI::GetInterfaceByName(const StringW& name) {
  if (name.CompareNoCase(L"TileLayout") == 0) return static_cast<CTileLayoutUI*>(this);
  return CContainerUI::GetInterfaceByName(name);
}

void CTileLayoutUI::SetItemSize(SIZE size) {
  size = CUiSize(ClampLayoutValue(size.cx, L"item width"), ClampLayoutValue(size.cy, L"item height"));
  if (itemSize_ == size) return;
  itemSize_ = size;
  RequestLayout();
}

void CTileLayoutUI::SetColumns(int columns) {
  // Keeps columns_ at 1 or more, which SetPos relies on when it divides by it.
  if (columns <= 0) return;
  columns_ = ClampLayoutValue(columns, L"columns");
  RequestLayout();
}

void CTileLayoutUI::SetAttribute(const StringW& name, const StringW& value) {
  if (name.CompareNoCase(L"itemsize") == 0) {
    // Starts at zero, so a number that parsing does not fill in counts as 0, and a width of 0
    // leaves the column count to "columns".
    int size[2] = {0, 0};
    ParseIntList(value.GetData(), size, 2);
    SetItemSize(CUiSize(size[0], size[1]));
  } else if (name.CompareNoCase(L"columns") == 0) {
    SetColumns(ParseIntValue(value.GetData()));
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

void CTileLayoutUI::SetPos(const RECT& pos, bool invalidate) {
  CControlUI::SetPos(pos, invalidate);
  // Inset, child padding and item width are scaled like every other layout
  // value, so the grid keeps its proportions at any DPI.
  CUiRect rc = InsetRect();
  if (items_.IsEmpty()) {
    // Reports no content, so a scroll range left from earlier children does not linger.
    ProcessScrollBar(rc, 0, 0);
    return;
  }
  if (IsShown(verticalScrollBar_)) rc.right -= verticalScrollBar_->GetFixedWidth();
  if (IsShown(horizontalScrollBar_)) rc.bottom -= horizontalScrollBar_->GetFixedHeight();

  const int width = rc.GetWidth();
  const int itemWidth = Scale(itemSize_.cx);
  if (itemWidth > 0) {
    // Whole items only: a width of 500 with items of 120 gives 4 columns, and the columns then
    // share the full width at 125 each. A client narrower than one item still gets one column.
    columns_ = width / itemWidth;
    if (columns_ == 0) columns_ = 1;
  }
  const int columns = columns_;
  const int columnWidth =
      IsShown(horizontalScrollBar_)
          ? static_cast<int>((static_cast<long long>(width) + horizontalScrollBar_->GetScrollRange()) /
                             columns)
          : width / columns;
  const int childPadding = GetChildPadding();

  POINT start = {rc.left, rc.top};
  if (IsShown(horizontalScrollBar_)) start.x -= horizontalScrollBar_->GetScrollPos();
  if (IsShown(verticalScrollBar_)) start.y -= verticalScrollBar_->GetScrollPos();
  // Rows add up in 64 bits and saturate: many tall rows may pass an int.
  long long x = start.x;
  long long y = start.y;
  int rowHeight = 0;
  int neededHeight = 0;
  int placed = 0;

  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = static_cast<CControlUI*>(items_.ItemAt(i));
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    // Counts placed tiles and not child indexes, so hidden and floating children leave no hole in
    // the grid.
    const int column = placed % columns;

    if (column == 0) {
      // The row is as high as its tallest child measured at its tile width.
      rowHeight = 0;
      int inRow = 0;
      // Looks ahead over the children that will share this row, skipping the same hidden and
      // floating ones as the outer loop, since the height must be known before the first tile is
      // placed.
      for (int j = i; j < items_.GetSize() && inRow < columns; ++j) {
        CControlUI* rowChild = static_cast<CControlUI*>(items_.ItemAt(j));
        if (!rowChild->IsVisible() || rowChild->IsFloat()) continue;
        const CUiRect padding = rowChild->GetPadding();
        const bool edge = inRow == 0 || inRow == columns - 1;
        int available = columnWidth - padding.left - padding.right - (edge ? childPadding / 2 : childPadding);
        available = Clamp(available, child->GetMinWidth(), child->GetMaxWidth());
        // The large height leaves the child practically unrestricted vertically, so it can report
        // the height it needs at this width.
        CUiSize size = rowChild->MeasureSize(CUiSize(available, 9999));
        size.cx = Clamp(size.cx, child->GetMinWidth(), child->GetMaxWidth());
        size.cy = Clamp(size.cy, child->GetMinHeight(), child->GetMaxHeight());
        rowHeight = std::max<int>(rowHeight, size.cy + padding.top + padding.bottom);
        ++inRow;
      }
    }

    const CUiRect padding = child->GetPadding();
    CUiRect tile(SaturateCoordinate(x), SaturateCoordinate(y), SaturateCoordinate(x + columnWidth),
                 SaturateCoordinate(y + rowHeight));
    // Neighbouring tiles each give up half the gap and the outer edges give up nothing. With three
    // columns and a child padding of 10, the first tile loses 5 on the right, the middle one 5 on
    // both sides and the last 5 on the left.
    tile.left += padding.left + (column == 0 ? 0 : childPadding / 2);
    tile.right -= padding.right + (column == columns - 1 ? 0 : childPadding / 2);
    tile.top += padding.top;

    CUiSize size = child->MeasureSize(CUiSize(tile.GetWidth(), tile.GetHeight()));
    // A measured 0 fills the tile in that direction; the child's own limits still apply
    // afterwards.
    if (size.cx == 0) size.cx = tile.GetWidth();
    if (size.cy == 0) size.cy = tile.GetHeight();
    size.cx = Clamp(size.cx, child->GetMinWidth(), child->GetMaxWidth());
    size.cy = Clamp(size.cy, child->GetMinHeight(), child->GetMaxHeight());
    const int left = (tile.left + tile.right - size.cx) / 2;
    const int top = (tile.top + tile.bottom - size.cy) / 2;
    child->SetPos(CUiRect(left, top, left + size.cx, top + size.cy), true);

    ++placed;
    if (column == columns - 1) {
      x = start.x;
      y += rowHeight + childPadding;
    } else {
      x += columnWidth;
    }
    // Every tile of a row has the same bottom, so the last one placed gives the content height.
    // Adding the scroll position undoes the shift of start.y: scrolled by 100, a bottom 400 below
    // rc.top means 500 of content.
    neededHeight = tile.bottom - rc.top;
    if (IsShown(verticalScrollBar_)) neededHeight += verticalScrollBar_->GetScrollPos();
  }
  ProcessScrollBar(rc, 0, neededHeight);
}

}  // namespace Dovra
