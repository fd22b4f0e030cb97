/*
 * Keeps an ordered list of child controls and carries layout, painting, searching, visibility and
 * manager changes down to them, along with up to two scroll bars. SetPos gives the children the
 * area left by inset and bars, shifted by the scroll position. ProcessScrollBar compares a content
 * size with that area, shows or hides the bars and lays out again when something changed. The
 * line, page, home and end commands end in SetScrollPos, which moves the children by the distance
 * the bars really went. A removed child is destroyed or handed back, depending on autoDestroy_.
 */
#include "ui/core/ContainerUI.h"

#include <algorithm>
#include <cmath>

#include "ui/core/AttributeValue.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/DispatchScope.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/LayoutLimits.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ScrollBarUI.h"

namespace Dovra {

namespace {

bool Is(const StringW& name, const wchar_t* literal) { return name.CompareNoCase(literal) == 0; }

// Rectangles that only share an edge do not overlap, and an empty one overlaps nothing: 0,0,10,10
// and 10,0,20,10 give false.
bool Overlaps(const RECT& a, const RECT& b) {
  RECT unused;
  return IntersectRect(&unused, &a, &b) != FALSE;
}

// A missing bar counts as hidden, so the geometry code below needs no null test of its own.
bool IsShown(const CScrollBarUI* bar) { return bar != nullptr && bar->IsVisible(); }

// Showing or hiding a bar lays the container out again, which processes the
// bars again; geometry that keeps toggling them must not recurse without end.
constexpr int kMaxScrollBarRelayouts = 8;
// Shared by the containers of a thread, so passes started by nested containers count towards the
// same limit.
thread_local int g_scrollBarRelayoutDepth = 0;

// A fraction of an extent in pixels, saturated as every other position is:
// a fraction read from a layout may be huge, infinite or not a number, and
// the last counts as no fraction at all.
int FractionOf(int extent, double fraction) {
  // The limits are tested on the double, because converting one that does not fit an int is
  // undefined. An extent of 200 with 0.25 gives 50, and with -0.333 gives -66, cut towards zero.
  // An extent of 0 times infinity is not a number either.
  const double pixels = extent * fraction;
  if (std::isnan(pixels)) return 0;
  if (pixels >= kMaxLayoutCoordinate) return kMaxLayoutCoordinate;
  if (pixels <= -kMaxLayoutCoordinate) return -kMaxLayoutCoordinate;
  return static_cast<int>(pixels);
}

// A search callback used for its side effect: it never reports a match, so the search goes on
// through the whole subtree.
CControlUI* ForgetInManager(CControlUI* control, void* manager) {
  static_cast<CPaintManagerUI*>(manager)->ForgetControl(control);
  return nullptr;
}

}  // namespace

CContainerUI::CContainerUI() = default;

CContainerUI::~CContainerUI() {
  // Set before RemoveAll, because DestroyChild reads it to delete the children at once instead of
  // handing them to the manager or the dispatch scope.
  destroying_ = true;
  RemoveAll();
  delete verticalScrollBar_;
  verticalScrollBar_ = nullptr;
  delete horizontalScrollBar_;
  horizontalScrollBar_ = nullptr;
}

StringW CContainerUI::GetClassName() const { return L"Container"; }

void* CContainerUI::GetInterfaceByName(const StringW& name) {
  // The cast matters with several base classes: the address of the IContainerUI part may differ
  // from that of the object, and the caller casts the void pointer back to the type it asked for.
  if (Is(name, L"IContainer")) return static_cast<IContainerUI*>(this);
  if (Is(name, L"Container")) return static_cast<CContainerUI*>(this);
  return CControlUI::GetInterfaceByName(name);
}

CControlUI* CContainerUI::GetItemAt(int index) const { return static_cast<CControlUI*>(items_.GetAt(index)); }

int CContainerUI::GetItemIndex(CControlUI* control) const { return items_.IndexOf(control); }

bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
  const int current = items_.IndexOf(control);
  if (current < 0) return false;
  // Taken out first, the child may go anywhere in 0..count-1; refuse other
  // indexes up front rather than lose the child from the list.
  if (index < 0 || index >= items_.GetSize()) return false;
  // The index is the child's final place. Moving A to 2 in A, B, C first leaves B, C and then
  // gives B, C, A.
  RequestLayout();
  items_.RemoveAt(current);
  return items_.InsertAt(index, control);
}

int CContainerUI::GetCount() const { return items_.GetSize(); }

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, items_.GetSize()); }

bool CContainerUI::AddAt(CControlUI* control, int index) {
  if (control == nullptr) return false;
  // A child added while there is no manager gets one later, when SetManager runs down the list.
  if (manager_ != nullptr) manager_->AttachControl(control, this);
  if (IsVisible()) {
    RequestLayout();
  } else {
    // A hidden container asks for no layout; the child only has to learn that its parent is
    // hidden.
    control->SetParentVisible(false);
  }
  return items_.InsertAt(index, control);
}

bool CContainerUI::Remove(CControlUI* control) {
  const int index = items_.IndexOf(control);
  if (index < 0) return false;
  RequestLayout();
  items_.RemoveAt(index);
  // With autoDestroy_ the caller's pointer must not be used after this. Without it the child
  // belongs to the caller again.
  if (autoDestroy_) {
    DestroyChild(control);
  } else {
    DetachChild(control);
  }
  return true;
}

