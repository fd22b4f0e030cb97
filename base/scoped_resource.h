// Owners of the Windows resources that have no owner of their own here: a
// loaded module is freed, a global memory block freed, a menu or an icon
// destroyed. Move-only; release() hands the resource over to whoever takes
// it (a stream that owns its memory block, a window that owns its icon).
//
//   ScopedModule user32(LoadLibraryW(L"user32.dll"));
//   auto filter = GetExport<FilterFn>(user32.Get(), "...");
//   ...   // Freed at the end of the scope.
#pragma once

#include <windows.h>

#include <utility>

namespace ppx {
namespace base {

// Traits name the handle type and how it is freed; null means "none".
template <typename Traits>
class ScopedResource {
 public:
  using Type = typename Traits::Type;

  ScopedResource() = default;
  explicit ScopedResource(Type value) : value_(value) {}
  ~ScopedResource() { Reset(); }
  ScopedResource(const ScopedResource&) = delete;
  ScopedResource& operator=(const ScopedResource&) = delete;
  ScopedResource(ScopedResource&& other) noexcept : value_(other.Release()) {}
  // Taking the other's first makes a move to itself keep the resource.
  ScopedResource& operator=(ScopedResource&& other) noexcept {
    Reset(other.Release());
    return *this;
  }

  bool IsValid() const { return value_ != nullptr; }
  explicit operator bool() const { return IsValid(); }
  // Borrowed: still owned by this object.
  Type Get() const { return value_; }
  // Gives the resource up without freeing it.
  Type Release() { return std::exchange(value_, nullptr); }
  // Frees the current resource (unless it is `value` itself) and takes `value`.
  void Reset(Type value = nullptr) {
    Type old = std::exchange(value_, value);
    if (old != nullptr && old != value) Traits::Free(old);
  }

 private:
  Type value_ = nullptr;
};

struct ModuleTraits {
  using Type = HMODULE;
  static void Free(HMODULE module) { ::FreeLibrary(module); }
};

struct GlobalMemoryTraits {
  using Type = HGLOBAL;
  static void Free(HGLOBAL block) { ::GlobalFree(block); }
};

struct MenuTraits {
  using Type = HMENU;
  static void Free(HMENU menu) { ::DestroyMenu(menu); }
};

struct IconTraits {
  using Type = HICON;
  static void Free(HICON icon) { ::DestroyIcon(icon); }
};

using ScopedModule = ScopedResource<ModuleTraits>;
using ScopedGlobalMemory = ScopedResource<GlobalMemoryTraits>;
using ScopedMenu = ScopedResource<MenuTraits>;
using ScopedIcon = ScopedResource<IconTraits>;

}  // namespace base
}  // namespace ppx
