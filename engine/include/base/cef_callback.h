// base::Callback<Signature>: a copyable function object that may be empty;
// base::Closure is the one that takes nothing and returns nothing.
#ifndef CEF_INCLUDE_BASE_CEF_CALLBACK_H_
#define CEF_INCLUDE_BASE_CEF_CALLBACK_H_

#include <functional>
#include <utility>

namespace base {

template <typename Signature>
class Callback;

template <typename R, typename... Args>
class Callback<R(Args...)> {
 public:
  Callback() {}
  template <typename F, typename = decltype(std::declval<F&>()(std::declval<Args>()...))>
  Callback(F f) : f_(std::move(f)) {}

  // Running an empty callback does nothing and returns R().
  R Run(Args... args) const {
    if (!f_) return R();
    return f_(std::forward<Args>(args)...);
  }
  bool is_null() const { return !f_; }
  void Reset() { f_ = nullptr; }

 private:
  std::function<R(Args...)> f_;
};

typedef Callback<void()> Closure;

}  // namespace base

#endif  // CEF_INCLUDE_BASE_CEF_CALLBACK_H_
