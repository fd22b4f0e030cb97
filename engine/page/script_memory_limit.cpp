#include "engine/page/script_memory_limit.h"

#include <cstdlib>
#include <utility>

namespace page {
namespace {

// Each block starts with its size, padded so that the caller's part keeps
// malloc's alignment.
constexpr size_t kHeader = alignof(std::max_align_t) > sizeof(size_t) ? alignof(std::max_align_t)
                                                                      : sizeof(size_t);

size_t& SizeOf(void* raw) { return *static_cast<size_t*>(raw); }

void* Raw(void* block) { return static_cast<char*>(block) - kHeader; }

void* Block(void* raw) { return static_cast<char*>(raw) + kHeader; }

}  // namespace

ScriptMemoryLimit::ScriptMemoryLimit(size_t limit, std::function<void()> on_refused)
    : limit_(limit), on_refused_(std::move(on_refused)) {}

bool ScriptMemoryLimit::Fits(size_t more) {
  // The limit stays far below SIZE_MAX - kHeader, so a fitting size cannot
  // overflow the header's addition.
  if (used_ <= limit_ && more <= limit_ - used_) return true;
  if (!refused_) {
    refused_ = true;
    if (on_refused_) on_refused_();
  }
  return false;
}

void* ScriptMemoryLimit::Allocate(size_t size) {
  if (size == 0 || !Fits(size)) return nullptr;
  void* raw = std::malloc(kHeader + size);
  if (!raw) return nullptr;
  SizeOf(raw) = size;
  used_ += size;
  return Block(raw);
}

void* ScriptMemoryLimit::Reallocate(void* block, size_t size) {
  if (!block) return Allocate(size);
  if (size == 0) {
    Free(block);
    return nullptr;
  }
  void* raw = Raw(block);
  const size_t old = SizeOf(raw);
  if (size > old && !Fits(size - old)) return nullptr;
  void* moved = std::realloc(raw, kHeader + size);
  if (!moved) return nullptr;  // the old block stays as it was
  SizeOf(moved) = size;
  used_ = used_ - old + size;
  return Block(moved);
}

void ScriptMemoryLimit::Free(void* block) {
  if (!block) return;
  void* raw = Raw(block);
  used_ -= SizeOf(raw);
  std::free(raw);
}

}  // namespace page
