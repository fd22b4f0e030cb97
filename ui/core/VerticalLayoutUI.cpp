#include "ui/core/VerticalLayoutUI.h"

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

CVerticalLayoutUI::CVerticalLayoutUI() = default;

CVerticalLayoutUI::~CVerticalLayoutUI() {
  // The manager would otherwise keep painting a deleted drag band.
  if ((buttonState_ & kDragging) != 0 && !immMode_ && manager_ != nullptr)
    manager_->RemoveAfterPaintControl(this);
}

StringW CVerticalLayoutUI::GetClassName() const { return L"VerticalLayout"; }

void* CVerticalLayoutUI::GetInterfaceByName(const StringW& name) {
  if (name.CompareNoCase(L"VerticalLayout") == 0) return static_cast<CVerticalLayoutUI*>(this);
  return CContainerUI::GetInterfaceByName(name);
}

UINT CVerticalLayoutUI::GetControlFlags() const {
  return IsEnabled() && sepHeight_ != 0 ? static_cast<UINT>(kControlFlagSetCursor) : 0u;
}

void CVerticalLayoutUI::SetPos(const RECT& pos, bool invalidate) {
  CControlUI::SetPos(pos, invalidate);
  CUiRect rc = StackArea();
  if (items_.IsEmpty()) {
    int cxNeeded = 0;
    int cyNeeded = 0;
    AdjustNeededSize(rc, cxNeeded, cyNeeded);
    ProcessScrollBar(rc, cxNeeded, cyNeeded);
    return;
  }

  CUiSize available(rc.GetWidth(), rc.GetHeight());
  if (IsShown(horizontalScrollBar_)) available.cx += horizontalScrollBar_->GetScrollRange();
  if (IsShown(verticalScrollBar_)) available.cy += verticalScrollBar_->GetScrollRange();
  const int childPadding = GetChildPadding();

  // First pass: estimate every stacked child; height 0 stretches.
  int adjustables = 0;
  int fixedTotal = 0;
  int counted = 0;
  int neededWidth = 0;
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = static_cast<CControlUI*>(items_.ItemAt(i));
    if (!child->IsVisible() || child->IsFloat()) continue;
    const CUiRect padding = child->GetPadding();
    const int limitWidth = child->GetFixedWidth() < 1 ? child->GetMaxWidth() : child->GetFixedWidth();
    const int limitHeight = child->GetFixedHeight() < 1 ? child->GetMaxHeight() : child->GetFixedHeight();
    CUiSize size =
        child->MeasureSize(CUiSize(std::min<int>(limitWidth, available.cx - padding.left - padding.right),
                                   std::min<int>(limitHeight, available.cy)));
    if (size.cy == 0) {
      ++adjustables;
    } else {
      size.cy = Clamp(size.cy, child->GetMinHeight(), child->GetMaxHeight());
    }
    size.cx = Clamp(std::max<int>(size.cx, 0), child->GetMinWidth(), child->GetMaxWidth());
    neededWidth = std::max<int>(neededWidth, size.cx + padding.left + padding.right);
    fixedTotal += size.cy + padding.top + padding.bottom;
    ++counted;
  }
  const int paddingTotal = std::max<int>(counted - 1, 0) * childPadding;
  fixedTotal += paddingTotal;
  const int expand = adjustables > 0 ? std::max<int>(0, (available.cy - fixedTotal) / adjustables) : 0;

  // Second pass: place them; the last stretching child takes the rounding
  // remainder.
  int top = rc.top;
  if (IsShown(verticalScrollBar_)) top -= verticalScrollBar_->GetScrollPos();
  int remainHeight = available.cy;
  int remainFixed = fixedTotal;
  int adjustIndex = 0;
  int placed = 0;
  int neededHeight = 0;
  for (int i = 0; i < items_.GetSize(); ++i) {
    CControlUI* child = static_cast<CControlUI*>(items_.ItemAt(i));
    if (!child->IsVisible()) continue;
    if (child->IsFloat()) {
      SetFloatPos(i);
      continue;
    }
    const CUiRect padding = child->GetPadding();
    remainHeight -= padding.top;
    const int limitWidth = child->GetFixedWidth() < 1 ? child->GetMaxWidth() : child->GetFixedWidth();
    const int limitHeight = child->GetFixedHeight() < 1 ? child->GetMaxHeight() : child->GetFixedHeight();
    const int controlWidth = std::min<int>(limitWidth, available.cx - padding.left - padding.right);
    const int controlHeight = std::min<int>(limitHeight, remainHeight);
    remainFixed -= padding.top + padding.bottom;
    if (placed > 0) remainFixed -= childPadding;

    CUiSize size = child->MeasureSize(CUiSize(controlWidth, controlHeight));
    if (size.cy != 0) {
      size.cy = Clamp(size.cy, child->GetMinHeight(), child->GetMaxHeight());
      remainFixed -= size.cy;
    } else {
      ++adjustIndex;
      size.cy =
          adjustIndex >= adjustables ? std::max<int>(0, remainHeight - padding.bottom - remainFixed) : expand;
      size.cy = Clamp(size.cy, child->GetMinHeight(), child->GetMaxHeight());
    }

    int width = child->GetMaxWidth();
    if (width == 0) width = available.cx - padding.left - padding.right;
    width = std::max<int>(width, 0);
    width = std::min<int>(width, controlWidth);
    width = std::max<int>(width, child->GetMinWidth());

    CUiRect placement;
    placement.top = top + padding.top;
    placement.bottom = placement.top + size.cy;
    if (childAlign_ == kChildAlignCenter) {
      int center = (rc.left + rc.right) / 2;
      if (IsShown(horizontalScrollBar_)) {
        center += horizontalScrollBar_->GetScrollRange() / 2 - horizontalScrollBar_->GetScrollPos();
      }
      placement.left = center - width / 2;
      placement.right = placement.left + width;
    } else if (childAlign_ == kChildAlignRight) {
      int edge = rc.right;
      if (IsShown(horizontalScrollBar_)) {
        edge += horizontalScrollBar_->GetScrollRange() - horizontalScrollBar_->GetScrollPos();
      }
      placement.right = edge - padding.right;
      placement.left = placement.right - width;
    } else {
      int edge = rc.left;
      if (IsShown(horizontalScrollBar_)) edge -= horizontalScrollBar_->GetScrollPos();
      placement.left = edge + padding.left;
      placement.right = placement.left + width;
    }
    child->SetPos(placement, false);

    top += size.cy + padding.top + padding.bottom + childPadding;
    neededHeight += size.cy + padding.top + padding.bottom;
    remainHeight -= size.cy + padding.bottom + childPadding;
    ++placed;
  }
  neededHeight += paddingTotal;
  AdjustNeededSize(rc, neededWidth, neededHeight);
  ProcessScrollBar(rc, neededWidth, neededHeight);
}

