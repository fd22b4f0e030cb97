/*
 * Counts the holders of a heap-allocated bind state and deletes the state with the last of them. A
 * non-empty CallbackBase stands for one count: a copy adds one, a move carries it over and leaves
 * the source null, and destruction gives it back.
 */
#include "base/callback.h"

namespace ppx {
namespace base {
namespace Internal {

void BindStateBase::AddRef() { InterlockedIncrement(&ref_count_); }

void BindStateBase::Release() {
  // Tests the value the decrement returned, not a second read of the count, so just one thread
  // sees 0 and deletes.
  if (InterlockedDecrement(&ref_count_) == 0) delete this;
}

CallbackBase::CallbackBase(BindStateBase* bind_state) : bind_state_(bind_state) {
  if (bind_state_ != nullptr) bind_state_->AddRef();
}

CallbackBase::CallbackBase(const CallbackBase& other) : CallbackBase(other.bind_state_) {}

CallbackBase::CallbackBase(CallbackBase&& other) noexcept : bind_state_(other.bind_state_) {
  other.bind_state_ = nullptr;
}

CallbackBase::~CallbackBase() {
  if (bind_state_ != nullptr) bind_state_->Release();
}

CallbackBase& CallbackBase::operator=(const CallbackBase& other) {
  BindStateBase* old = bind_state_;
  if (other.bind_state_ != nullptr) other.bind_state_->AddRef();
  bind_state_ = other.bind_state_;
  if (old != nullptr) old->Release();
  return *this;
}

CallbackBase& CallbackBase::operator=(CallbackBase&& other) noexcept {
  if (this != &other) {
    BindStateBase* old = bind_state_;
    bind_state_ = other.bind_state_;
    other.bind_state_ = nullptr;
    // Comes last because the final release can run destructors of captured objects; this callback
    // already holds its new state by then.
    if (old != nullptr) old->Release();
  }
  return *this;
}

}  // namespace Internal
}  // namespace base
}  // namespace ppx
