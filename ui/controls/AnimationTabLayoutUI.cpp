#include "ui/controls/AnimationTabLayoutUI.h"

#include "ui/core/ControlLifeGuard.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {
namespace {

constexpr int kSlideElapseMs = 10;
constexpr int kSlideFrames = 15;
// A horizontal slide starts this far short of a full width.
constexpr int kSlideOverlap = 52;

}  // namespace

CAnimationTabLayoutUI::CAnimationTabLayoutUI() : CUIAnimation(this) {}

CAnimationTabLayoutUI::~CAnimationTabLayoutUI() { StopAnimation(0); }

StringW CAnimationTabLayoutUI::GetClassName() const { return L"AnimationTabLayout"; }

void* CAnimationTabLayoutUI::GetInterfaceByName(const StringW& name) {
  if (name.CompareNoCase(L"AnimationTabLayout") == 0) return static_cast<CAnimationTabLayoutUI*>(this);
  return CTabLayoutUI::GetInterfaceByName(name);
}

void CAnimationTabLayoutUI::HandleEvent(ControlEvent& event) {
  if (event.type == kEventTimer) OnAnimationElapse(static_cast<int>(event.wParam));
  CContainerUI::HandleEvent(event);
}

void CAnimationTabLayoutUI::SetAttribute(const StringW& name, const StringW& value) {
  if (name.CompareNoCase(L"animation_direction") == 0 && value.CompareNoCase(L"vertical") == 0) {
    vertical_ = true;
  }
  CTabLayoutUI::SetAttribute(name, value);
}

bool CAnimationTabLayoutUI::SelectItem(int index) {
  if (index < 0 || index >= GetCount()) return false;
  if (index == currentSel_) return true;
  const int old = currentSel_;
  direction_ = index > old ? -1 : 1;
  currentSel_ = index;
  // Hiding a page takes the focus from it: a "killfocus" listener may take
  // this layout out or close the window, and the selection ends there.
  ControlLifeGuard alive(this);
  for (int i = 0; i < GetCount(); ++i) {
    if (i == index) continue;
    GetItemAt(i)->SetVisible(false);
    if (!alive.IsAlive()) return false;
  }
  // A listener may also have taken pages out.
  if (index >= GetCount()) return false;
  CControlUI* page = GetItemAt(index);
  page->SetVisible(true);
  page->SetFocus();
  if (!alive.IsAlive()) return false;
  pageShowing_ = page;
  pageShown_ = false;
  RequestParentLayout();
  page->SetVisible(false);
  if (!StartSlide()) {
    // No timer to slide with (no manager yet): the page is shown in place,
    // as a plain tab layout would show it.
    page->SetVisible(true);
    pageShown_ = true;
    SetPos(targetRect_, true);
  }
  if (manager_ != nullptr) {
    manager_->TabToNextControl(true);
    manager_->SendNotification(this, L"tabselect", static_cast<WPARAM>(index), static_cast<LPARAM>(old));
  }
  return true;
}

bool CAnimationTabLayoutUI::StartSlide() {
  // A slide still under way has moved the layout: it keeps the place it was
  // heading for.
  targetRect_ = IsAnimationRunning(kSlideAnimationId) ? targetRect_ : itemRect_;
  currentRect_ = targetRect_;
  if (!vertical_) {
    const int shift = (targetRect_.left - targetRect_.right + kSlideOverlap) * direction_;
    currentRect_.left += shift;
    currentRect_.right += shift;
  } else {
    const int shift = -(targetRect_.bottom - targetRect_.top) * direction_;
    currentRect_.top += shift;
    currentRect_.bottom += shift;
  }
  StopAnimation(kSlideAnimationId);
  return StartAnimation(kSlideElapseMs, kSlideFrames, kSlideAnimationId);
}

void CAnimationTabLayoutUI::OnAnimationStep(int totalFrames, int currentFrame, int) {
  if (!pageShown_) {
    // The page may have been removed (and deleted) since it was selected.
    if (pageShowing_ != nullptr && GetItemIndex(pageShowing_) >= 0) pageShowing_->SetVisible(true);
    pageShown_ = true;
  }
  if (currentFrame != totalFrames) {
    if (!vertical_) {
      const int step = targetRect_.GetWidth() * direction_ / totalFrames;
      currentRect_.left += step;
      currentRect_.right += step;
    } else {
      const int step = targetRect_.GetHeight() * direction_ / totalFrames;
      currentRect_.top += step;
      currentRect_.bottom += step;
    }
  } else {
    currentRect_ = targetRect_;
    itemRect_ = targetRect_;
  }
  SetPos(currentRect_, true);
}

void CAnimationTabLayoutUI::OnAnimationStop(int) {
  SetPos(targetRect_, true);
  RequestParentLayout();
}

}  // namespace Dovra
