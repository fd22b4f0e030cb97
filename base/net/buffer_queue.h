// The response sink of HttpRequest: received bytes kept as chunks in arrival
// order until the caller reads them out in one piece.
#pragma once

#include <mutex>

#include "base/string_a.h"

namespace ppx {
namespace net {

class BufferQueue {
 public:
  // The name appears only in debugger output.
  explicit BufferQueue(const base::StringA& name);
  BufferQueue(const BufferQueue&) = delete;
  BufferQueue& operator=(const BufferQueue&) = delete;
  virtual ~BufferQueue();

  // Copies size bytes into a new tail chunk. False for null data, a size of
  // zero or less, or when the copy cannot be allocated (nothing is added).
  bool Append(const void* data, int size);
  // Total bytes held.
  int GetSize() const;
  // Copies every chunk in order into one new buffer that the caller frees
  // with free(). Returns its size; *out is null for an empty queue. Returns
  // -1 (and *out null) when the buffer cannot be allocated.
  int ReadAll(void** out) const;
  // Frees every chunk.
  void Clear();

 private:
  struct Chunk {
    char* data;
    int size;
    Chunk* prev;
    Chunk* next;
  };

  base::StringA name_;
  mutable std::recursive_mutex lock_;  // Guards the chunk list and counters.
  Chunk* head_ = nullptr;
  Chunk* tail_ = nullptr;
  int count_ = 0;
  int total_ = 0;
};

}  // namespace net
}  // namespace ppx
