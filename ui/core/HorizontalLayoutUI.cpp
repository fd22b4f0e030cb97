#include "ui/core/HorizontalLayoutUI.h"

#include <algorithm>

#include "ui/core/AttributeValue.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ScrollBarUI.h"

namespace Dovra {

namespace {

constexpr UINT kDragging = 0x40;
constexpr DWORD kDragBandColor = 0xAA000000;

bool IsShown(const CScrollBarUI* bar) { return bar != nullptr && bar->IsVisible(); }

int Clamp(int value, int minimum, int maximum) {
  if (value < minimum) value = minimum;
  if (value > maximum) value = maximum;
  return value;
}

}  // namespace

CHorizontalLayoutUI::CHorizontalLayoutUI() = default;

CHorizontalLayoutUI::~CHorizontalLayoutUI() {
  if ((buttonState_ & kDragging) != 0 && !immMode_ && manager_ != nullptr)
    manager_->RemoveAfterPaintControl(this);
}

StringW CHorizontalLayoutUI::GetClassName() const { return L"HorizontalLayout"; }

void* CHorizontalLayoutUI::GetInterfaceByName(const StringW& name) {
  if (name.CompareNoCase(L"HorizontalLayout") == 0) return static_cast<CHorizontalLayoutUI*>(this);
  return CContainerUI::GetInterfaceByName(name);
}

UINT CHorizontalLayoutUI::GetControlFlags() const {
  return IsEnabled() && sepWidth_ != 0 ? static_cast<UINT>(kControlFlagSetCursor) : 0u;
}

void CHorizontalLayoutUI::SetPos(const RECT& pos, bool invalidate) {
  CControlUI::SetPos(pos, invalidate);
  CUiRect rc = ChildArea();
  if (items_.IsEmpty()) {
    ProcessScrollBar(rc, 0, 0);
    return;
  }

  // Unlike the vertical layout, the width shared out is the visible width
  // only: the horizontal scroll range is not added.
  CUiSize available(rc.GetWidth(), rc.GetHeight());
  if (IsShown(verticalScrollBar_)) available.cy += verticalScrollBar_->GetScrollRange();
  const int childPadding = GetChildPadding();

  // First pass: estimate every child in the row; width 0 stretches.
  int adjustables = 0;
  int fixedTotal = 0;
  int counted = 0;
  int neededHeight = 0;
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = static_cast<CControlUI*>(items_.ItemAt(i));
    if (!child->IsVisible() || child->IsFloat()) continue;
    const CUiRect padding = child->GetPadding();
    const int limitWidth = child->GetFixedWidth() < 1 ? child->GetMaxWidth() : child->GetFixedWidth();
    const int limitHeight = child->GetFixedHeight() < 1 ? child->GetMaxHeight() : child->GetFixedHeight();
    CUiSize size =
        child->MeasureSize(CUiSize(std::min<int>(limitWidth, available.cx),
                                   std::min<int>(limitHeight, available.cy - padding.top - padding.bottom)));
    if (size.cx == 0) {
      ++adjustables;
    } else {
      size.cx = Clamp(size.cx, child->GetMinWidth(), child->GetMaxWidth());
    }
    size.cy = Clamp(std::max<int>(size.cy, 0), child->GetMinHeight(), child->GetMaxHeight());
    neededHeight = std::max<int>(neededHeight, size.cy + padding.top + padding.bottom);
    fixedTotal += size.cx + padding.left + padding.right;
    ++counted;
  }
  const int paddingTotal = std::max<int>(counted - 1, 0) * childPadding;
  fixedTotal += paddingTotal;
  const int expand = adjustables > 0 ? std::max<int>(0, (available.cx - fixedTotal) / adjustables) : 0;

