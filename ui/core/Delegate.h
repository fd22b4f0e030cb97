// Event sources of controls: a CDelegateList holds owned copies of callable
// targets (CDelegateBase) and calls them all with one untyped parameter.
// Other code hooks a control's initialisation, destruction, resizing, events
// and notifications through them without subclassing:
//
//   button->OnNotify.Add(MakeDelegate(this, &CMyWindow::OnButtonNotify));
//
// where OnButtonNotify is bool CMyWindow::OnButtonNotify(void* param).
#pragma once

#include <cstring>

#include "ui/core/PointerArray.h"

namespace Dovra {

// A callable target: an object and a function. Two delegates are equal when
// both the object and the function are equal.
class CDelegateBase {
 public:
  virtual ~CDelegateBase() = default;
  // A heap copy of the same kind; the caller owns it.
  virtual CDelegateBase* Copy() const = 0;
  virtual bool Invoke(void* param) = 0;

  bool Equals(const CDelegateBase& other) const {
    return object_ == other.object_ && fnSize_ == other.fnSize_ && memcmp(fn_, other.fn_, fnSize_) == 0;
  }
  bool operator==(const CDelegateBase& other) const { return Equals(other); }
  void* GetTarget() const { return object_; }

 protected:
  // fn points at the function (a plain or a member function pointer) whose
  // bytes identify it.
  CDelegateBase(void* object, const void* fn, size_t fnSize) : object_(object), fnSize_(fnSize) {
    static_assert(sizeof(fn_) >= 2 * sizeof(void*) + sizeof(ptrdiff_t), "room for a member pointer");
    if (fnSize_ > sizeof(fn_)) fnSize_ = sizeof(fn_);
    memcpy(fn_, fn, fnSize_);
  }
  CDelegateBase(const CDelegateBase& other) = default;
  CDelegateBase& operator=(const CDelegateBase& other) = default;

 private:
  void* object_;
  size_t fnSize_;
  unsigned char fn_[4 * sizeof(void*)] = {};
};

// Binds bool T::fn(void*) of an object of class O (O derives from T).
template <class O, class T>
class CDelegate : public CDelegateBase {
 public:
  using Fn = bool (T::*)(void*);
  CDelegate(O* object, Fn fn) : CDelegateBase(object, &fn, sizeof(fn)), object_(object), fn_(fn) {}
  CDelegateBase* Copy() const override { return new CDelegate(*this); }
  bool Invoke(void* param) override { return (object_->*fn_)(param); }

 private:
  O* object_;
  Fn fn_;
};

template <class O, class T>
CDelegate<O, T> MakeDelegate(O* object, bool (T::*fn)(void*)) {
  return CDelegate<O, T>(object, fn);
}

// An event source: owns copies of the delegates added to it and deletes them
// with itself.
class CDelegateList {
 public:
  CDelegateList() = default;
  CDelegateList(const CDelegateList&) = delete;
  CDelegateList& operator=(const CDelegateList&) = delete;
  ~CDelegateList();

  // Does nothing when an equal delegate is present; otherwise keeps a copy.
  void Add(const CDelegateBase& delegate);
  // Deletes the copy equal to the delegate; false when there is none.
  bool Remove(const CDelegateBase& delegate);
  // Calls every delegate in order, all of them in any case; true only when
  // every call returned true (so true for an empty list).
  bool Invoke(void* param);
  // True when any delegate is registered.
  bool HasDelegates() const { return !delegates_.IsEmpty(); }

 private:
  CPointerArray delegates_;  // Owned CDelegateBase copies.
};

}  // namespace Dovra
