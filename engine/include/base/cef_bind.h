// base::Bind: a method or function with its arguments, as a base::Closure to
// run later on another thread.
//
//   CefPostTask(TID_UI, base::Bind(&OsrWindow::Show, this));
//
// Every argument is bound by value at Bind time. A raw pointer to a
// reference-counted object (one with AddRef and Release), the receiver above
// included, is held as a reference, so the object lives until the closure is
// destroyed; wrap it in base::Unretained to bind it without a reference.
#ifndef CEF_INCLUDE_BASE_CEF_BIND_H_
#define CEF_INCLUDE_BASE_CEF_BIND_H_

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "include/base/cef_callback.h"
#include "include/internal/cef_ptr.h"

namespace base {

template <typename T>
struct UnretainedWrapper {
  T* ptr;
};

template <typename T>
UnretainedWrapper<T> Unretained(T* ptr) {
  return UnretainedWrapper<T>{ptr};
}

namespace internal {

template <typename T, typename = void>
struct IsRefCounted : std::false_type {};
template <typename T>
struct IsRefCounted<
    T, std::void_t<decltype(std::declval<T&>().AddRef()), decltype(std::declval<T&>().Release())>>
    : std::true_type {};

// How a bound argument is stored.
template <typename A>
struct Storage {
  typedef A Type;
  static A Hold(A a) { return a; }
};
template <typename T>
struct Storage<T*> {
  typedef typename std::conditional<IsRefCounted<T>::value, CefRefPtr<T>, T*>::type Type;
  static Type Hold(T* p) { return Type(p); }
};
template <typename T>
struct Storage<UnretainedWrapper<T>> {
  typedef T* Type;
  static T* Hold(UnretainedWrapper<T> w) { return w.ptr; }
};

// How a stored argument is handed to the function.
template <typename A>
A& Unwrap(A& a) {
  return a;
}
template <typename T>
T* Unwrap(CefRefPtr<T>& p) {
  return p.get();
}

template <typename F, typename... Stored>
class BoundCall {
 public:
  BoundCall(F f, Stored... stored) : f_(f), stored_(std::move(stored)...) {}
  void operator()() {
    std::apply([this](Stored&... s) { std::invoke(f_, Unwrap(s)...); }, stored_);
  }

 private:
  F f_;
  std::tuple<Stored...> stored_;
};

}  // namespace internal

template <typename F, typename... Args>
Closure Bind(F f, Args... args) {
  return Closure(internal::BoundCall<F, typename internal::Storage<Args>::Type...>(
      f, internal::Storage<Args>::Hold(std::move(args))...));
}

}  // namespace base

#endif  // CEF_INCLUDE_BASE_CEF_BIND_H_
