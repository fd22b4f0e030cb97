// The owner of one reference to a COM object: releases it when the owner
// goes, adds a reference when copied. For objects handed out by COM calls,
// take the reference the call returns with Attach or through
// GetAddressOf (which releases what the owner held first).
//
//   ComPtr<IStream> stream;
//   if (SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, stream.GetAddressOf()))) ...
#pragma once

#include <unknwn.h>

#include <utility>

namespace ppx {
namespace base {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Adds a reference of its own to `object`.
  explicit ComPtr(T* object) : object_(object) {
    if (object_ != nullptr) object_->AddRef();
  }
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr& other) : ComPtr(other.object_) {}
  ComPtr& operator=(const ComPtr& other) {
    ComPtr copy(other);
    Swap(copy);
    return *this;
  }
  ComPtr(ComPtr&& other) noexcept : object_(other.Detach()) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) Attach(other.Detach());
    return *this;
  }

  // Borrowed: the owner keeps its reference.
  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // Takes over a reference the caller holds (no AddRef).
  void Attach(T* object) {
    T* old = std::exchange(object_, object);
    if (old != nullptr) old->Release();
  }
  // Gives the reference up to the caller (no Release).
  T* Detach() { return std::exchange(object_, nullptr); }
  void Reset() { Attach(nullptr); }
  // For out-parameters: releases what is held and answers where the call
  // puts the new reference.
  T** GetAddressOf() {
    Reset();
    return &object_;
  }
  void Swap(ComPtr& other) { std::swap(object_, other.object_); }

  // QueryInterface into another owner.
  template <typename U>
  HRESULT As(ComPtr<U>* out) const {
    if (object_ == nullptr) return E_POINTER;
    return object_->QueryInterface(__uuidof(U), reinterpret_cast<void**>(out->GetAddressOf()));
  }

 private:
  T* object_ = nullptr;
};

}  // namespace base
}  // namespace ppx
