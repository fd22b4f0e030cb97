/*
 * Lays the visible, non-floating children of a container out in a row or column and lets a
 * separator band resize the container itself. SetPos works in two passes: EstimateChildren
 * measures the children to learn how much main extent is fixed and how many children stretch, then
 * the placing loop measures again and hands out rectangles. Both passes have to skip the same
 * children and count the same paddings, or the last stretching child gets a wrong remainder. A
 * separator drag runs from button down through DragTo to button up, with the pending rectangle in
 * newPos_ and the drag bit in buttonState_ shared by painting, the destructor and the mode switch.
 */
#include "ui/core/StackLayoutUI.h"

#include <algorithm>

#include "ui/core/AttributeValue.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/LayoutLimits.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ScrollBarUI.h"

namespace Dovra {

namespace {

constexpr UINT kDragging = 0x40;
constexpr DWORD kDragBandColor = 0xAA000000;
constexpr WORD kCursorSizeNS = 32645;  // IDC_SIZENS
constexpr WORD kCursorSizeWE = 32644;  // IDC_SIZEWE

// Accepts null, so callers can pass a scroll bar pointer the layout does not have.
bool IsShown(const CScrollBarUI* bar) { return bar != nullptr && bar->IsVisible(); }

// The maximum is applied last and wins when the limits cross: Clamp(5, 10, 8) gives 8.
int Clamp(int value, int minimum, int maximum) {
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  return value;
}

// Reads and builds sizes and rectangles as main (stacking) and cross
// extents, whichever way the layout stacks.
class AxisView {
 public:
  explicit AxisView(bool vertical) : vertical_(vertical) {}

  int Main(const SIZE& s) const { return vertical_ ? s.cy : s.cx; }
  int Cross(const SIZE& s) const { return vertical_ ? s.cx : s.cy; }
  // Swaps the arguments for a vertical layout: main 30 and cross 200 become cx 200, cy 30.
  CUiSize Size(int main, int cross) const { return vertical_ ? CUiSize(cross, main) : CUiSize(main, cross); }

  // The overloads for a mutable RECT return a reference to the edge itself, which DragTo uses to
  // move one side of a rectangle in place.
  LONG& MainLead(RECT& r) const { return vertical_ ? r.top : r.left; }
  LONG& MainTrail(RECT& r) const { return vertical_ ? r.bottom : r.right; }
  LONG MainLead(const RECT& r) const { return vertical_ ? r.top : r.left; }
  LONG MainTrail(const RECT& r) const { return vertical_ ? r.bottom : r.right; }
  LONG CrossLead(const RECT& r) const { return vertical_ ? r.left : r.top; }
  LONG CrossTrail(const RECT& r) const { return vertical_ ? r.right : r.bottom; }
  int MainExtent(const RECT& r) const { return MainTrail(r) - MainLead(r); }
  int CrossExtent(const RECT& r) const { return CrossTrail(r) - CrossLead(r); }
  int MainCoord(POINT p) const { return vertical_ ? p.y : p.x; }

  // Takes main before cross in both directions. Vertically, main 10 to 40 and cross 0 to 200 give
  // left 0, top 10, right 200, bottom 40.
  CUiRect Rect(int mainLead, int crossLead, int mainTrail, int crossTrail) const {
    return vertical_ ? CUiRect(crossLead, mainLead, crossTrail, mainTrail)
                     : CUiRect(mainLead, crossLead, mainTrail, crossTrail);
  }

  // A child's fixed (0: none), minimum and maximum size along an axis.
  struct Limits {
    int fixed;
    int minimum;
    int maximum;
    // The fixed size, or the maximum when there is no fixed size.
    int Limit() const { return fixed < 1 ? maximum : fixed; }
  };
  Limits MainLimits(const CControlUI* c) const {
    return vertical_ ? Limits{c->GetFixedHeight(), c->GetMinHeight(), c->GetMaxHeight()}
                     : Limits{c->GetFixedWidth(), c->GetMinWidth(), c->GetMaxWidth()};
  }
  Limits CrossLimits(const CControlUI* c) const {
    return vertical_ ? Limits{c->GetFixedWidth(), c->GetMinWidth(), c->GetMaxWidth()}
                     : Limits{c->GetFixedHeight(), c->GetMinHeight(), c->GetMaxHeight()};
  }

