// Tells whether a control went while a call was out of the caller's hands:
// a notification handler may delete the very control that sent it, or close
// its window. Gone means deleted, taken out of the tree and waiting for its
// deletion (ui/core/DispatchScope.h), or left in a window that was
// destroyed: in each case nothing more may be done with it.
//
//   ControlLifeGuard guard(item);
//   owner->SelectItem(index);          // sends "itemselect"
//   if (!guard.IsAlive()) return true; // item must not be touched again
//
// UI thread only; the guard lives on the stack.
#pragma once

#include "ui/core/ControlUI.h"
#include "ui/core/Delegate.h"

namespace Dovra {

class ControlLifeGuard {
 public:
  explicit ControlLifeGuard(CControlUI* control) : control_(control) {
    if (control_ != nullptr) control_->OnDestroy.Add(MakeDelegate(this, &ControlLifeGuard::OnGone));
  }
  ~ControlLifeGuard() {
    if (control_ != nullptr) control_->OnDestroy.Remove(MakeDelegate(this, &ControlLifeGuard::OnGone));
  }
  ControlLifeGuard(const ControlLifeGuard&) = delete;
  ControlLifeGuard& operator=(const ControlLifeGuard&) = delete;

  bool IsAlive() const;

 private:
  bool OnGone(void* /*control*/) {
    control_ = nullptr;
    return true;
  }

  CControlUI* control_;  // Watched, not owned; null once deleted.
};

}  // namespace Dovra
