// A bound on the memory one Duktape heap may hold.
//
// A heap whose allocation functions go through a ScriptMemoryLimit (see
// script_heap_limits.h) is refused any allocation that would take it past
// the limit. Duktape then collects its garbage and tries again; when that
// does not help, the script that asked gets an Error ("alloc failed"), which
// it can catch, and the page goes on: a page that hoards memory costs
// itself its scripts, not its renderer's address space.
//
// Threading: the heap's thread only, like the heap.
#pragma once

#include <cstddef>
#include <functional>

namespace page {

// How much one heap may hold: far above what a launcher page's scripts use,
// far below what a 32-bit renderer can address.
constexpr size_t kScriptMemoryLimit = size_t{256} << 20;

class ScriptMemoryLimit {
 public:
  // `on_refused` is called once, at the heap's first refused allocation,
  // from inside the allocator: it must not touch the heap.
  explicit ScriptMemoryLimit(size_t limit = kScriptMemoryLimit, std::function<void()> on_refused = {});
  ScriptMemoryLimit(const ScriptMemoryLimit&) = delete;
  ScriptMemoryLimit& operator=(const ScriptMemoryLimit&) = delete;

  // malloc, realloc and free of the heap, with Duktape's conventions: a
  // zero size gives null (realloc then frees), null is refused or failed.
  void* Allocate(size_t size);
  void* Reallocate(void* block, size_t size);
  void Free(void* block);

  // Bytes the heap holds now (without the allocator's own headers).
  size_t used() const { return used_; }
  size_t limit() const { return limit_; }

 private:
  bool Fits(size_t more);

  const size_t limit_;
  std::function<void()> on_refused_;
  size_t used_ = 0;
  bool refused_ = false;  // reported already
};

}  // namespace page