bool CContainerUI::RemoveAt(int index) {
  CControlUI* control = GetItemAt(index);
  if (control == nullptr) return false;
  return Remove(control);
}

void CContainerUI::RemoveAll() {
  // Unlinked before deletion: a child's destructor sees the list already
  // without it.
  CPointerArray children(items_);
  items_.Clear();
  // The walk uses the local copy, so code that changes items_ while a child is destroyed does not
  // shift the indexes.
  for (int i = 0; i < children.GetSize(); ++i) {
    CControlUI* child = static_cast<CControlUI*>(children.ItemAt(i));
    if (autoDestroy_) {
      DestroyChild(child);
    } else {
      DetachChild(child);
    }
  }
  RequestLayout();
}

void CContainerUI::DestroyChild(CControlUI* control) {
  if (destroying_) {
    // This container is going, so nothing runs on its children any more.
    delete control;
  } else if (delayedDestroy_ && manager_ != nullptr) {
    manager_->ScheduleDelete(control);
  } else {
    CDispatchScope::DeleteControl(control);
  }
}

void CContainerUI::DetachChild(CControlUI* control) {
  // The manager drops what it holds on each control of the subtree, not just the child itself. No
  // visibility or enabled flag is passed, so hidden and disabled controls are reached as well.
  if (manager_ != nullptr) control->FindControl(&ForgetInManager, manager_, kFindMeFirst);
  control->SetManager(nullptr, nullptr, false);
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  // Children and bars get this container as their parent; the parent argument is for the container
  // alone.
  for (int i = 0; i < items_.GetSize(); ++i) {
    static_cast<CControlUI*>(items_.ItemAt(i))->SetManager(manager, this, init);
  }
  if (verticalScrollBar_ != nullptr) verticalScrollBar_->SetManager(manager, this, init);
  if (horizontalScrollBar_ != nullptr) horizontalScrollBar_->SetManager(manager, this, init);
  CControlUI::SetManager(manager, parent, init);
}

CUiRect CContainerUI::InsetRect() const {
  // The inset is four margins, not a rectangle, so right and bottom are subtracted. An item of
  // 0,0,200,100 with an inset of 5 on each side gives 5,5,195,95.
  const CUiRect inset = GetInset();
  // Saturated: the item rectangle may come from anywhere.
  return CUiRect(SaturateCoordinate(static_cast<long long>(itemRect_.left) + inset.left),
                 SaturateCoordinate(static_cast<long long>(itemRect_.top) + inset.top),
                 SaturateCoordinate(static_cast<long long>(itemRect_.right) - inset.right),
                 SaturateCoordinate(static_cast<long long>(itemRect_.bottom) - inset.bottom));
}

// The part of the container through which children are seen, without regard to scrolling. Painting
// clips to it, and hit tests reject what lies outside it.
CUiRect CContainerUI::ChildArea() const {
  CUiRect rc = InsetRect();
  if (IsShown(verticalScrollBar_)) rc.right -= verticalScrollBar_->GetFixedWidth();
  if (IsShown(horizontalScrollBar_)) rc.bottom -= horizontalScrollBar_->GetFixedHeight();
  return rc;
}

CUiRect CContainerUI::GetClientPos() const {
  CUiRect rc = InsetRect();
  if (IsShown(verticalScrollBar_)) {
    rc.top -= verticalScrollBar_->GetScrollPos();
    rc.bottom += verticalScrollBar_->GetScrollRange();
    rc.right -= verticalScrollBar_->GetFixedWidth();
  }
  if (IsShown(horizontalScrollBar_)) {
    rc.left -= horizontalScrollBar_->GetScrollPos();
    rc.right += horizontalScrollBar_->GetScrollRange();
    rc.bottom -= horizontalScrollBar_->GetFixedHeight();
  }
  return rc;
}

void CContainerUI::SetPos(const RECT& rc, bool invalidate) {
  CControlUI::SetPos(rc, invalidate);
  if (items_.IsEmpty()) return;

  CUiRect client = InsetRect();
  // The area becomes as large as the whole content and moves with the scroll position. With top 5,
  // bottom 95, range 40 and position 10 it runs from -5 to 125: 130 high, the visible 90 plus the
  // range, at whatever position.
  if (IsShown(verticalScrollBar_)) {
    client.top -= verticalScrollBar_->GetScrollPos();
    client.right -= verticalScrollBar_->GetFixedWidth();
    client.bottom += verticalScrollBar_->GetScrollRange() - verticalScrollBar_->GetScrollPos();
  }
  if (IsShown(horizontalScrollBar_)) {
    client.left -= horizontalScrollBar_->GetScrollPos();
    client.right += horizontalScrollBar_->GetScrollRange() - horizontalScrollBar_->GetScrollPos();
    client.bottom -= horizontalScrollBar_->GetFixedHeight();
  }

  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = static_cast<CControlUI*>(items_.ItemAt(i));
    if (!child->IsVisible()) continue;
    // A floating child takes its place from its own settings and ignores inset and scrolling.
    if (child->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    // The children are not lined up here: each starts at the same corner and fills the area. The
    // maximum is applied last and so wins over the minimum: an area 190 wide with minimum 200 and
    // maximum 150 gives 150.
    int width = std::max<int>(client.GetWidth(), child->GetMinWidth());
    width = std::min<int>(width, child->GetMaxWidth());
    int height = std::max<int>(client.GetHeight(), child->GetMinHeight());
    height = std::min<int>(height, child->GetMaxHeight());
    child->SetPos(CUiRect(client.left, client.top, client.left + width, client.top + height), false);
  }
}