 private:
  bool vertical_;
};

enum class CrossAlign { kStart, kCenter, kEnd };

// Centering wins when both flags are set; with neither, the child starts at the leading edge.
CrossAlign CrossAlignOf(bool center, bool end) {
  if (center) return CrossAlign::kCenter;
  if (end) return CrossAlign::kEnd;
  return CrossAlign::kStart;
}

// A size limit cut to what is available.
int Fit(long long limit, long long available) {
  // The result can be negative, because padding wider than the area makes `available` negative.
  return SaturateCoordinate(std::min<long long>(limit, available));
}

// What the stacked children ask for, estimated before any is placed.
struct StackEstimate {
  long long adjustables = 0;  // Children of main size 0: they stretch.
  long long fixedTotal = 0;   // Main sizes, paddings and gaps of the rest.
  long long neededCross = 0;
  long long paddingTotal = 0;  // The gaps between the children.
};

// Sums are taken in 64 bits: values cut to the layout limits can still add
// up beyond an int.
StackEstimate EstimateChildren(const CPointerArray& items, const AxisView& axis, long long availableMain,
                               long long availableCross, long long childPadding) {
  StackEstimate estimate;
  long long counted = 0;
  for (int i = 0; i < items.GetSize(); ++i) {
    CControlUI* child = static_cast<CControlUI*>(items.ItemAt(i));
    // Must match the children that SetPos places, since the counts and sums here are used up there
    // child by child.
    if (!child->IsVisible() || child->IsFloat()) continue;
    const CUiRect padding = child->GetPadding();
    const long long padCross = static_cast<long long>(axis.CrossLead(padding)) + axis.CrossTrail(padding);
    const long long padMain = static_cast<long long>(axis.MainLead(padding)) + axis.MainTrail(padding);
    const AxisView::Limits mainLimits = axis.MainLimits(child);
    const AxisView::Limits crossLimits = axis.CrossLimits(child);
    // Here a child is offered the whole main extent; the placing loop offers what earlier children
    // have left.
    const CUiSize size = child->MeasureSize(axis.Size(Fit(mainLimits.Limit(), availableMain),
                                                      Fit(crossLimits.Limit(), availableCross - padCross)));
    int main = axis.Main(size);
    if (main == 0) {
      // A stretching child is left at 0 instead of being raised to its minimum, so the minimum
      // does not count as fixed extent. Its limits are applied when it is placed.
      ++estimate.adjustables;
    } else {
      main = Clamp(main, mainLimits.minimum, mainLimits.maximum);
    }
    const int cross = Clamp(std::max<int>(axis.Cross(size), 0), crossLimits.minimum, crossLimits.maximum);
    estimate.neededCross = std::max<long long>(estimate.neededCross, cross + padCross);
    // A stretching child adds its padding here too, as its main size is 0.
    estimate.fixedTotal += main + padMain;
    ++counted;
  }
  // Gaps lie between children, so three children with a child padding of 5 add 10, and one child
  // or none adds 0.
  estimate.paddingTotal = std::max<long long>(counted - 1, 0) * childPadding;
  estimate.fixedTotal += estimate.paddingTotal;
  return estimate;
}

// Across, the estimate is not used: the maximum size, or all there is.
long long CrossExtentOf(const AxisView::Limits& limits, long long available, int control) {
  // A fixed cross size arrives through `control`, which is already cut to the space available.
  // With maximum 9999 and control 200 the result is 200, but a minimum of 250 raises it to 250:
  // the minimum is applied last and may push the child beyond the area.
  long long cross = limits.maximum;
  if (cross == 0) cross = available;
  cross = std::max<long long>(cross, 0);
  cross = std::min<long long>(cross, control);
  return std::max<long long>(cross, limits.minimum);
}

// Where a child of extent `cross` starts across, scrolled with the cross bar.
long long CrossLeadOf(CrossAlign align, const AxisView& axis, const RECT& rc, const CScrollBarUI* crossBar,
                      const RECT& padding, long long cross) {
  // The three alignments agree when the content fills the scrolled extent. For an area from 0 to
  // 100, a scroll range of 40, position 10 and a child of 140 without padding, centering gives 50
  // + 20 - 10 - 70 = -10, the end gives 100 + 40 - 10 - 140 = -10 and the start gives 0 - 10 =
  // -10. Padding moves the child at the start and end, but not when centered.
  if (align == CrossAlign::kCenter) {
    long long center = (static_cast<long long>(axis.CrossLead(rc)) + axis.CrossTrail(rc)) / 2;
    if (IsShown(crossBar)) center += crossBar->GetScrollRange() / 2 - crossBar->GetScrollPos();
    return center - cross / 2;
  }
  if (align == CrossAlign::kEnd) {
    long long edge = axis.CrossTrail(rc);
    if (IsShown(crossBar)) edge += crossBar->GetScrollRange() - crossBar->GetScrollPos();
    return edge - axis.CrossTrail(padding) - cross;
  }
  long long edge = axis.CrossLead(rc);
  if (IsShown(crossBar)) edge -= crossBar->GetScrollPos();
  return edge + axis.CrossLead(padding);
}

}  // namespace

CStackLayoutUI::CStackLayoutUI(Axis axis) : axis_(axis) {}

CStackLayoutUI::~CStackLayoutUI() {
  // The manager would otherwise keep painting a deleted drag band.
  if ((buttonState_ & kDragging) != 0 && !immMode_ && manager_ != nullptr)
    manager_->RemoveAfterPaintControl(this);
}

UINT CStackLayoutUI::GetControlFlags() const {
  return IsEnabled() && sepSize_ != 0 ? static_cast<UINT>(kControlFlagSetCursor) : 0u;
}

void CStackLayoutUI::SetPos(const RECT& pos, bool invalidate) {
  CControlUI::SetPos(pos, invalidate);
  const CUiRect rc = StackArea();
  if (items_.IsEmpty()) {
    // Without children the hook and the scroll bars still run with a needed size of 0, so that a
    // derived layout can ask for room and the bars do not keep the extent of removed children.
    int cxNeeded = 0;
    int cyNeeded = 0;
    AdjustNeededSize(rc, cxNeeded, cyNeeded);
    ProcessScrollBar(rc, cxNeeded, cyNeeded);
    return;
  }

  // Sums over the children are taken in 64 bits and positions saturate.
  const AxisView axis(IsVertical());
  CScrollBarUI* mainBar = IsVertical() ? verticalScrollBar_ : horizontalScrollBar_;
  CScrollBarUI* crossBar = IsVertical() ? horizontalScrollBar_ : verticalScrollBar_;
  long long availableMain = axis.MainExtent(rc);
  if (IsVertical() && IsShown(mainBar)) availableMain += mainBar->GetScrollRange();
  long long availableCross = axis.CrossExtent(rc);
  // With the cross bar shown, children are sized for the whole scrolled width: an area of 100 and
  // a range of 40 make 140 available.
  if (IsShown(crossBar)) availableCross += crossBar->GetScrollRange();
  const long long childPadding = GetChildPadding();
  const StackEstimate estimate = EstimateChildren(items_, axis, availableMain, availableCross, childPadding);
  // The equal share of a stretching child, rounded down, or 0 when the fixed parts already exceed
  // the extent. For 100 units and three such children it is 33.
  const long long expand =
      estimate.adjustables > 0
          ? std::max<long long>(0, (availableMain - estimate.fixedTotal) / estimate.adjustables)
          : 0;
  const CrossAlign align =
      IsVertical() ? CrossAlignOf(childAlign_ == kChildAlignCenter, childAlign_ == kChildAlignRight)
                   : CrossAlignOf(childVAlign_ == kChildVAlignCenter, childVAlign_ == kChildVAlignBottom);

  // Place the children; the last stretching child takes the rounding
  // remainder.
  long long lead = axis.MainLead(rc);
  if (IsShown(mainBar)) lead -= mainBar->GetScrollPos();
  long long remainMain = availableMain;
  // Holds the fixed extent of what is still to be placed: each step takes off the child's padding,
  // the gap before it and its fixed size. What is left in remainMain beyond this is free for
  // stretching.
  long long remainFixed = estimate.fixedTotal;
  long long adjustIndex = 0;
  int placed = 0;
  long long neededMain = 0;
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = static_cast<CControlUI*>(items_.ItemAt(i));
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      // Floating children are positioned on their own and use up no main extent.
      SetFloatPos(i);
      continue;
    }
    const CUiRect padding = child->GetPadding();
    const long long padCross = static_cast<long long>(axis.CrossLead(padding)) + axis.CrossTrail(padding);
    const AxisView::Limits mainLimits = axis.MainLimits(child);
    const AxisView::Limits crossLimits = axis.CrossLimits(child);
    // The leading padding has to go before the child is measured, so that it is offered just the
    // space behind it. The trailing padding and the gap follow after placing.
    remainMain -= axis.MainLead(padding);
    const int controlMain = Fit(mainLimits.Limit(), remainMain);
    const int controlCross = Fit(crossLimits.Limit(), availableCross - padCross);
    remainFixed -= static_cast<long long>(axis.MainLead(padding)) + axis.MainTrail(padding);
    if (placed > 0) remainFixed -= childPadding;

