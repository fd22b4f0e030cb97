// The bounds of one Duktape heap that a page's scripts run in: how long one
// run may take (ScriptTimeLimit) and how much memory the heap may hold
// (ScriptMemoryLimit). A heap made by CreateBoundedHeap keeps both; a heap
// made otherwise runs unbounded, and ScriptRun does nothing for it.
//
// Threading: the heap's thread only, like the heap.
#pragma once

#include "engine/page/script_memory_limit.h"
#include "engine/page/script_time_limit.h"

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace page {

struct ScriptHeapLimits {
  ScriptTimeLimit time;
  ScriptMemoryLimit memory;
};

// Duktape's fatal error handler: (udata, message). It must not return.
using ScriptFatalHandler = void (*)(void* udata, const char* message);

// A new heap bounded by `limits`, which must outlive it (destroy the heap
// first). Null when even the heap's own start does not fit.
duk_context* CreateBoundedHeap(ScriptHeapLimits* limits, ScriptFatalHandler on_fatal);

// The limits `ctx`'s heap was made with; null for an unbounded heap.
ScriptHeapLimits* LimitsOf(duk_context* ctx);

}  // namespace page
