/*
 * Rolls text by redrawing it at a changing offset. BeginRoll starts the timers, the roll tick only
 * invalidates, and PaintText measures, draws and advances offset_. A textExtent_ of 0 is the
 * shared signal that the text must be measured before it can be drawn again.
 */
#include "ui/controls/RollTextUI.h"

#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {
namespace {

// Both styles must break lines alike, or the measured extent would not fit the text as drawn.
constexpr UINT kMeasureStyle = DT_CALCRECT | DT_WORDBREAK | DT_EDITCONTROL;
constexpr UINT kDrawStyle = DT_WORDBREAK | DT_EDITCONTROL;

}  // namespace

CRollTextUI::CRollTextUI() = default;

CRollTextUI::~CRollTextUI() {
  if (manager_ != nullptr) {
    manager_->StopTimer(this, kRollEndTimerId);
    manager_->StopTimer(this, kRollTimerId);
  }
}

StringW CRollTextUI::GetClassName() const { return L"RollText"; }

void* CRollTextUI::GetInterfaceByName(const StringW& name) {
  if (name.CompareNoCase(L"RollText") == 0) return static_cast<CRollTextUI*>(this);
  return CLabelUI::GetInterfaceByName(name);
}

void CRollTextUI::SetText(const StringW& text) {
  CLabelUI::SetText(text);
  // offset_ is kept, so a new text goes on from where the old one was.
  textExtent_ = 0;
}

void CRollTextUI::SetPosAndReset(const RECT& rc) {
  CControlUI::SetPos(rc, true);
  // Text that rolls up or down wraps at the control's width, so its height can change with the
  // rectangle.
  textExtent_ = 0;
}

bool CRollTextUI::BeginRoll(int direction, UINT stepMs, UINT endMs) {
  if (manager_ == nullptr) return false;
  // Also removes an end timer of an earlier roll, which would otherwise still fire when this one
  // has endMs 0.
  EndRoll();
  direction_ = direction >= kLeft && direction <= kDown ? direction : kLeft;
  offset_ = 0;
  textExtent_ = 0;
  if (!manager_->StartTimer(this, kRollTimerId, stepMs > 0 ? stepMs : 1)) return false;
  if (endMs > 0 && !manager_->StartTimer(this, kRollEndTimerId, endMs)) {
    // Undone so that a false result leaves neither timer running.
    manager_->StopTimer(this, kRollTimerId);
    return false;
  }
  Invalidate();
  return true;
}

void CRollTextUI::EndRoll() {
  if (manager_ == nullptr) return;
  manager_->StopTimer(this, kRollTimerId);
  manager_->StopTimer(this, kRollEndTimerId);
}

void CRollTextUI::HandleEvent(ControlEvent& event) {
  if (event.type == kEventTimer && event.wParam == kRollEndTimerId) {
    if (manager_ != nullptr) {
      // Stopped before the notification, so that it fires once and a timer begun by a receiver in
      // the meantime would not be cancelled here.
      manager_->StopTimer(this, kRollEndTimerId);
      manager_->SendNotification(this, L"textrollend", 0, 0);
    }
  } else if (event.type == kEventTimer && event.wParam == kRollTimerId) {
    Invalidate();
    return;
  }
  CLabelUI::HandleEvent(event);
}

void CRollTextUI::PaintText(HDC dc) {
  if (manager_ == nullptr) return;
  // The default is written into the field, so once it is nonzero later paints keep it even if the
  // manager's default changes.
  if (textColor_ == 0) textColor_ = manager_->GetDefaultTextColor();
  if (disabledTextColor_ == 0) disabledTextColor_ = manager_->GetDisabledTextColor();
  const DWORD color = IsEnabled() ? textColor_ : disabledTextColor_;
  const StringW text = GetText();
  if (text.IsEmpty()) return;

  const bool horizontal = direction_ == kLeft || direction_ == kRight;
  CUiRect area = itemRect_;
  area.left += textPadding_.left;
  area.top += textPadding_.top;
  area.right -= textPadding_.right;
  area.bottom -= textPadding_.bottom;

  if (textExtent_ == 0) {
    RECT measured = area;
    if (horizontal) {
      // The extra room keeps a line from wrapping at the control's width, so the whole length is
      // measured.
      measured.right += 10000;
    } else {
      measured.bottom += 10000;
    }
    CDrawEngine::DrawText(dc, manager_, measured, text, color, font_, kMeasureStyle);
    textExtent_ = horizontal ? measured.right - measured.left : measured.bottom - measured.top;
    return;
  }

  // Example for kLeft with an area 100 wide and text 40 wide: offset 0 puts the text just past the
  // right edge, 100 puts it at the left edge and 140 just beyond it. The next step gives 145,
  // which is above 140, and the offset returns to 0.
  const int extent = horizontal ? area.GetWidth() : area.GetHeight();
  switch (direction_) {
    case kLeft:
      area.Offset(extent - offset_, 0);
      break;
    case kRight:
      area.Offset(offset_ - extent, 0);
      break;
    case kUp:
      area.Offset(0, extent - offset_);
      break;
    default:
      area.Offset(0, offset_ - extent);
      break;
  }
  if (horizontal) {
    // Makes the rectangle as long as the text, here 100 + (40 - 100) = 40, so that text longer
    // than the control is not wrapped at its width.
    area.right += textExtent_ - extent;
  } else {
    area.bottom += textExtent_ - extent;
  }
  if (showHtml_) {
    int none = 0;
    CDrawEngine::DrawMarkupText(dc, manager_, area, text, color, nullptr, nullptr, none, font_, kDrawStyle);
  } else {
    CDrawEngine::DrawText(dc, manager_, area, text, color, font_, kDrawStyle);
  }
  offset_ += step_;
  if (offset_ > extent + textExtent_) offset_ = 0;
}

}  // namespace Dovra