    long long main = axis.Main(child->MeasureSize(axis.Size(controlMain, controlCross)));
    if (main != 0) {
      main = Clamp(static_cast<int>(main), mainLimits.minimum, mainLimits.maximum);
      remainFixed -= main;
    } else {
      ++adjustIndex;
      // The last share is what remains after the fixed parts still to come: of 100 units, two
      // children at 33 leave 34 for the third. If the first is capped at 20, the third gets 47.
      // The comparison is >= because the second measuring may find more children of size 0 than
      // the estimate did.
      main = adjustIndex >= estimate.adjustables
                 ? std::max<long long>(0, remainMain - axis.MainTrail(padding) - remainFixed)
                 : expand;
      main = Clamp(SaturateCoordinate(main), mainLimits.minimum, mainLimits.maximum);
    }

    const long long cross = CrossExtentOf(crossLimits, availableCross - padCross, controlCross);
    const long long crossLead = CrossLeadOf(align, axis, rc, crossBar, padding, cross);
    // `lead` is the outer edge of the child including its padding, so the rectangle starts behind
    // the leading padding.
    const long long mainLead = lead + axis.MainLead(padding);
    child->SetPos(axis.Rect(SaturateCoordinate(mainLead), SaturateCoordinate(crossLead),
                            SaturateCoordinate(mainLead + main), SaturateCoordinate(crossLead + cross)),
                  false);

