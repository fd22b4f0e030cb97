// Owners of the Windows resources the engine holds, each releasing its
// resource the way it was obtained: a kernel handle is closed, a GDI object
// deleted, a memory DC deleted, a module freed. Move-only. The engine keeps
// its own (it is built apart from the application's libraries); it lives in
// the page library, the one part of the engine that both the core and the
// page code see.
//
//   ScopedMemoryDC memory(CreateCompatibleDC(screen));
//   ScopedBitmap bitmap(CreateCompatibleBitmap(screen, 64, 64));
//   ScopedSelectObject select(memory.get(), bitmap.get());
//   ... draw ...   // Unselected, then the bitmap, then the DC go.
//
// Declare a selection after the objects it selects, so that it is undone
// before they are deleted.
#pragma once

#include <windows.h>

#include <utility>

namespace page {

// The owner; Traits names the type, its empty values and how it is freed.
template <typename Traits>
class ScopedResource {
 public:
  using Type = typename Traits::Type;

  ScopedResource() = default;
  explicit ScopedResource(Type value) : value_(value) {}
  ~ScopedResource() { reset(); }
  ScopedResource(const ScopedResource&) = delete;
  ScopedResource& operator=(const ScopedResource&) = delete;
  ScopedResource(ScopedResource&& other) noexcept : value_(other.release()) {}
  // Taking the other's first makes a move to itself keep the resource.
  ScopedResource& operator=(ScopedResource&& other) noexcept {
    reset(other.release());
    return *this;
  }

  bool valid() const { return Traits::IsValid(value_); }
  explicit operator bool() const { return valid(); }
  // Borrowed: still owned by this object.
  Type get() const { return value_; }
  // Gives the resource up without freeing it; the owner is empty after.
  Type release() { return std::exchange(value_, Type()); }
  // Frees the current resource (unless it is |value| itself) and takes |value|.
  void reset(Type value = Type()) {
    Type old = std::exchange(value_, value);
    if (Traits::IsValid(old) && old != value) Traits::Free(old);
  }

 private:
  Type value_ = Type();
};

struct HandleTraits {
  using Type = HANDLE;
  // CreateFileW and CreateNamedPipeW answer INVALID_HANDLE_VALUE on failure,
  // most others null.
  static bool IsValid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void Free(HANDLE handle) { ::CloseHandle(handle); }
};

template <typename T>
struct GdiObjectTraits {
  using Type = T;
  static bool IsValid(T object) { return object != nullptr; }
  static void Free(T object) { ::DeleteObject(object); }
};

// A DC made by CreateCompatibleDC or CreateDC (not one from GetDC).
struct MemoryDCTraits {
  using Type = HDC;
  static bool IsValid(HDC dc) { return dc != nullptr; }
  static void Free(HDC dc) { ::DeleteDC(dc); }
};

// A module from LoadLibrary (not one from GetModuleHandle).
struct ModuleTraits {
  using Type = HMODULE;
  static bool IsValid(HMODULE module) { return module != nullptr; }
  static void Free(HMODULE module) { ::FreeLibrary(module); }
};

using ScopedHandle = ScopedResource<HandleTraits>;
template <typename T>
using ScopedGdiObject = ScopedResource<GdiObjectTraits<T>>;
using ScopedFont = ScopedGdiObject<HFONT>;
using ScopedBrush = ScopedGdiObject<HBRUSH>;
using ScopedBitmap = ScopedGdiObject<HBITMAP>;
using ScopedMemoryDC = ScopedResource<MemoryDCTraits>;
using ScopedModule = ScopedResource<ModuleTraits>;

// Puts back the object a DC had before the first selection made through it,
// however many were selected meanwhile. A selection that failed, or of
// nothing, restores nothing.
class ScopedSelectObject {
 public:
  ScopedSelectObject() = default;
  ScopedSelectObject(HDC dc, HGDIOBJ object) { select(dc, object); }
  ~ScopedSelectObject() { reset(); }
  ScopedSelectObject(const ScopedSelectObject&) = delete;
  ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

  // Selects |object| into |dc|, which must be the DC of the earlier
  // selections; answers what SelectObject did.
  HGDIOBJ select(HDC dc, HGDIOBJ object) {
    if (dc == nullptr || object == nullptr) return nullptr;
    HGDIOBJ previous = ::SelectObject(dc, object);
    if (old_ == nullptr && previous != nullptr && previous != HGDI_ERROR) {
      dc_ = dc;
      old_ = previous;
    }
    return previous;
  }
  // Puts the first object back now.
  void reset() {
    if (old_ != nullptr) ::SelectObject(dc_, old_);
    dc_ = nullptr;
    old_ = nullptr;
  }

 private:
  HDC dc_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

}  // namespace page
