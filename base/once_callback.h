// A move-only callback that runs at most once: work without arguments and
// without result, handed from owner to owner (to another thread, into a
// queue) until one runs it. Unlike RepeatingCallback it can hold move-only
// state (a unique_ptr, an owner of a handle), and running it gives that state
// up: what the callable captured is destroyed when Run returns.
//
//   OnceCallback done([reply = std::move(reply)]() mutable { Send(std::move(reply)); });
//   std::move(done).Run();  // done is empty afterwards.
//
// A callback dropped without running destroys its state unrun.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

namespace ppx {
namespace base {

class OnceCallback {
 public:
  OnceCallback() = default;
  template <typename Functor,
            typename = std::enable_if_t<!std::is_same<std::decay_t<Functor>, OnceCallback>::value>>
  OnceCallback(Functor&& functor)  // NOLINT: converts implicitly, like std::function.
      : holder_(new Holder<std::decay_t<Functor>>(std::forward<Functor>(functor))) {}

  OnceCallback(OnceCallback&&) noexcept = default;
  OnceCallback& operator=(OnceCallback&&) noexcept = default;
  OnceCallback(const OnceCallback&) = delete;
  OnceCallback& operator=(const OnceCallback&) = delete;

  bool is_null() const { return holder_ == nullptr; }

  // Runs the work and empties the callback; does nothing when empty.
  void Run() && {
    std::unique_ptr<HolderBase> holder = std::move(holder_);
    if (holder) holder->Run();
  }

 private:
  struct HolderBase {
    virtual ~HolderBase() = default;
    virtual void Run() = 0;
  };
  template <typename F>
  struct Holder : HolderBase {
    template <typename G>
    explicit Holder(G&& g) : functor(std::forward<G>(g)) {}
    void Run() override { functor(); }
    F functor;
  };

  std::unique_ptr<HolderBase> holder_;
};

}  // namespace base
}  // namespace ppx