    const long long padMain = static_cast<long long>(axis.MainLead(padding)) + axis.MainTrail(padding);
    lead += main + padMain + childPadding;
    // Sums the sizes really given out, after stretching and limits, without gaps. The estimate
    // cannot serve here, as it counts stretching children as 0.
    neededMain += main + padMain;
    remainMain -= main + axis.MainTrail(padding) + childPadding;
    ++placed;
  }
  // Adds the gaps between children, while `lead` has also moved past one after the last child.
  neededMain += estimate.paddingTotal;
  const CUiSize needed = axis.Size(SaturateCoordinate(neededMain), SaturateCoordinate(estimate.neededCross));
  int cxNeeded = needed.cx;
  int cyNeeded = needed.cy;
  AdjustNeededSize(rc, cxNeeded, cyNeeded);
  ProcessScrollBar(rc, cxNeeded, cyNeeded);
}

CUiRect CStackLayoutUI::StackArea() const { return ChildArea(); }

void CStackLayoutUI::AdjustNeededSize(const RECT& /*area*/, int& /*cxNeeded*/, int& /*cyNeeded*/) {}

CUiRect CStackLayoutUI::GetThumbRect(bool useNew) const {
  const AxisView axis(IsVertical());
  const CUiRect& rc = useNew ? newPos_ : itemRect_;
  const int lead = axis.MainLead(rc);
  const int trail = axis.MainTrail(rc);
  if (sepSize_ > 0) {
    // For an item from 0 to 100, size 6 gives the band 94 to 100; size -6 gives 0 to 6 in the
    // branch below.
    int start = trail - sepSize_;
    if (IsVertical()) start = std::max<int>(start, lead);
    return axis.Rect(start, axis.CrossLead(rc), trail, axis.CrossTrail(rc));
  }
  if (sepSize_ < 0) {
    int end = lead - sepSize_;
    if (IsVertical()) end = std::min<int>(end, trail);
    return axis.Rect(lead, axis.CrossLead(rc), end, axis.CrossTrail(rc));
  }
  return CUiRect();
}

