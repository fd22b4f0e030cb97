// A reference-counted bound callback: work without arguments and without
// result that can be copied to other threads, run any number of times on any
// thread, and is destroyed by whichever thread drops the last reference.
//
//   ppx::base::RepeatingCallback refresh([window] { window->Refresh(); });
//   refresh.Run();
//
// What the callable captured lives exactly as long as the last copy. Work
// that runs once (a posted task, a reply) is a OnceCallback
// (base/once_callback.h), which owns its state alone; a RepeatingCallback
// is itself a callable and can be handed to one.
// Running a callback never synchronises with other runs: the bound work
// guards its own data.
#pragma once

#include <windows.h>

#include <functional>
#include <type_traits>
#include <utility>

namespace ppx {
namespace base {

// The reference-counting interface.
class IRefObj {
 public:
  virtual void AddRef() = 0;
  virtual void Release() = 0;

 protected:
  virtual ~IRefObj() = default;
};

class RefCountedBase : public IRefObj {
 protected:
  ~RefCountedBase() override = default;
};

namespace Internal {

// The shared, heap-allocated state behind callbacks. Starts with a count of
// 0; deletes itself when the count drops back to 0.
class BindStateBase : public RefCountedBase {
 public:
  using InvokeFunction = void (*)(BindStateBase* state);

  void AddRef() override;
  void Release() override;

  void Invoke() { invoke_(this); }

 protected:
  explicit BindStateBase(InvokeFunction invoke) : invoke_(invoke) {}
  ~BindStateBase() override = default;

 private:
  volatile LONG ref_count_ = 0;  // Changed only by interlocked operations.
  InvokeFunction invoke_;
};

// A bind state holding a standard function object.
class FunctionBindState : public BindStateBase {
 public:
  explicit FunctionBindState(std::function<void()> function)
      : BindStateBase(&FunctionBindState::InvokeFunction), function_(std::move(function)) {}

 private:
  static void InvokeFunction(BindStateBase* state) {
    FunctionBindState* self = static_cast<FunctionBindState*>(state);
    if (self->function_) self->function_();
  }
  std::function<void()> function_;
};

// Holds one reference to a bind state (none for an empty callback).
class CallbackBase {
 public:
  virtual ~CallbackBase();

  bool is_null() const { return bind_state_ == nullptr; }

 protected:
  explicit CallbackBase(BindStateBase* bind_state = nullptr);
  CallbackBase(const CallbackBase& other);
  CallbackBase(CallbackBase&& other) noexcept;
  // Takes the new reference before dropping the old one, so assigning a
  // callback to itself keeps its state alive.
  CallbackBase& operator=(const CallbackBase& other);
  CallbackBase& operator=(CallbackBase&& other) noexcept;

  BindStateBase* bind_state_;
};

class CallbackBaseCopyable : public CallbackBase {
 protected:
  using CallbackBase::CallbackBase;
  CallbackBaseCopyable(const CallbackBaseCopyable&) = default;
  CallbackBaseCopyable(CallbackBaseCopyable&&) noexcept = default;
  CallbackBaseCopyable& operator=(const CallbackBaseCopyable&) = default;
  CallbackBaseCopyable& operator=(CallbackBaseCopyable&&) noexcept = default;
};

}  // namespace Internal

class RepeatingCallback : public Internal::CallbackBaseCopyable {
 public:
  RepeatingCallback() = default;
  // From any callable without arguments (lambdas, standard function
  // objects); its result is ignored.
  template <typename Functor, typename = std::enable_if_t<
                                  !std::is_base_of<Internal::CallbackBase, std::decay_t<Functor>>::value>>
  RepeatingCallback(Functor&& functor)  // NOLINT: converts implicitly, like std::function.
      : Internal::CallbackBaseCopyable(
            new Internal::FunctionBindState(std::function<void()>(std::forward<Functor>(functor)))) {}

  RepeatingCallback(const RepeatingCallback&) = default;
  RepeatingCallback(RepeatingCallback&&) noexcept = default;
  RepeatingCallback& operator=(const RepeatingCallback&) = default;
  RepeatingCallback& operator=(RepeatingCallback&&) noexcept = default;
  ~RepeatingCallback() override = default;

  // Runs the bound work; does nothing for an empty callback.
  void Run() const {
    if (bind_state_ != nullptr) bind_state_->Invoke();
  }
  void operator()() const { Run(); }
};

}  // namespace base
}  // namespace ppx
