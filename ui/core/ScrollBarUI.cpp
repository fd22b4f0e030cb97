/*
 * Lays out, paints and drives a scroll bar that works either for an owning container or alone.
 * SetPos turns the item rectangle, range and position into the rectangles of the two buttons and
 * the thumb, and HandleEvent tests the mouse against those same rectangles, so changes of geometry
 * must lead to a new layout. A press acts once and starts a timer whose ticks repeat the step or
 * apply a drag. Steps go to the owner's scroll methods, or to the bar's own position without an
 * owner. State bits set by events choose the images when PaintContent draws.
 */
#include "ui/core/ScrollBarUI.h"

#include <algorithm>
#include <cstdlib>

#include "ui/core/AttributeValue.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/LayoutLimits.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

namespace {

// Drawn around a button or the thumb that has no image.
constexpr DWORD kFallbackOutline = 0xFF85E4FF;
constexpr int kDefaultThickness = 16;
// Timer ticks after a press before the step repeats (300 ms at 50 ms).
constexpr int kRepeatDelayTicks = 5;

// The parts have no focused image: only disabled, pushed and hot count.
UINT PartState(UINT state) { return state & ~UINT{StateImages::kFocusedBit}; }

bool Is(const StringW& name, const wchar_t* what) { return name.CompareNoCase(what) == 0; }

// Empty but placed: a hidden button keeps its coordinates, so SetPos can still read its edge as
// the end of the thumb's track.
CUiRect EmptyAt(LONG x, LONG y) { return CUiRect(x, y, x, y); }

// Every part records the control's enabled state before it is drawn.
void RecordDisabled(UINT* state, bool enabled) {
  if (enabled) {
    *state &= ~CScrollBarUI::kStateDisabled;
  } else {
    *state |= CScrollBarUI::kStateDisabled;
  }
}

}  // namespace

CScrollBarUI::CScrollBarUI() { fixedWidth_ = kDefaultThickness; }

CScrollBarUI::~CScrollBarUI() = default;

StringW CScrollBarUI::GetClassName() const { return L"ScrollBar"; }

void* CScrollBarUI::GetInterfaceByName(const StringW& name) {
  // The void pointer is made from a CScrollBarUI*, so the caller must cast it back to exactly that
  // type.
  if (Is(name, L"ScrollBar")) return this;
  return CControlUI::GetInterfaceByName(name);
}

void CScrollBarUI::SetHorizontal(bool horizontal) {
  if (horizontal_ == horizontal) return;
  horizontal_ = horizontal;
  // The new axis gets the default only while its fixed size is 0. A vertical bar of 16 x 0 becomes
  // 0 x 16, but a height of 20 set earlier is kept, and then the width is left alone too.
  if (horizontal_) {
    if (fixedHeight_ == 0) {
      fixedWidth_ = 0;
      fixedHeight_ = kDefaultThickness;
    }
  } else if (fixedWidth_ == 0) {
    fixedWidth_ = kDefaultThickness;
    fixedHeight_ = 0;
  }
  if (owner_ != nullptr) {
    owner_->RequestLayout();
  } else {
    RequestParentLayout();
  }
}

void CScrollBarUI::SetScrollRange(int range) {
  if (range_ == range) return;
  range_ = std::max(range, 0);
  // Cut before SetPos runs, whose thumb formula needs a position inside the range. At position 80,
  // a new range of 50 moves the bar to 50.
  if (position_ > range_) position_ = range_;
  SetPos(itemRect_);
}

void CScrollBarUI::SetScrollPos(int position) {
  if (position_ == position) return;
  // LineStep and PageToward count on this clamp: they add a full step without looking at the ends.
  position_ = std::min(std::max(position, 0), range_);
  SetPos(itemRect_);
}

void CScrollBarUI::SetLineSize(int size) {
  // The line size is a step and a divisor of scroll amounts: a step of 0
  // or less would never move and is ignored.
  if (size > 0) lineSize_ = size;
}

// Hiding a button gives its space to the thumb's track, so the parts are placed again.
void CScrollBarUI::SetShowButton1(bool show) {
  showButton1_ = show;
  SetPos(itemRect_);
}