void CStackLayoutUI::HandleEvent(ControlEvent& event) {
  if (sepSize_ != 0) {
    if (event.type == kEventButtonDown && IsEnabled()) {
      const CUiRect band = GetThumbRect(false);
      if (PtInRect(&band, event.mouse)) {
        buttonState_ |= kDragging;
        lastMouse_ = event.mouse;
        // The drag starts from the current rectangle; DragTo changes this copy, and in deferred
        // mode itemRect_ stays as it was until the button is released.
        newPos_ = itemRect_;
        // Registers the layout so that the manager calls PostPaint for the band; button up, the
        // destructor and SetSepImmMode undo this.
        if (!immMode_ && manager_ != nullptr) manager_->AddAfterPaintControl(this);
        return;
      }
    }
    // Does not ask whether the layout is enabled, so a drag also ends when the layout was disabled
    // meanwhile.
    if (event.type == kEventButtonUp && (buttonState_ & kDragging) != 0) {
      itemRect_ = newPos_;
      buttonState_ &= ~kDragging;
      if (!immMode_ && manager_ != nullptr) manager_->RemoveAfterPaintControl(this);
      // DragTo has already stored the new fixed size, so the parent's layout pass works with it.
      RequestParentLayout();
      return;
    }
    if (event.type == kEventMouseMove && (buttonState_ & kDragging) != 0) {
      DragTo(event.mouse);
      return;
    }
    if (event.type == kEventSetCursor && IsEnabled()) {
      const CUiRect band = GetThumbRect(false);
      if (PtInRect(&band, event.mouse)) {
        ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(IsVertical() ? kCursorSizeNS : kCursorSizeWE)));
        return;
      }
    }
  }
  CContainerUI::HandleEvent(event);
}