CUiRect CVerticalLayoutUI::StackArea() const { return ChildArea(); }

void CVerticalLayoutUI::AdjustNeededSize(const RECT& /*area*/, int& /*cxNeeded*/, int& /*cyNeeded*/) {}

CUiRect CVerticalLayoutUI::GetThumbRect(bool useNew) const {
  const CUiRect& rc = useNew ? newPos_ : itemRect_;
  if (sepHeight_ > 0)
    return CUiRect(rc.left, std::max<int>(rc.bottom - sepHeight_, rc.top), rc.right, rc.bottom);
  if (sepHeight_ < 0)
    return CUiRect(rc.left, rc.top, rc.right, std::min<int>(rc.top - sepHeight_, rc.bottom));
  return CUiRect();
}

void CVerticalLayoutUI::HandleEvent(ControlEvent& event) {
  if (sepHeight_ != 0) {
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
      const int delta = event.mouse.y - lastMouse_.y;
      lastMouse_ = event.mouse;
      const int y = event.mouse.y;
      CUiRect rc = newPos_;
      if (sepHeight_ > 0) {
        if (delta > 0 && y < newPos_.bottom + sepHeight_) return;
        if (delta < 0 && y > newPos_.bottom) return;
        rc.bottom += delta;
      } else {
        if (delta > 0 && y < newPos_.top) return;
        if (delta < 0 && y > newPos_.top + sepHeight_) return;
        rc.top += delta;
      }
      const int minHeight = GetMinHeight();
      if (rc.GetHeight() <= minHeight) {
        if (newPos_.GetHeight() <= minHeight) return;
        if (sepHeight_ > 0) {
          rc.bottom = rc.top + minHeight;
        } else {
          rc.top = rc.bottom - minHeight;
        }
      }
      const int maxHeight = GetMaxHeight();
      if (rc.GetHeight() >= maxHeight) {
        if (newPos_.GetHeight() >= maxHeight) return;
        if (sepHeight_ > 0) {
          rc.bottom = rc.top + maxHeight;
        } else {
          rc.top = rc.bottom - maxHeight;
        }
      }

      CUiRect dirty = GetThumbRect(true);
      newPos_ = rc;
      // Stored in design units so that the scaled getter gives back the
      // dragged pixels at any DPI.
      fixedHeight_ = manager_ != nullptr ? manager_->GetDpiScaler()->Unscale(rc.GetHeight()) : rc.GetHeight();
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
        ::SetCursor(::LoadCursorW(nullptr, MAKEINTRESOURCEW(32645)));  // IDC_SIZENS
        return;
      }
    }
  }
  CContainerUI::HandleEvent(event);
}

void CVerticalLayoutUI::SetAttribute(const StringW& name, const StringW& value) {
  if (name.CompareNoCase(L"sepheight") == 0) {
    SetSepHeight(ParseIntValue(value.GetData()));
  } else if (name.CompareNoCase(L"sepimm") == 0) {
    SetSepImmMode(ParseBoolValue(value));
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

void CVerticalLayoutUI::PostPaint(HDC dc, const RECT& /*paint*/) {
  if ((buttonState_ & kDragging) != 0 && !immMode_)
    CDrawEngine::FillColor(dc, GetThumbRect(true), kDragBandColor);
}

void CVerticalLayoutUI::SetSepHeight(int height) { sepHeight_ = height; }
int CVerticalLayoutUI::GetSepHeight() const { return sepHeight_; }

void CVerticalLayoutUI::SetSepImmMode(bool immediate) {
  if (immMode_ == immediate) return;
  if ((buttonState_ & kDragging) != 0 && !immMode_ && manager_ != nullptr)
    manager_->RemoveAfterPaintControl(this);
  immMode_ = immediate;
}

bool CVerticalLayoutUI::IsSepImmMode() const { return immMode_; }

}  // namespace Dovra