void CScrollBarUI::SetShowButton2(bool show) {
  showButton2_ = show;
  SetPos(itemRect_);
}

void CScrollBarUI::SetEnabled(bool enable) {
  CControlUI::SetEnabled(enable);
  // The drag flag is one of the thumb's bits, so clearing the states also ends a drag: later mouse
  // moves no longer record an offset.
  if (!enable) {
    button1State_ = 0;
    button2State_ = 0;
    thumbState_ = 0;
  }
}

void CScrollBarUI::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  focused_ = false;
}

void CScrollBarUI::SetFocus() {
  if (owner_ != nullptr) {
    owner_->SetFocus();
  } else {
    CControlUI::SetFocus();
  }
}

void CScrollBarUI::SetPos(const RECT& rc, bool invalidate) {
  CControlUI::SetPos(rc, invalidate);
  const CUiRect r = itemRect_;
  // The layout runs along x for a horizontal bar; a vertical one is the same
  // with rows and columns exchanged, so the axes are swapped in and out.
  // Lengths are taken in 64 bits: an inverted or huge rectangle must not
  // wrap around into a zero divisor.
  const bool h = horizontal_;
  // The fixed size across the bar, not the size of rc. It also serves as the length of a button
  // and as the least length of the thumb.
  const int thickness = h ? GetFixedHeight() : GetFixedWidth();
  // Saturated, the products below stay inside 64 bits.
  const int start = SaturateCoordinate(h ? r.left : r.top);
  const int end = SaturateCoordinate(h ? r.right : r.bottom);
  const int cross = h ? r.top : r.left;
  const long long length = static_cast<long long>(end) - start;
  long long free = length;
  if (showButton1_) free -= thickness;
  if (showButton2_) free -= thickness;

  auto make = [h, cross, thickness](long long from, long long to) {
    const int a = SaturateCoordinate(from);
    const int b = SaturateCoordinate(to);
    const int c = SaturateCoordinate(static_cast<long long>(cross) + thickness);
    return h ? CUiRect(a, cross, b, c) : CUiRect(cross, a, c, b);
  };
  auto empty = [h, cross](int at) { return h ? EmptyAt(at, cross) : EmptyAt(cross, at); };

  // More than one thickness must be left over, or the thumb is dropped. With thickness 16 and both
  // buttons, a bar 48 long leaves 16 and gets no thumb, while one 49 long leaves 17 and does.
  if (thickness < free) {
    button1_ = showButton1_ ? make(start, static_cast<long long>(start) + thickness) : empty(start);
    button2_ = showButton2_ ? make(static_cast<long long>(end) - thickness, end) : empty(end);
    const long long b1 = h ? button1_.right : button1_.bottom;
    const long long b2 = h ? button2_.left : button2_.top;
    // With range 0 these bounds stay as they are and the thumb fills the whole track.
    long long from = b1;
    long long to = b2;
    // length > thickness >= 0 here and the range is not negative: the
    // divisor is positive.
    if (range_ > 0) {
      // The bar's length stands for the visible page, so the thumb takes length / (length + range)
      // of the track. Length 200, thickness 16, both buttons and range 100 leave free = 168 and
      // give 200 * 168 / 300 = 112. A range of 10000 would give 3, which is raised to 16.
      const long long thumbLength = std::max<long long>(length * free / (length + range_), thickness);
      // The track left over is shared out by position. In that example it is 168 - 112 = 56, so
      // for a bar starting at 0, position 50 puts the thumb at 56 * 50 / 100 + 16 = 44, and
      // position 100 makes it end at 184, where the second button begins.
      from = (free - thumbLength) * position_ / range_ + b1;
      to = from + thumbLength;
      if (to > b2) {
        from = b2 - thumbLength;
        to = b2;
      }
    }
    thumb_ = make(from, to);
  } else {
    // Without a thumb the buttons share the bar and shrink when two full ones do not fit.
    // Thickness 16 and length 20 give 10 each; an inverted rectangle gives 0.
    const long long shrunk = std::max<long long>(std::min<long long>(thickness, length / 2), 0);
    button1_ = showButton1_ ? make(start, start + shrunk) : empty(start);
    button2_ = showButton2_ ? make(end - shrunk, end) : empty(end);
    thumb_ = CUiRect();
  }
}

