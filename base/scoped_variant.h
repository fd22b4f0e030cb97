// The owner of a list of VARIANTs (the bridge's argument lists): clears
// every element (freeing BSTRs and releasing interfaces) when it goes or is
// cleared. Move-only; hands the list to callers as a borrowed vector.
#pragma once

#include <oleauto.h>
#include <windows.h>

#include <utility>
#include <vector>

namespace ppx {
namespace base {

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
