#include "ui/core/Delegate.h"

#include "ui/core/DispatchScope.h"

namespace Dovra {

CDelegateList::~CDelegateList() {
  for (int i = 0; i < delegates_.GetSize(); ++i) delete static_cast<CDelegateBase*>(delegates_.ItemAt(i));
}

void CDelegateList::Add(const CDelegateBase& delegate) {
  for (int i = 0; i < delegates_.GetSize(); ++i) {
    if (static_cast<CDelegateBase*>(delegates_.ItemAt(i))->Equals(delegate)) return;
  }
  CDelegateBase* copy = delegate.Copy();
  if (!delegates_.Add(copy)) delete copy;
}

bool CDelegateList::Remove(const CDelegateBase& delegate) {
  for (int i = 0; i < delegates_.GetSize(); ++i) {
    auto* held = static_cast<CDelegateBase*>(delegates_.ItemAt(i));
    if (held->Equals(delegate)) {
      delegates_.RemoveAt(i);
      delete held;
      return true;
    }
  }
  return false;
}

bool CDelegateList::Invoke(void* param) {
  // A delegate may delete the control that owns this list: the deletion
  // waits until the scope ends, after the walk.
  CDispatchScope scope;
  bool all = true;
  // By index: a delegate may add another one while running.
  for (int i = 0; i < delegates_.GetSize(); ++i) {
    if (!static_cast<CDelegateBase*>(delegates_.ItemAt(i))->Invoke(param)) all = false;
  }
  return all;
}

}  // namespace Dovra
