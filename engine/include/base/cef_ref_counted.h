// base::RefCountedThreadSafe<T, Traits>: atomic counting for classes that are
// not engine interfaces, with a trait that decides how the last reference
// deletes the object (CefDeleteOnThread in wrapper/cef_helpers.h deletes it
// on one engine thread). scoped_refptr is CefRefPtr under its other name.
#ifndef CEF_INCLUDE_BASE_CEF_REF_COUNTED_H_
#define CEF_INCLUDE_BASE_CEF_REF_COUNTED_H_

#include <atomic>

#include "include/internal/cef_ptr.h"

template <class T>
using scoped_refptr = CefRefPtr<T>;

namespace base {

template <class T>
struct DefaultRefCountedThreadSafeTraits {
  static void Destruct(const T* x) { delete x; }
};

template <class T, typename Traits = DefaultRefCountedThreadSafeTraits<T>>
class RefCountedThreadSafe {
 public:
  void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
  void Release() const {
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) Traits::Destruct(static_cast<const T*>(this));
  }
  bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }

 protected:
  RefCountedThreadSafe() : count_(0) {}
  ~RefCountedThreadSafe() {}

 private:
  friend struct DefaultRefCountedThreadSafeTraits<T>;
  static void DeleteInternal(const T* x) { delete x; }

  mutable std::atomic<int> count_;
  RefCountedThreadSafe(const RefCountedThreadSafe&) = delete;
  RefCountedThreadSafe& operator=(const RefCountedThreadSafe&) = delete;
};

}  // namespace base

#endif  // CEF_INCLUDE_BASE_CEF_REF_COUNTED_H_