void CContainerUI::Move(int dx, int dy, bool invalidate) {
  CControlUI::Move(dx, dy, invalidate);
  if (IsShown(verticalScrollBar_)) verticalScrollBar_->Move(dx, dy, false);
  if (IsShown(horizontalScrollBar_)) horizontalScrollBar_->Move(dx, dy, false);
  // Floating children move along here, unlike in ScrollChildren. Hidden children and bars keep
  // their old rectangles.
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = static_cast<CControlUI*>(items_.ItemAt(i));
    if (child->IsVisible()) child->Move(dx, dy, false);
  }
}

void CContainerUI::SetVisible(bool visible) {
  if (visible_ == visible) return;
  // Hiding takes the focus from a control inside; the "killfocus" handlers
  // may delete this container.
  ControlLifeGuard alive(this);
  CControlUI::SetVisible(visible);
  if (alive.IsAlive()) PassVisibilityOn(&alive);
}

void CContainerUI::SetParentVisible(bool visible) {
  // Only a container that holds the focus can be deleted on the way: the
  // others spare the guard, for this runs over whole subtrees.
  if (!visible && HoldsFocus()) {
    ControlLifeGuard alive(this);
    CControlUI::SetParentVisible(visible);
    if (alive.IsAlive()) PassVisibilityOn(&alive);
    return;
  }
  CControlUI::SetParentVisible(visible);
  PassVisibilityOn(nullptr);
}

void CContainerUI::PassVisibilityOn(const ControlLifeGuard* alive) {
  if (items_.IsEmpty()) return;
  // The children get the state that results from the base call, not the argument the caller was
  // given. A null guard means the caller has found that nothing can delete this container on the
  // way.
  const bool shown = IsVisible();
  // By index, each time against the current count: a handler may remove
  // items on the way.
  for (int i = 0; i < items_.GetSize(); ++i) {
    static_cast<CControlUI*>(items_.ItemAt(i))->SetParentVisible(shown);
    if (alive != nullptr && !alive->IsAlive()) return;
  }
}

void CContainerUI::SetEnabled(bool enable) {
  if (enabled_ == enable) return;
  enabled_ = enable;
  // The state is written over each child's own: a child that was disabled by itself is enabled
  // again when the container is.
  for (int i = 0; i < items_.GetSize(); ++i) static_cast<CControlUI*>(items_.ItemAt(i))->SetEnabled(enable);
  Invalidate();
}

void CContainerUI::SetMouseEnabled(bool enable) {
  // The bars follow the container's own mouse setting, but the children do not;
  // SetMouseChildEnabled governs them.
  if (verticalScrollBar_ != nullptr) verticalScrollBar_->SetMouseEnabled(enable);
  if (horizontalScrollBar_ != nullptr) horizontalScrollBar_->SetMouseEnabled(enable);
  CControlUI::SetMouseEnabled(enable);
}

CControlUI* CContainerUI::FindControl(FindControlProc proc, void* data, UINT flags) {
  // The order is the container itself if kFindMeFirst is set, then the bars, then the children,
  // and the container last if it was not asked first. In a hit test data must point to a POINT;
  // null finds nothing.
  const bool hitTest = (flags & kFindHitTest) != 0;
  if ((flags & kFindVisible) != 0 && !IsVisible()) return nullptr;
  if ((flags & kFindEnabled) != 0 && !IsEnabled()) return nullptr;
  if (hitTest && (data == nullptr || !PtInRect(&itemRect_, *static_cast<const POINT*>(data)))) return nullptr;
  // In an update search an answer from the callback closes this subtree. Null is returned all the
  // same, so that the caller goes on with the siblings.
  if ((flags & kFindUpdateTest) != 0 && proc(this, data) != nullptr) return nullptr;

  // A container that does not take the mouse is never hit itself, nor are
  // its bars; its children may be.
  const bool selfHittable = !hitTest || IsMouseEnabled();
  CControlUI* result = nullptr;
  if ((flags & kFindMeFirst) != 0 && selfHittable) {
    result = proc(this, data);
    if (result != nullptr) return result;
  }
  // Being asked before the children, a bar wins over a floating child that covers it.
  if (selfHittable) {
    if (verticalScrollBar_ != nullptr) result = verticalScrollBar_->FindControl(proc, data, flags);
    if (result != nullptr) return result;
    if (horizontalScrollBar_ != nullptr) result = horizontalScrollBar_->FindControl(proc, data, flags);
    if (result != nullptr) return result;
  }

  if (!hitTest || IsMouseChildEnabled()) {
    CUiRect childArea;
    if (hitTest) {
      childArea = ChildArea();
    }
    const int count = items_.GetSize();
    const bool topFirst = (flags & kFindTopFirst) != 0;
    for (int n = 0; n < count; ++n) {
      // Children are painted from index 0 up, so the last one is on top. With three children the
      // top-first order is 2, 1, 0, which finds the one the user sees.
      const int i = topFirst ? count - 1 - n : n;
      CControlUI* child = static_cast<CControlUI*>(items_.ItemAt(i));
      result = child->FindControl(proc, data, flags);
      if (result == nullptr) continue;
      // An update search collects every control that needs a layout: an
      // answer closes that subtree, not the whole search.
      if ((flags & kFindUpdateTest) != 0) continue;
      if (!hitTest) return result;
      // A child scrolled under the inset or a bar still has its rectangle there but is not seen,
      // so the hit is refused and the search continues. A floating control may reach outside the
      // area and is accepted.
      if (result->IsFloat() || PtInRect(&childArea, *static_cast<const POINT*>(data))) return result;
    }
  }

  // Asked last, the container is the answer only where neither a bar nor a child was.
  if ((flags & kFindMeFirst) == 0 && selfHittable) return proc(this, data);
  return nullptr;
}

