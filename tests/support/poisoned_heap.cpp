// Linked into a test program, this replaces the global operator new and
// delete so that a use-after-free fails where it happens instead of passing
// silently: a freed block is filled with 0xFE and kept out of reuse for a
// while (a bounded quarantine), so a freed object's vtable and pointers read
// back as 0xFEFEFEFEFEFEFEFE, an address no program can touch.
//
// Blocks come from a private Win32 heap, so nothing here runs a constructor
// or takes a lock that needs one: the replacement works from the first
// allocation of the C++ runtime's start-up to the last of its exit.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr unsigned char kFreedByte = 0xFE;
// What the quarantine holds before it gives the oldest block back.
constexpr size_t kQuarantineBytes = size_t{96} << 20;
constexpr size_t kQuarantineSlots = size_t{1} << 18;

// Each block starts with a header that keeps what delete needs.
struct alignas(16) Header {
  void* base;   // what HeapAlloc returned
  size_t size;  // the caller's size
};

HANDLE Heap() {
  static HANDLE heap = nullptr;  // set once; no constructor runs for it
  HANDLE h = __atomic_load_n(&heap, __ATOMIC_ACQUIRE);
  if (h == nullptr) {
    HANDLE fresh = HeapCreate(0, 0, 0);
    HANDLE expected = nullptr;
    if (!__atomic_compare_exchange_n(&heap, &expected, fresh, false, __ATOMIC_ACQ_REL,
                                     __ATOMIC_ACQUIRE)) {
      HeapDestroy(fresh);
      return expected;
    }
    h = fresh;
  }
  return h;
}

SRWLOCK g_lock = SRWLOCK_INIT;
Header* g_slots[kQuarantineSlots];
size_t g_head = 0;  // oldest block
size_t g_count = 0;
size_t g_bytes = 0;

void* Allocate(size_t size, size_t align) {
  if (align < alignof(Header)) align = alignof(Header);
  const size_t extra = sizeof(Header) + align;
  if (size > SIZE_MAX - extra) return nullptr;
  void* base = HeapAlloc(Heap(), 0, size + extra);
  if (base == nullptr) return nullptr;
  uintptr_t user = (reinterpret_cast<uintptr_t>(base) + sizeof(Header) + align - 1) & ~(align - 1);
  Header* header = reinterpret_cast<Header*>(user) - 1;
  header->base = base;
  header->size = size;
  return reinterpret_cast<void*>(user);
}

void* AllocateOrThrow(size_t size, size_t align) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* p = Allocate(size, align)) return p;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void Release(void* p) {
  if (p == nullptr) return;
  Header* header = static_cast<Header*>(p) - 1;
  memset(p, kFreedByte, header->size);
  AcquireSRWLockExclusive(&g_lock);
  g_slots[(g_head + g_count) % kQuarantineSlots] = header;
  ++g_count;
  g_bytes += header->size;
  while (g_count == kQuarantineSlots || g_bytes > kQuarantineBytes) {
    Header* oldest = g_slots[g_head];
    g_head = (g_head + 1) % kQuarantineSlots;
    --g_count;
    g_bytes -= oldest->size;
    HeapFree(Heap(), 0, oldest->base);
  }
  ReleaseSRWLockExclusive(&g_lock);
}

}  // namespace

void* operator new(size_t size) { return AllocateOrThrow(size, alignof(Header)); }
void* operator new[](size_t size) { return AllocateOrThrow(size, alignof(Header)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size == 0 ? 1 : size, alignof(Header));
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return Allocate(size == 0 ? 1 : size, alignof(Header));
}
void* operator new(size_t size, std::align_val_t align) {
  return AllocateOrThrow(size, static_cast<size_t>(align));
}
void* operator new[](size_t size, std::align_val_t align) {
  return AllocateOrThrow(size, static_cast<size_t>(align));
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return Allocate(size == 0 ? 1 : size, static_cast<size_t>(align));
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return Allocate(size == 0 ? 1 : size, static_cast<size_t>(align));
}

void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { Release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { Release(p); }
