#include "engine/page/script_heap_limits.h"

#include <duktape.h>

namespace page {
namespace {

void* Allocate(void* udata, duk_size_t size) {
  return static_cast<ScriptHeapLimits*>(udata)->memory.Allocate(size);
}

void* Reallocate(void* udata, void* block, duk_size_t size) {
  return static_cast<ScriptHeapLimits*>(udata)->memory.Reallocate(block, size);
}

void Free(void* udata, void* block) { static_cast<ScriptHeapLimits*>(udata)->memory.Free(block); }

}  // namespace

duk_context* CreateBoundedHeap(ScriptHeapLimits* limits, ScriptFatalHandler on_fatal) {
  return duk_create_heap(&Allocate, &Reallocate, &Free, limits, on_fatal);
}

ScriptHeapLimits* LimitsOf(duk_context* ctx) {
  if (!ctx) return nullptr;
  duk_memory_functions functions;
  duk_get_memory_functions(ctx, &functions);
  // Only heaps made above carry limits as their udata.
  if (functions.alloc_func != &Allocate) return nullptr;
  return static_cast<ScriptHeapLimits*>(functions.udata);
}

}  // namespace page

// Duktape's executor calls this with the heap's udata: the limits of a
// bounded heap, null for any other (no heap is made with udata of its own).
extern "C" int engine_script_timed_out(void* udata) {
  return udata && static_cast<page::ScriptHeapLimits*>(udata)->time.TimedOut() ? 1 : 0;
}