void CScrollBarUI::LineStep(int direction) {
  // With an owner, neither the position nor the line size of the bar is used here: the owner
  // decides how far a line goes.
  if (owner_ != nullptr) {
    if (horizontal_) {
      direction < 0 ? owner_->LineLeft() : owner_->LineRight();
    } else {
      direction < 0 ? owner_->LineUp() : owner_->LineDown();
    }
  } else {
    SetScrollPos(position_ + direction * lineSize_);
  }
}

void CScrollBarUI::PageToward(POINT point) {
  // Only the thumb's leading edge is compared, so a point on the thumb or past it means forward.
  const bool before = horizontal_ ? point.x < thumb_.left : point.y < thumb_.top;
  if (owner_ != nullptr) {
    if (horizontal_) {
      before ? owner_->PageLeft() : owner_->PageRight();
    } else {
      before ? owner_->PageUp() : owner_->PageDown();
    }
  } else {
    const int length = horizontal_ ? itemRect_.GetWidth() : itemRect_.GetHeight();
    SetScrollPos(position_ + (before ? -length : length));
  }
}

void CScrollBarUI::ApplyDragPosition() {
  // Counted from the position at the press, not the current one, so ticks with an unchanged offset
  // give the same result again. Start 30 with offset -50 gives 0.
  const int position = static_cast<int>(std::min<long long>(
      std::max<long long>(static_cast<long long>(dragStartPosition_) + dragOffset_, 0), range_));
  if (owner_ != nullptr) {
    // The owner takes both axes in one call, so the other axis is handed back its current value
    // and only this one moves.
    const CUiSize current = owner_->GetScrollPos();
    if (horizontal_) {
      owner_->SetScrollPos(position, current.cy);
    } else {
      owner_->SetScrollPos(current.cx, position);
    }
  } else {
    SetScrollPos(position);
  }
}

void CScrollBarUI::SendScroll() {
  if (manager_ != nullptr) manager_->SendNotification(this, L"scroll");
}