void CContainerUI::HandleEvent(ControlEvent& event) {
  // When the helper reports the event as dealt with, nothing below sees it. The base handler is
  // passed in as a callable for the helper to use.
  if (HandOnMouseEvent(event, parent_, [&] { CControlUI::HandleEvent(event); })) return;
  if (event.type == kEventSetFocus) {
    focused_ = true;
    return;
  }
  if (event.type == kEventKillFocus) {
    focused_ = false;
    return;
  }

  // Only one bar listens, and the vertical one comes first. With just a horizontal bar in use, the
  // same keys and wheel steps scroll sideways: Up goes left, End goes to the right end.
  const bool vertical = IsShown(verticalScrollBar_) && verticalScrollBar_->IsEnabled();
  const bool horizontal = !vertical && IsShown(horizontalScrollBar_) && horizontalScrollBar_->IsEnabled();
  if (vertical || horizontal) {
    if (event.type == kEventKeyDown) {
      switch (event.key) {
        case VK_PRIOR:
          vertical ? PageUp() : PageLeft();
          return;
        case VK_NEXT:
          vertical ? PageDown() : PageRight();
          return;
        case VK_END:
          vertical ? EndDown() : EndRight();
          return;
        case VK_HOME:
          vertical ? HomeUp() : HomeLeft();
          return;
        case VK_UP:
          vertical ? LineUp() : LineLeft();
          return;
        case VK_DOWN:
          vertical ? LineDown() : LineRight();
          return;
        default:
          break;
      }
    } else if (event.type == kEventScrollWheel) {
      // The low word is expected to hold a scroll code here, not the key state of a raw wheel
      // message.
      switch (LOWORD(event.wParam)) {
        case SB_LINEUP:
          vertical ? LineUp() : LineLeft();
          return;
        case SB_LINEDOWN:
          vertical ? LineDown() : LineRight();
          return;
        default:
          break;
      }
    }
  }
  CControlUI::HandleEvent(event);
}

