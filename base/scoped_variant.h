// Owners of VARIANTs: ScopedVariant holds one (an argument or a result of a
// COM call), ScopedVariantVector a list (the bridge's argument lists). Each
// clears what it holds (freeing BSTRs and releasing interfaces) when it goes
// or is cleared.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <oleauto.h>

#include <utility>
#include <vector>

namespace ppx {
namespace base {

// One VARIANT, initialised empty and cleared at the end. Neither copyable
// nor movable: it lives where it is filled, usually on the stack.
class ScopedVariant {
 public:
  ScopedVariant() { ::VariantInit(&variant_); }
  ~ScopedVariant() { ::VariantClear(&variant_); }
  ScopedVariant(const ScopedVariant&) = delete;
  ScopedVariant& operator=(const ScopedVariant&) = delete;

  // Borrowed: for filling (as an out-parameter) and reading; whatever is
  // put in is owned here.
  VARIANT* Get() { return &variant_; }
  const VARIANT* Get() const { return &variant_; }
  VARIANT* operator->() { return &variant_; }

  // Frees what is held; the variant is empty (VT_EMPTY) afterwards.
  void Clear() { ::VariantClear(&variant_); }

 private:
  VARIANT variant_;
};

// A list of VARIANTs; move-only, hands the list to callers as a borrowed
// vector.
class ScopedVariantVector {
 public:
  ScopedVariantVector() = default;
  // Takes over `variants` and the resources they hold.
  explicit ScopedVariantVector(std::vector<VARIANT> variants) : variants_(std::move(variants)) {}
  ~ScopedVariantVector() { Clear(); }
  ScopedVariantVector(const ScopedVariantVector&) = delete;
  ScopedVariantVector& operator=(const ScopedVariantVector&) = delete;
  ScopedVariantVector(ScopedVariantVector&& other) noexcept : variants_(std::move(other.variants_)) {
    other.variants_.clear();
  }
  ScopedVariantVector& operator=(ScopedVariantVector&& other) noexcept {
    if (this != &other) {
      Clear();
      variants_ = std::move(other.variants_);
      other.variants_.clear();
    }
    return *this;
  }

  // Borrowed: elements added through it are owned (and cleared) here too.
  std::vector<VARIANT>& Get() { return variants_; }
  const std::vector<VARIANT>& Get() const { return variants_; }
  std::vector<VARIANT>* operator->() { return &variants_; }
  const std::vector<VARIANT>* operator->() const { return &variants_; }

  // Clears every element and empties the list.
  void Clear() { ClearVariants(&variants_); }

  // Clears every element of a list someone else owns and empties it.
  static void ClearVariants(std::vector<VARIANT>* variants) {
    if (variants == nullptr) return;
    for (VARIANT& v : *variants) ::VariantClear(&v);
    variants->clear();
  }

 private:
  std::vector<VARIANT> variants_;
};

}  // namespace base
}  // namespace ppx