void CScrollBarUI::HandleEvent(ControlEvent& event) {
  if (HandOnMouseEvent(event, owner_, [&] { CControlUI::HandleEvent(event); })) return;
  // Scrolling the owner sends its "scroll" notification, whose handlers may
  // delete the owner and this bar with it, or close the window.
  ControlLifeGuard guard(this);
  switch (event.type) {
    case kEventSetFocus:
    case kEventKillFocus:
    case kEventContextMenu:
      return;
    case kEventButtonDown:
    case kEventDblClick: {
      if (!IsEnabled()) return;
      // Cleared at each press, or the first tick of a new drag could apply an offset left from an
      // earlier one.
      dragOffset_ = 0;
      repeatCount_ = 0;
      if (manager_ != nullptr) manager_->StartTimer(this, kRepeatTimerId, kRepeatElapse);
      const POINT pt = event.mouse;
      if (PtInRect(&button1_, pt)) {
        button1State_ |= kStatePushed;
        LineStep(-1);
      } else if (PtInRect(&button2_, pt)) {
        button2State_ |= kStatePushed;
        LineStep(+1);
      } else if (PtInRect(&thumb_, pt)) {
        thumbState_ |= kStatePushed | kStateDragging;
        // The point and the position are both frozen here; the moves and ticks that follow measure
        // against them.
        dragStart_ = pt;
        dragStartPosition_ = position_;
      } else {
        // A press on the track sets no pushed bit. The timer case relies on that: no button pushed
        // means paging.
        PageToward(pt);
      }
      if (!guard.IsAlive()) return;
      SendScroll();
      return;
    }
    case kEventMouseMove: {
      // A move only records the offset; the next timer tick turns it into a position through
      // ApplyDragPosition.
      if (thumbState_ & kStateDragging) {
        const int thickness = horizontal_ ? GetFixedHeight() : GetFixedWidth();
        const int length = horizontal_ ? itemRect_.GetWidth() : itemRect_.GetHeight();
        const int thumbLength = horizontal_ ? thumb_.GetWidth() : thumb_.GetHeight();
        // The distance the thumb can travel, which maps to the full range. In the example of
        // SetPos it is 200 - 32 - 112 = 56, so a move of 14 pixels gives an offset of 14 * 100 /
        // 56 = 25.
        const long long track = std::llabs(static_cast<long long>(length) - 2LL * thickness -
                                           static_cast<long long>(thumbLength));
        // Without any travel the last offset stays, and the division below is never by zero.
        if (track != 0) {
          const long long moved = horizontal_ ? static_cast<long long>(event.mouse.x) - dragStart_.x
                                              : static_cast<long long>(event.mouse.y) - dragStart_.y;
          // Beyond the range either way is as far as the drag can go.
          const long long offset = moved * range_ / track;
          dragOffset_ = static_cast<int>(std::max<long long>(std::min<long long>(offset, range_), -range_));
        }
      } else if (IsEnabled()) {
        const bool inside = PtInRect(&thumb_, event.mouse) != FALSE;
        const bool hot = (thumbState_ & kStateHot) != 0;
        // Repaints only when the mouse crosses the thumb's edge, not on every move.
        if (inside != hot) {
          thumbState_ ^= kStateHot;
          Invalidate();
        }
      }
      return;
    }
    case kEventTimer: {
      if (event.wParam != kRepeatTimerId) break;
      ++repeatCount_;
      // Tested before the repeat delay, so a drag follows the mouse from the first tick.
      if (thumbState_ & kStateDragging) {
        ApplyDragPosition();
        if (!guard.IsAlive()) return;
        Invalidate();
        SendScroll();
        return;
      }
      if (repeatCount_ <= kRepeatDelayTicks) return;
      if (button1State_ & kStatePushed) {
        LineStep(-1);
      } else if (button2State_ & kStatePushed) {
        LineStep(+1);
      } else {
        // The press was on the track. The cursor is read anew on each tick, so paging follows the
        // mouse and not the point of the press. It comes in screen coordinates and must be
        // converted, as the thumb's rectangle is in client coordinates.
        POINT pt = {0, 0};
        GetCursorPos(&pt);
        if (manager_ != nullptr) ScreenToClient(manager_->GetHostWindow(), &pt);
        PageToward(pt);
      }
      if (!guard.IsAlive()) return;
      SendScroll();
      return;
    }
    case kEventButtonUp: {
      repeatCount_ = 0;
      dragOffset_ = 0;
      if (manager_ != nullptr) manager_->StopTimer(this, kRepeatTimerId);
      bool cleared = false;
      for (UINT* state : {&thumbState_, &button1State_, &button2State_}) {
        // The hot bits stay, and a repaint is asked for only if something was pushed or dragged.
        if (*state & (kStatePushed | kStateDragging)) {
          *state &= ~(kStatePushed | kStateDragging);
          cleared = true;
        }
      }
      if (cleared) Invalidate();
      return;
    }
    case kEventMouseEnter:
      if (IsEnabled()) {
        // Both buttons turn hot wherever the mouse enters the bar; the thumb does so only under
        // the mouse.
        button1State_ |= kStateHot;
        button2State_ |= kStateHot;
        if (PtInRect(&thumb_, event.mouse)) thumbState_ |= kStateHot;
        Invalidate();
      }
      return;
    case kEventMouseLeave:
      if (IsEnabled()) {
        button1State_ &= ~kStateHot;
        button2State_ &= ~kStateHot;
        thumbState_ &= ~kStateHot;
        Invalidate();
      }
      return;
    default:
      break;
  }
  // Reached by the cases that break, such as the tick of another timer, and by types not listed
  // above.
  if (owner_ != nullptr) {
    owner_->HandleEvent(event);
  } else {
    CControlUI::HandleEvent(event);
  }
}

