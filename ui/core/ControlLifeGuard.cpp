/*
 * Checks the watched pointer before using it, then pending deletion, then the window; a control
 * without a manager counts as alive.
 */
#include "ui/core/ControlLifeGuard.h"

#include "ui/core/DispatchScope.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

bool ControlLifeGuard::IsAlive() const {
  if (control_ == nullptr || CDispatchScope::IsDeletionPending(control_)) return false;
  const CPaintManagerUI* manager = control_->GetManager();
  return manager == nullptr || !manager->IsWindowDestroyed();
}

}  // namespace Dovra
