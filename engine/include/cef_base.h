// CefBase: the root of every reference-counted engine interface, and
// IMPLEMENT_REFCOUNTING, which gives a class atomic counting.
//
// An object starts with no references; the first CefRefPtr takes one. The
// object deletes itself on the thread that drops the last reference. Classes
// that must die on a particular thread use base::RefCountedThreadSafe with a
// CefDeleteOnThread trait instead (wrapper/cef_helpers.h).
#ifndef CEF_INCLUDE_CEF_BASE_H_
#define CEF_INCLUDE_CEF_BASE_H_

#include <atomic>
#include <cstdint>

#include "include/internal/cef_export.h"
#include "include/internal/cef_ptr.h"
#include "include/internal/cef_string.h"
#include "include/internal/cef_types.h"

class CefBase {
 public:
  virtual void AddRef() const = 0;
  // True when this call released the last reference (the object is gone).
  virtual bool Release() const = 0;
  virtual bool HasOneRef() const = 0;

 protected:
  virtual ~CefBase() {}
};

// The counter behind IMPLEMENT_REFCOUNTING.
class CefRefCount {
 public:
  CefRefCount() : count_(0) {}
  void AddRef() const { count_.fetch_add(1, std::memory_order_relaxed); }
  // True when the count reached zero.
  bool Release() const { return count_.fetch_sub(1, std::memory_order_acq_rel) == 1; }
  bool HasOneRef() const { return count_.load(std::memory_order_acquire) == 1; }

 private:
  mutable std::atomic<int> count_;
};

#define IMPLEMENT_REFCOUNTING(ClassName)                             \
 public:                                                             \
  void AddRef() const override { ref_count_.AddRef(); }              \
  bool Release() const override {                                    \
    if (ref_count_.Release()) {                                      \
      delete static_cast<const ClassName*>(this);                    \
      return true;                                                   \
    }                                                                \
    return false;                                                    \
  }                                                                  \
  bool HasOneRef() const override { return ref_count_.HasOneRef(); } \
                                                                     \
 private:                                                            \
  CefRefCount ref_count_

// Kept for code that guards methods with a lock of the object; the engine's
// objects lock what they need themselves.
#define IMPLEMENT_LOCKING(ClassName)

#endif  // CEF_INCLUDE_CEF_BASE_H_