void CScrollBarUI::SetAttribute(const StringW& name, const StringW& value) {
  const struct {
    const wchar_t* prefix;
    StateImages* images;
  } kParts[] = {{L"button1", &button1Images_},
                {L"button2", &button2Images_},
                {L"thumb", &thumbImages_},
                {L"rail", &railImages_},
                {L"bk", &bkImages_}};
  // Image names are tried first; a null from Find means that the name does not belong to this
  // part.
  for (const auto& part : kParts) {
    if (StringW* image = part.images->Find(name, kPartImages, part.prefix)) {
      *image = value;
      Invalidate();
      return;
    }
  }
  if (Is(name, L"hor")) {
    SetHorizontal(ParseBoolValue(value));
  } else if (Is(name, L"linesize")) {
    SetLineSize(ParseIntValue(value.GetData()));
  } else if (Is(name, L"range")) {
    SetScrollRange(ParseIntValue(value.GetData()));
  } else if (Is(name, L"value")) {
    SetScrollPos(ParseIntValue(value.GetData()));
  } else if (Is(name, L"showbutton1")) {
    SetShowButton1(ParseBoolValue(value));
  } else if (Is(name, L"showbutton2")) {
    SetShowButton2(ParseBoolValue(value));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

bool CScrollBarUI::DrawStateImage(HDC dc, const StateImages& images, UINT state, const RECT& rect) {
  CUiRect dest = rect;
  // The dest text counts from the bar's corner: a thumb at 344 in a bar that starts at 300 gives
  // 44 before unscaling.
  dest.Offset(-itemRect_.left, -itemRect_.top);
  if (manager_ != nullptr) manager_->GetDpiScaler()->UnscaleRect(&dest);
  // Overwritten for each part, so the text holds only for the Paint call that follows.
  modifier_.Format(L"dest='%d,%d,%d,%d'", static_cast<int>(dest.left), static_cast<int>(dest.top),
                   static_cast<int>(dest.right), static_cast<int>(dest.bottom));
  return images.Paint(*this, dc, images.Pick(PartState(state), StateImages::Order::kPushedFirst), modifier_);
}

void CScrollBarUI::PaintBk(HDC dc) {
  RecordDisabled(&thumbState_, IsEnabled());
  // The background follows the thumb's state and needs no dest text, as it is not tied to the
  // rectangle of a part.
  bkImages_.Paint(*this, dc, bkImages_.Pick(PartState(thumbState_), StateImages::Order::kPushedFirst));
}

void CScrollBarUI::PaintPart(HDC dc, Part part) {
  UINT* state = part == kButton1 ? &button1State_ : part == kButton2 ? &button2State_ : &thumbState_;
  const StateImages& images = part == kButton1   ? button1Images_
                              : part == kButton2 ? button2Images_
                                                 : thumbImages_;
  const CUiRect& rect = part == kButton1 ? button1_ : part == kButton2 ? button2_ : thumb_;
  if (part == kButton1 && !showButton1_) return;
  if (part == kButton2 && !showButton2_) return;
  if (part == kThumb && IsRectEmpty(&rect)) return;
  // Must come before the drawing, which picks the image by the bit set here.
  RecordDisabled(state, IsEnabled());
  if (!DrawStateImage(dc, images, *state, rect)) CDrawEngine::DrawRect(dc, rect, 2, kFallbackOutline);
}

void CScrollBarUI::PaintRail(HDC dc) {
  if (IsRectEmpty(&thumb_)) return;
  RecordDisabled(&thumbState_, IsEnabled());
  CUiRect rail = thumb_;
  if (horizontal_) {
    const int width = thumb_.GetHeight();
    // A square as wide as the bar is thick, centred on the thumb. A thumb from 44 to 156 that is
    // 16 high gives (44 + 156 - 16) / 2 = 92, so the rail runs from 92 to 108.
    rail.left = (thumb_.left + thumb_.right - width) / 2;
    rail.right = rail.left + width;
  } else {
    const int height = thumb_.GetWidth();
    rail.top = (thumb_.top + thumb_.bottom - height) / 2;
    rail.bottom = rail.top + height;
  }
  // The answer is dropped on purpose: a missing rail image gets no fallback outline.
  DrawStateImage(dc, railImages_, thumbState_, rail);
}

bool CScrollBarUI::PaintContent(HDC dc, const RECT& /*paint*/, CControlUI* /*stop*/) {
  // Painted from back to front: the rail must follow the thumb it lies on, and the border comes
  // last.
  PaintBkColor(dc);
  PaintBkImage(dc);
  PaintBk(dc);
  PaintPart(dc, kButton1);
  PaintPart(dc, kButton2);
  PaintPart(dc, kThumb);
  PaintRail(dc);
  PaintBorder(dc);
  return true;
}

}  // namespace Dovra