void CStackLayoutUI::DragTo(POINT mouse) {
  const AxisView axis(IsVertical());
  const int delta = axis.MainCoord(mouse) - axis.MainCoord(lastMouse_);
  // Updated even when the move is ignored below, so skipped distance is not added to a later move.
  lastMouse_ = mouse;
  const int at = axis.MainCoord(mouse);
  // The thresholds take the separator size with opposite signs in the two
  // directions; layouts rely on both.
  const int signedSize = IsVertical() ? sepSize_ : -sepSize_;
  CUiRect rc = newPos_;
  // Refers to the local copy `rc`, so the early returns leave newPos_ untouched.
  LONG& edge = sepSize_ > 0 ? axis.MainTrail(rc) : axis.MainLead(rc);
  const int moving = sepSize_ > 0 ? axis.MainTrail(newPos_) : axis.MainLead(newPos_);
  if (sepSize_ > 0) {
    // Keeps the edge still until the mouse has reached it again, for instance after a limit
    // stopped the edge and the mouse went on. With size 6 and the edge at 100, a move back is
    // ignored while the mouse is beyond 100; a forward move is ignored below 106 vertically and
    // below 94 horizontally.
    if (delta > 0 && at < moving + signedSize) return;
    if (delta < 0 && at > moving) return;
  } else {
    if (delta > 0 && at < moving) return;
    if (delta < 0 && at > moving + signedSize) return;
  }
  edge += delta;

  const AxisView::Limits limits{0, IsVertical() ? GetMinHeight() : GetMinWidth(),
                                IsVertical() ? GetMaxHeight() : GetMaxWidth()};
  // Stops at the limit instead of dropping the move: with minimum 50, an extent of 60 dragged by
  // -20 becomes 50. The edge opposite the band stays in place, and nothing happens when the extent
  // was already at the limit.
  if (axis.MainExtent(rc) <= limits.minimum) {
    if (axis.MainExtent(newPos_) <= limits.minimum) return;
    if (sepSize_ > 0) {
      axis.MainTrail(rc) = axis.MainLead(rc) + limits.minimum;
    } else {
      axis.MainLead(rc) = axis.MainTrail(rc) - limits.minimum;
    }
  }
  if (axis.MainExtent(rc) >= limits.maximum) {
    if (axis.MainExtent(newPos_) >= limits.maximum) return;
    if (sepSize_ > 0) {
      axis.MainTrail(rc) = axis.MainLead(rc) + limits.maximum;
    } else {
      axis.MainLead(rc) = axis.MainTrail(rc) - limits.maximum;
    }
  }

  // Taken before newPos_ changes, so the band's old place is repainted as well as the new one.
  CUiRect dirty = GetThumbRect(true);
  newPos_ = rc;
  // Stored in design units so that the scaled getter gives back the dragged
  // pixels at any DPI.
  const int extent = axis.MainExtent(rc);
  const int stored = manager_ != nullptr ? manager_->GetDpiScaler()->Unscale(extent) : extent;
  if (IsVertical()) {
    fixedHeight_ = stored;
  } else {
    fixedWidth_ = stored;
  }
  // Immediate mode applies the rectangle and lays the parent out on each accepted move; otherwise
  // just the band is repainted and button up does the rest.
  if (immMode_) {
    itemRect_ = newPos_;
    RequestParentLayout();
  } else if (manager_ != nullptr) {
    dirty.Union(GetThumbRect(true));
    dirty.Union(GetThumbRect(false));
    manager_->InvalidateArea(dirty);
  }
}

bool CStackLayoutUI::SetStackAttribute(const StringW& name, const StringW& value, const wchar_t* sizeName) {
  if (name.CompareNoCase(sizeName) == 0) {
    sepSize_ = ClampLayoutValue(ParseIntValue(value.GetData()), sizeName);
  } else if (name.CompareNoCase(L"sepimm") == 0) {
    SetSepImmMode(ParseBoolValue(value));
  } else {
    return false;
  }
  return true;
}

void CStackLayoutUI::PostPaint(HDC dc, const RECT& /*paint*/) {
  // The band is drawn at the pending position, while the layout itself still shows its old size.
  if ((buttonState_ & kDragging) != 0 && !immMode_)
    CDrawEngine::FillColor(dc, GetThumbRect(true), kDragBandColor);
}

void CStackLayoutUI::SetSepImmMode(bool immediate) {
  if (immMode_ == immediate) return;
  // Must run before the flag changes: once immMode_ is true, neither button up nor the destructor
  // would take the layout off the manager's list.
  if ((buttonState_ & kDragging) != 0 && !immMode_ && manager_ != nullptr)
    manager_->RemoveAfterPaintControl(this);
  immMode_ = immediate;
}

bool CStackLayoutUI::IsSepImmMode() const { return immMode_; }

}  // namespace Dovra