void CContainerUI::SetAttribute(const StringW& name, const StringW& value) {
  const wchar_t* v = value.GetData();
  if (Is(name, L"inset")) {
    SetInset(ParseRectValue(v));
  } else if (Is(name, L"mousechild")) {
    SetMouseChildEnabled(ParseBoolValue(value));
  } else if (Is(name, L"vscrollbar")) {
    // EnableScrollBar takes the wanted state of both bars, so the present state of the other one
    // is passed along to keep it.
    EnableScrollBar(ParseBoolValue(value), horizontalScrollBar_ != nullptr);
  } else if (Is(name, L"hscrollbar")) {
    EnableScrollBar(verticalScrollBar_ != nullptr, ParseBoolValue(value));
  } else if (Is(name, L"vscrollbarstyle") || Is(name, L"hscrollbarstyle")) {
    const bool vertical = Is(name, L"vscrollbarstyle");
    (vertical ? verticalScrollBarStyle_ : horizontalScrollBarStyle_) = value;
    // Naming a style is enough to create the bar, which must exist before the attributes can be
    // applied to it.
    if (vertical) {
      EnableScrollBar(true, horizontalScrollBar_ != nullptr);
    } else {
      EnableScrollBar(verticalScrollBar_ != nullptr, true);
    }
    CScrollBarUI* bar = vertical ? verticalScrollBar_ : horizontalScrollBar_;
    if (bar != nullptr) {
      // The value is either the name of a style known to the manager or an attribute list itself.
      // It is applied after the defaults that EnableScrollBar gave a new bar, and so overrides
      // them.
      const StringW* style = manager_ != nullptr ? manager_->GetStyle(value) : nullptr;
      bar->ApplyAttributeList(style != nullptr ? *style : value);
    }
  } else if (Is(name, L"childpadding")) {
    SetChildPadding(ParseIntValue(v));
  } else if (name == L"childalign") {
    // Name and values are matched with case here.
    if (value == L"left") {
      childAlign_ = kChildAlignLeft;
    } else if (value == L"center") {
      childAlign_ = kChildAlignCenter;
    } else if (value == L"right") {
      childAlign_ = kChildAlignRight;
    }
  } else if (name == L"childvalign") {
    if (value == L"top") {
      childVAlign_ = kChildVAlignTop;
    } else if (value == L"vcenter") {
      childVAlign_ = kChildVAlignCenter;
    } else if (value == L"bottom") {
      childVAlign_ = kChildVAlignBottom;
    }
  } else if (Is(name, L"scrollstepsize")) {
    SetScrollStepSize(ParseIntValue(v));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

bool CContainerUI::PaintContent(HDC dc, const RECT& paint, CControlUI* stop) {
  CUiRect visible;
  // False means that the stop control was reached; it is handed up at once so that the containers
  // above stop too. Having nothing to paint is true, and painting goes on with the next control.
  if (!IntersectRect(&visible, &paint, &itemRect_)) return true;
  ClipRegion clip;
  CDrawEngine::ClipRect(dc, visible, clip);
  CControlUI::PaintContent(dc, paint, stop);

  if (!items_.IsEmpty()) {
    CUiRect childArea = ChildArea();

    CUiRect childPaint;
    if (!IntersectRect(&childPaint, &paint, &childArea)) {
      // Only floating children may reach into the inset and the bars' space.
      for (int i = 0; i < items_.GetSize(); ++i) {
        CControlUI* child = static_cast<CControlUI*>(items_.ItemAt(i));
        if (child == stop) return false;
        if (!child->IsVisible() || !child->IsFloat()) continue;
        if (!Overlaps(paint, child->GetPos()) || !Overlaps(itemRect_, child->GetPos())) continue;
        if (!child->Paint(dc, paint, stop)) return false;
      }
    } else {
      ClipRegion childClip;
      CDrawEngine::ClipRect(dc, childPaint, childClip);
      for (int i = 0; i < items_.GetSize(); ++i) {
        CControlUI* child = static_cast<CControlUI*>(items_.ItemAt(i));
        // Tested before visibility, so painting ends at the stop control even when that is hidden.
        if (child == stop) return false;
        if (!child->IsVisible() || !Overlaps(paint, child->GetPos())) continue;
        if (child->IsFloat()) {
          if (!Overlaps(itemRect_, child->GetPos())) continue;
          // A floating child may lie outside the child area, so the clip from before is put back
          // while it paints. The narrower one returns afterwards for the next children.
          CDrawEngine::UseOldClip(dc, childClip);
          if (!child->Paint(dc, paint, stop)) return false;
          CDrawEngine::UseNewClip(dc, childClip);
        } else {
          if (!Overlaps(childArea, child->GetPos())) continue;
          if (!child->Paint(dc, paint, stop)) return false;
        }
      }
    }
  }

  // The bars are painted after the children and so lie over a floating child that reaches into
  // their space.
  if (verticalScrollBar_ != nullptr) {
    if (verticalScrollBar_ == stop) return false;
    if (verticalScrollBar_->IsVisible() && Overlaps(paint, verticalScrollBar_->GetPos())) {
      if (!verticalScrollBar_->Paint(dc, paint, stop)) return false;
    }
  }
  if (horizontalScrollBar_ != nullptr) {
    if (horizontalScrollBar_ == stop) return false;
    if (horizontalScrollBar_->IsVisible() && Overlaps(paint, horizontalScrollBar_->GetPos())) {
      if (!horizontalScrollBar_->Paint(dc, paint, stop)) return false;
    }
  }
  return true;
}

// The stored inset is unscaled and is scaled on each read, so it need not change when the scale
// does. Child padding and scroll step size are kept the same way.
CUiRect CContainerUI::GetInset() const { return ScaleRect(inset_); }

void CContainerUI::SetInset(const RECT& inset) {
  inset_ = ClampLayoutRect(inset, L"inset");
  RequestLayout();
}

int CContainerUI::GetChildPadding() const { return Scale(childPadding_); }

void CContainerUI::SetChildPadding(int padding) {
  childPadding_ = ClampLayoutValue(padding, L"child padding");
  RequestLayout();
}

UINT CContainerUI::GetChildAlign() const { return childAlign_; }

void CContainerUI::SetChildAlign(UINT align) {
  childAlign_ = align;
  RequestLayout();
}

UINT CContainerUI::GetChildVAlign() const { return childVAlign_; }

void CContainerUI::SetChildVAlign(UINT align) {
  childVAlign_ = align;
  RequestLayout();
}

bool CContainerUI::IsAutoDestroy() const { return autoDestroy_; }
void CContainerUI::SetAutoDestroy(bool autoDestroy) { autoDestroy_ = autoDestroy; }
bool CContainerUI::IsDelayedDestroy() const { return delayedDestroy_; }
void CContainerUI::SetDelayedDestroy(bool delayed) { delayedDestroy_ = delayed; }
bool CContainerUI::IsMouseChildEnabled() const { return mouseChildEnabled_; }
void CContainerUI::SetMouseChildEnabled(bool enable) { mouseChildEnabled_ = enable; }

int CContainerUI::FindSelectable(int index, bool forward) const {
  const int count = GetCount();
  if (count == 0) return -1;
  // An index outside the list is moved to its nearer end, so -1 starts at the first child.
  index = std::max<int>(0, std::min<int>(index, count - 1));
  const auto selectable = [this](int i) {
    CControlUI* child = GetItemAt(i);
    return child != nullptr && child->GetInterfaceByName(L"ListItem") != nullptr && child->IsVisible() &&
           child->IsEnabled();
  };
  if (forward) {
    for (int i = index; i < count; ++i) {
      if (selectable(i)) return i;
    }
    return -1;
  }
  for (int i = index; i >= 0; --i) {
    if (selectable(i)) return i;
  }
  // A backward search that finds nothing turns round once. If only child 3 of five is selectable,
  // starting at 2 looks at 2, 1, 0 and then finds 3 from the front. A forward search does not turn
  // round: from 4 it gives -1.
  return FindSelectable(0, true);
}

CUiSize CContainerUI::GetScrollPos() const {
  // A hidden bar counts as position 0, whatever it holds, because the layout does not shift for it
  // either.
  return CUiSize(IsShown(horizontalScrollBar_) ? horizontalScrollBar_->GetScrollPos() : 0,
                 IsShown(verticalScrollBar_) ? verticalScrollBar_->GetScrollPos() : 0);
}

CUiSize CContainerUI::GetScrollRange() const {
  return CUiSize(IsShown(horizontalScrollBar_) ? horizontalScrollBar_->GetScrollRange() : 0,
                 IsShown(verticalScrollBar_) ? verticalScrollBar_->GetScrollRange() : 0);
}

SIZE CContainerUI::ScrollChildren(int cx, int cy, bool each_repaints) {
  int dx = 0;
  int dy = 0;
  if (IsShown(verticalScrollBar_)) {
    // The distance is measured on the bar, not taken from the argument, since the bar need not
    // accept the position asked for. If it stands at 90 and takes 100 when asked for 120, the
    // children move by 10.
    const int old = verticalScrollBar_->GetScrollPos();
    verticalScrollBar_->SetScrollPos(cy);
    dy = verticalScrollBar_->GetScrollPos() - old;
  }
  if (IsShown(horizontalScrollBar_)) {
    const int old = horizontalScrollBar_->GetScrollPos();
    horizontalScrollBar_->SetScrollPos(cx);
    dx = horizontalScrollBar_->GetScrollPos() - old;
  }
  if (dx == 0 && dy == 0) return SIZE{0, 0};

  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = static_cast<CControlUI*>(items_.ItemAt(i));
    // Floating children stay where they are while the content scrolls beneath them.
    if (!child->IsVisible() || child->IsFloat()) continue;
    CUiRect rc = child->GetPos();
    // A higher position moves the content up and to the left: a child at top 50 goes to 40 for a
    // dy of 10.
    rc.Offset(-dx, -dy);
    child->SetPos(rc, each_repaints);
  }
  Invalidate();
  return SIZE{dx, dy};
}

void CContainerUI::SetScrollPos(int cx, int cy, bool notify) {
  const SIZE moved = ScrollChildren(cx, cy);
  // Without real movement no notification is sent, so scrolling on at an end stays silent.
  if (moved.cx == 0 && moved.cy == 0) return;

  if (verticalScrollBar_ != nullptr && manager_ != nullptr && notify) {
    // wParam is the 1-based line at the top; a line size of 0 counts as 1.
    const int lineSize = std::max<int>(verticalScrollBar_->GetLineSize(), 1);
    const int line = (verticalScrollBar_->GetScrollPos() + lineSize) / lineSize;
    manager_->SendNotification(this, L"scroll", static_cast<WPARAM>(line), 0);
  }
}

void CContainerUI::SetScrollStepSize(int size) {
  // Zero and negative sizes are ignored. A stored 0 means that no step was set, and the line steps
  // below then choose their own.
  if (size > 0) scrollStepSize_ = ClampLayoutValue(size, L"scroll step size");
}

int CContainerUI::GetScrollStepSize() const { return Scale(scrollStepSize_); }

int CContainerUI::VerticalLineStep() const {
  // A step that was set wins. Otherwise it follows the default font: a height of 16 gives 24, and
  // 8 is left when there is no font or no manager.
  if (scrollStepSize_ != 0) return GetScrollStepSize();
  if (manager_ == nullptr) return 8;
  const FontEntry* font = manager_->GetDefaultFontEntry();
  return (font != nullptr ? static_cast<int>(font->metrics.tmHeight) : 0) + 8;
}

int CContainerUI::HorizontalLineStep() const { return scrollStepSize_ != 0 ? GetScrollStepSize() : 8; }

void CContainerUI::LineUp() {
  const CUiSize pos = GetScrollPos();
  // The target may lie below 0 or beyond the range; the scroll commands do not check it, as
  // ScrollChildren goes by what the bar accepts. The other axis is passed back unchanged.
  SetScrollPos(pos.cx, pos.cy - VerticalLineStep());
}

void CContainerUI::LineDown() {
  const CUiSize pos = GetScrollPos();
  SetScrollPos(pos.cx, pos.cy + VerticalLineStep());
}

void CContainerUI::PageUp() {
  const CUiSize pos = GetScrollPos();
  const CUiRect inset = GetInset();
  // A page is the height in which content is seen. The horizontal bar takes part of it, the
  // vertical one does not: a height of 300 with insets of 5 and 5 and a bar of 16 gives 274.
  int page = itemRect_.GetHeight() - inset.top - inset.bottom;
  if (IsShown(horizontalScrollBar_)) page -= horizontalScrollBar_->GetFixedHeight();
  SetScrollPos(pos.cx, pos.cy - page);
}

void CContainerUI::PageDown() {
  const CUiSize pos = GetScrollPos();
  const CUiRect inset = GetInset();
  int page = itemRect_.GetHeight() - inset.top - inset.bottom;
  if (IsShown(horizontalScrollBar_)) page -= horizontalScrollBar_->GetFixedHeight();
  SetScrollPos(pos.cx, pos.cy + page);
}

void CContainerUI::HomeUp() {
  const CUiSize pos = GetScrollPos();
  SetScrollPos(pos.cx, 0);
}

void CContainerUI::EndDown() {
  const CUiSize pos = GetScrollPos();
  // The range is the amount by which the content exceeds the view, so it is also the last
  // position: content of 500 in a view of 300 ends at 200.
  SetScrollPos(pos.cx, GetScrollRange().cy);
}

void CContainerUI::LineLeft() {
  const CUiSize pos = GetScrollPos();
  SetScrollPos(pos.cx - HorizontalLineStep(), pos.cy);
}

void CContainerUI::LineRight() {
  const CUiSize pos = GetScrollPos();
  SetScrollPos(pos.cx + HorizontalLineStep(), pos.cy);
}

void CContainerUI::PageLeft() {
  const CUiSize pos = GetScrollPos();
  const CUiRect inset = GetInset();
  // The same reckoning as for the vertical page, across: here the vertical bar's width is what the
  // view loses.
  int page = itemRect_.GetWidth() - inset.left - inset.right;
  if (IsShown(verticalScrollBar_)) page -= verticalScrollBar_->GetFixedWidth();
  SetScrollPos(pos.cx - page, pos.cy);
}

void CContainerUI::PageRight() {
  const CUiSize pos = GetScrollPos();
  const CUiRect inset = GetInset();
  int page = itemRect_.GetWidth() - inset.left - inset.right;
  if (IsShown(verticalScrollBar_)) page -= verticalScrollBar_->GetFixedWidth();
  SetScrollPos(pos.cx + page, pos.cy);
}

void CContainerUI::HomeLeft() {
  const CUiSize pos = GetScrollPos();
  SetScrollPos(0, pos.cy);
}

void CContainerUI::EndRight() {
  const CUiSize pos = GetScrollPos();
  SetScrollPos(GetScrollRange().cx, pos.cy);
}

void CContainerUI::EnableScrollBar(bool vertical, bool horizontal) {
  // An existing bar that is still wanted is left alone with its settings and position; one that is
  // no longer wanted is deleted, and pointers to it from GetVerticalScrollBar or
  // GetHorizontalScrollBar die with it.
  if (vertical && verticalScrollBar_ == nullptr) {
    verticalScrollBar_ = new CScrollBarUI();
    // Hidden until the content overflows: a bar shown from the start would
    // keep its default range when a stretching child makes the content
    // exactly that much taller than the client area.
    verticalScrollBar_->SetVisible(false);
    verticalScrollBar_->SetOwner(this);
    verticalScrollBar_->SetManager(manager_, nullptr, false);
    if (manager_ != nullptr) {
      if (const StringW* defaults = manager_->GetDefaultAttributeList(L"VScrollBar")) {
        verticalScrollBar_->ApplyAttributeList(*defaults);
      }
    }
  } else if (!vertical && verticalScrollBar_ != nullptr) {
    delete verticalScrollBar_;
    verticalScrollBar_ = nullptr;
  }

  if (horizontal && horizontalScrollBar_ == nullptr) {
    horizontalScrollBar_ = new CScrollBarUI();
    horizontalScrollBar_->SetHorizontal(true);
    horizontalScrollBar_->SetVisible(false);
    horizontalScrollBar_->SetOwner(this);
    horizontalScrollBar_->SetManager(manager_, nullptr, false);
    if (manager_ != nullptr) {
      if (const StringW* defaults = manager_->GetDefaultAttributeList(L"HScrollBar")) {
        horizontalScrollBar_->ApplyAttributeList(*defaults);
      }
    }
  } else if (!horizontal && horizontalScrollBar_ != nullptr) {
    delete horizontalScrollBar_;
    horizontalScrollBar_ = nullptr;
  }
  RequestLayout();
}

CScrollBarUI* CContainerUI::GetVerticalScrollBar() const { return verticalScrollBar_; }
CScrollBarUI* CContainerUI::GetHorizontalScrollBar() const { return horizontalScrollBar_; }

void CContainerUI::SetFloatPos(int index) {
  CControlUI* child = GetItemAt(index);
  if (child == nullptr || !child->IsVisible() || !child->IsFloat()) return;

  const int width = child->GetFixedWidth();
  const int height = child->GetFixedHeight();
  const CUiSize xy = child->GetFixedXY();
  const CUiRect& parent = itemRect_;
  const UINT align = child->GetFloatAlign();
  CUiRect rc;
  // With alignment flags an axis uses its fixed offset only if it has no flag, and centring wins
  // over right or bottom. In a parent from 100 to 300, a child 50 wide is centred at 175 and
  // right-aligned at 250.
  if (align != 0) {
    int left = parent.left + xy.cx;
    if ((align & kFloatAlignCenter) != 0) {
      left = parent.left + (parent.GetWidth() - width) / 2;
    } else if ((align & kFloatAlignRight) != 0) {
      left = parent.left + parent.GetWidth() - width;
    }
    int top = parent.top + xy.cy;
    if ((align & kFloatAlignVCenter) != 0) {
      top = parent.top + (parent.GetHeight() - height) / 2;
    } else if ((align & kFloatAlignBottom) != 0) {
      top = parent.top + parent.GetHeight() - height;
    }
    rc = CUiRect(left, top, left + width, top + height);
  } else {
    // Without flags the edges are anchored to fractions of the parent. With parent left 100, width
    // 200, offset 10 and child width 50, fractions 0.5 and 0.5 give 210 to 260; a right fraction
    // of 1 gives 360, so the child grows with its parent.
    const FloatPercent percent = child->GetFloatPercent();
    const int parentWidth = parent.GetWidth();
    const int parentHeight = parent.GetHeight();
    // Added in 64 bits, since the sum may exceed an int before it is saturated.
    const long long left = static_cast<long long>(parent.left) + xy.cx;
    const long long top = static_cast<long long>(parent.top) + xy.cy;
    rc.left = SaturateCoordinate(left + FractionOf(parentWidth, percent.left));
    rc.top = SaturateCoordinate(top + FractionOf(parentHeight, percent.top));
    rc.right = SaturateCoordinate(left + FractionOf(parentWidth, percent.right) + width);
    rc.bottom = SaturateCoordinate(top + FractionOf(parentHeight, percent.bottom) + height);
  }
  child->SetPos(rc, false);
}

void CContainerUI::ProcessScrollBar(const RECT& rc, int cxNeeded, int cyNeeded) {
  // Lays the container out again with its current rectangle; that pass
  // processes the bars itself with the new client area, so this one ends.
  const auto relayout = [this]() {
    // At the limit the bars keep the state just set and no further pass runs.
    if (g_scrollBarRelayoutDepth >= kMaxScrollBarRelayouts) return;
    ++g_scrollBarRelayoutDepth;
    // A copy, because SetPos takes its rectangle by reference and itself changes itemRect_.
    const CUiRect current = itemRect_;
    SetPos(current, true);
    --g_scrollBarRelayoutDepth;
  };

  // rc is the client area without the bars, which are placed just outside its lower and right
  // edges. The horizontal bar is settled first; a change to it ends this pass, because the sizes
  // handed in no longer hold.
  if (horizontalScrollBar_ != nullptr) {
    const int excess =
        SaturateCoordinate(static_cast<long long>(cxNeeded) - (static_cast<long long>(rc.right) - rc.left));
    // For 250 needed in a width of 190 the bar appears with range 60. The pass started here then
    // finds it visible with the same range, gives it its place and goes on to the vertical bar.
    if (excess > 0 && !horizontalScrollBar_->IsVisible()) {
      horizontalScrollBar_->SetVisible(true);
      horizontalScrollBar_->SetScrollRange(excess);
      horizontalScrollBar_->SetScrollPos(0);
      relayout();
      return;
    }
    if (horizontalScrollBar_->IsVisible()) {
      if (excess > 0) {
        horizontalScrollBar_->SetPos(
            CUiRect(rc.left, rc.bottom, rc.right, rc.bottom + horizontalScrollBar_->GetFixedHeight()));
        if (horizontalScrollBar_->GetScrollRange() != excess) {
          // The layouts size their children from the ranges (and a lowered
          // position moves them): a new range needs a new pass.
          horizontalScrollBar_->SetScrollRange(excess);
          relayout();
          return;
        }
      } else {
        // The content fits, so the bar goes and its position returns to 0, which lets the children
        // start at the edge again. The new pass gives them the space the bar took.
        horizontalScrollBar_->SetVisible(false);
        horizontalScrollBar_->SetScrollRange(0);
        horizontalScrollBar_->SetScrollPos(0);
        relayout();
        return;
      }
    }
  }

  // Reached only when the horizontal bar needed no change in this pass, so the height in rc
  // already allows for it.
  if (verticalScrollBar_ != nullptr) {
    const int excess =
        SaturateCoordinate(static_cast<long long>(cyNeeded) - (static_cast<long long>(rc.bottom) - rc.top));
    if (excess > 0 && !verticalScrollBar_->IsVisible()) {
      verticalScrollBar_->SetVisible(true);
      verticalScrollBar_->SetScrollRange(excess);
      verticalScrollBar_->SetScrollPos(0);
      relayout();
      return;
    }
    if (verticalScrollBar_->IsVisible()) {
      if (excess > 0) {
        verticalScrollBar_->SetPos(
            CUiRect(rc.right, rc.top, rc.right + verticalScrollBar_->GetFixedWidth(), rc.bottom));
        if (verticalScrollBar_->GetScrollRange() != excess) {
          verticalScrollBar_->SetScrollRange(excess);
          // No return is needed here, as nothing follows; code added below this block would run on
          // outdated sizes after a nested pass.
          relayout();
        }
      } else {
        verticalScrollBar_->SetVisible(false);
        verticalScrollBar_->SetScrollRange(0);
        verticalScrollBar_->SetScrollPos(0);
        relayout();
      }
    }
  }
}

}  // namespace Dovra