  // Second pass: place them; the last stretching child takes the rounding
  // remainder.
  int left = rc.left;
  if (IsShown(horizontalScrollBar_)) left -= horizontalScrollBar_->GetScrollPos();
  int remainWidth = available.cx;
  int remainFixed = fixedTotal;
  int adjustIndex = 0;
  int placed = 0;
  int neededWidth = 0;
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = static_cast<CControlUI*>(items_.ItemAt(i));
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    const CUiRect padding = child->GetPadding();
    remainWidth -= padding.left;
    const int limitWidth = child->GetFixedWidth() < 1 ? child->GetMaxWidth() : child->GetFixedWidth();
    const int limitHeight = child->GetFixedHeight() < 1 ? child->GetMaxHeight() : child->GetFixedHeight();
    const int controlWidth = std::min<int>(limitWidth, remainWidth);
    const int controlHeight = std::min<int>(limitHeight, available.cy - padding.top - padding.bottom);
    remainFixed -= padding.left + padding.right;
    if (placed > 0) remainFixed -= childPadding;

    CUiSize size = child->MeasureSize(CUiSize(controlWidth, controlHeight));
    if (size.cx != 0) {
      size.cx = Clamp(size.cx, child->GetMinWidth(), child->GetMaxWidth());
      remainFixed -= size.cx;
    } else {
      ++adjustIndex;
      size.cx =
          adjustIndex >= adjustables ? std::max<int>(0, remainWidth - padding.right - remainFixed) : expand;
      size.cx = Clamp(size.cx, child->GetMinWidth(), child->GetMaxWidth());
    }

    int height = child->GetMaxHeight();
    if (height == 0) height = available.cy - padding.top - padding.bottom;
    height = std::max<int>(height, 0);
    height = std::min<int>(height, controlHeight);
    height = std::max<int>(height, child->GetMinHeight());

    CUiRect placement;
    placement.left = left + padding.left;
    placement.right = placement.left + size.cx;
    if (childVAlign_ == kChildVAlignCenter) {
      int center = (rc.top + rc.bottom) / 2;
      if (IsShown(verticalScrollBar_)) {
        center += verticalScrollBar_->GetScrollRange() / 2 - verticalScrollBar_->GetScrollPos();
      }
      placement.top = center - height / 2;
      placement.bottom = placement.top + height;
    } else if (childVAlign_ == kChildVAlignBottom) {
      int edge = rc.bottom;
      if (IsShown(verticalScrollBar_)) {
        edge += verticalScrollBar_->GetScrollRange() - verticalScrollBar_->GetScrollPos();
      }
      placement.bottom = edge - padding.bottom;
      placement.top = placement.bottom - height;
    } else {
      int edge = rc.top;
      if (IsShown(verticalScrollBar_)) edge -= verticalScrollBar_->GetScrollPos();
      placement.top = edge + padding.top;
      placement.bottom = placement.top + height;
    }
    child->SetPos(placement, false);

    left += size.cx + padding.left + padding.right + childPadding;
    neededWidth += size.cx + padding.left + padding.right;
    remainWidth -= size.cx + padding.right + childPadding;
    ++placed;
  }
  neededWidth += paddingTotal;
  ProcessScrollBar(rc, neededWidth, neededHeight);
}

CUiRect CHorizontalLayoutUI::GetThumbRect(bool useNew) const {
  const CUiRect& rc = useNew ? newPos_ : itemRect_;
  if (sepWidth_ > 0) return CUiRect(rc.right - sepWidth_, rc.top, rc.right, rc.bottom);
  if (sepWidth_ < 0) return CUiRect(rc.left, rc.top, rc.left - sepWidth_, rc.bottom);
  return CUiRect();
}

