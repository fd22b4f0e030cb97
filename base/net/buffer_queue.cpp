/*
 * Collects bytes as a linked list of separately allocated chunks and joins them on request. Append
 * links each copy at the tail, ReadAll copies the chunks out in that order without removing them,
 * and Clear, which the destructor also calls, releases them. One lock guards the list and its
 * totals, so threads may append and read concurrently.
 */
#include "base/net/buffer_queue.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/debug_print.h"

namespace ppx {
namespace net {

BufferQueue::BufferQueue(const base::StringA& name) : name_(name) {}

BufferQueue::~BufferQueue() { Clear(); }

bool BufferQueue::Append(const void* data, int size) {
  if (data == nullptr || size <= 0) return false;
  Chunk* chunk = new (std::nothrow) Chunk{nullptr, size, nullptr, nullptr};
  if (chunk == nullptr) return false;
  chunk->data = static_cast<char*>(malloc(static_cast<size_t>(size)));
  if (chunk->data == nullptr) {
    delete chunk;
    return false;
  }
  // Allocation and copying are done before locking, so other threads wait only while the chunk is
  // linked in.
  memcpy(chunk->data, data, static_cast<size_t>(size));
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Compared by subtraction because total_ + size could itself overflow.
    if (total_ > INT_MAX - size) {
      // The total is an int; a body this large is refused rather than wrapped.
      free(chunk->data);
      delete chunk;
      return false;
    }
    chunk->prev = tail_;
    if (tail_ != nullptr) {
      tail_->next = chunk;
    } else {
      head_ = chunk;
    }
    tail_ = chunk;
    ++count_;
    total_ += size;
  }
  base::DebugTraceA("Buffer Queue(%s): Add data to last element: data-size %d.\n", name_.GetData(), size);
  return true;
}

int BufferQueue::GetSize() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return total_;
}

int BufferQueue::ReadAll(void** out) const {
  *out = nullptr;
  // Held from sizing to the last copy: a chunk appended in between would overrun the buffer.
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (total_ == 0) return 0;
  char* buffer = static_cast<char*>(malloc(static_cast<size_t>(total_)));
  if (buffer == nullptr) return -1;
  int offset = 0;
  for (const Chunk* c = head_; c != nullptr; c = c->next) {
    memcpy(buffer + offset, c->data, static_cast<size_t>(c->size));
    offset += c->size;
  }
  *out = buffer;
  return total_;
}

void BufferQueue::Clear() {
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    Chunk* c = head_;
    while (c != nullptr) {
      // Saved before the chunk that holds it is deleted.
      Chunk* next = c->next;
      free(c->data);
      delete c;
      c = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
    total_ = 0;
  }
  base::DebugTraceA("Buffer Queue(%s): clear all data\n", name_.GetData());
}

}  // namespace net
}  // namespace ppx