void CHorizontalLayoutUI::HandleEvent(ControlEvent& event) {
  if (sepWidth_ != 0) {
    if (event.type == kEventButtonDown && IsEnabled()) {
      const CUiRect band = GetThumbRect(false);
      if (PtInRect(&band, event.mouse)) {
        buttonState_ |= kDragging;
        lastMouse_ = event.mouse;
        newPos_ = itemRect_;
        if (!immMode_ && manager_ != nullptr) manager_->AddAfterPaintControl(this);
        return;
      }
    }
    if (event.type == kEventButtonUp && (buttonState_ & kDragging) != 0) {
      itemRect_ = newPos_;
      buttonState_ &= ~kDragging;
      if (!immMode_ && manager_ != nullptr) manager_->RemoveAfterPaintControl(this);
      RequestParentLayout();
      return;
    }
    if (event.type == kEventMouseMove && (buttonState_ & kDragging) != 0) {
      const int delta = event.mouse.x - lastMouse_.x;
      lastMouse_ = event.mouse;
      const int x = event.mouse.x;
      CUiRect rc = newPos_;
      if (sepWidth_ > 0) {
        if (delta > 0 && x < newPos_.right - sepWidth_) return;
        if (delta < 0 && x > newPos_.right) return;
        rc.right += delta;
      } else {
        if (delta > 0 && x < newPos_.left) return;
        if (delta < 0 && x > newPos_.left - sepWidth_) return;
        rc.left += delta;
      }
      const int minWidth = GetMinWidth();
      if (rc.GetWidth() <= minWidth) {
        if (newPos_.GetWidth() <= minWidth) return;
        if (sepWidth_ > 0) {
          rc.right = rc.left + minWidth;
        } else {
          rc.left = rc.right - minWidth;
        }
      }
      const int maxWidth = GetMaxWidth();
      if (rc.GetWidth() >= maxWidth) {
        if (newPos_.GetWidth() >= maxWidth) return;
        if (sepWidth_ > 0) {
          rc.right = rc.left + maxWidth;
        } else {
          rc.left = rc.right - maxWidth;
        }
      }

      CUiRect dirty = GetThumbRect(true);
      newPos_ = rc;
      // Stored in design units so that the scaled getter gives back the
      // dragged pixels at any DPI.
      fixedWidth_ = manager_ != nullptr ? manager_->GetDpiScaler()->Unscale(rc.GetWidth()) : rc.GetWidth();
      if (immMode_) {
        itemRect_ = newPos_;
        RequestParentLayout();
      } else if (manager_ != nullptr) {
        dirty.Union(GetThumbRect(true));
        dirty.Union(GetThumbRect(false));
        manager_->InvalidateArea(dirty);
      }
      return;
    }
    if (event.type == kEventSetCursor && IsEnabled()) {
      const CUiRect band = GetThumbRect(false);
      if (PtInRect(&band, event.mouse)) {
        ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32644)));  // IDC_SIZEWE
        return;
      }
    }
  }
  CContainerUI::HandleEvent(event);
}

void CHorizontalLayoutUI::SetAttribute(const StringW& name, const StringW& value) {
  if (name.CompareNoCase(L"sepwidth") == 0) {
    SetSepWidth(ParseIntValue(value.GetData()));
  } else if (name.CompareNoCase(L"sepimm") == 0) {
    SetSepImmMode(ParseBoolValue(value));
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

void CHorizontalLayoutUI::PostPaint(HDC dc, const RECT& /*paint*/) {
  if ((buttonState_ & kDragging) != 0 && !immMode_)
    CDrawEngine::FillColor(dc, GetThumbRect(true), kDragBandColor);
}

void CHorizontalLayoutUI::SetSepWidth(int width) { sepWidth_ = width; }
int CHorizontalLayoutUI::GetSepWidth() const { return sepWidth_; }

void CHorizontalLayoutUI::SetSepImmMode(bool immediate) {
  if (immMode_ == immediate) return;
  if ((buttonState_ & kDragging) != 0 && !immMode_ && manager_ != nullptr)
    manager_->RemoveAfterPaintControl(this);
  immMode_ = immediate;
}

bool CHorizontalLayoutUI::IsSepImmMode() const { return immMode_; }

}  // namespace Dovra
