/*
 * Keeps a block of void* slots that comes from the C heap and goes back with free, so it must not
 * be mixed with new and delete. Add and InsertAt both go through Grow, which enlarges the block
 * when needed and raises the count before the new slot is written. Clear gives the block up, and
 * CopyFrom and Resize start with it. Indices are checked here, and a bad one gives false or null.
 */
#include "ui/core/PointerArray.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace Dovra {

CPointerArray::CPointerArray(int initialCapacity) {
  if (initialCapacity > 0) {
    items_ = static_cast<void**>(calloc(static_cast<size_t>(initialCapacity), sizeof(void*)));
    if (items_ != nullptr) capacity_ = initialCapacity;
  }
}

CPointerArray::CPointerArray(const CPointerArray& other) { CopyFrom(other); }

CPointerArray& CPointerArray::operator=(const CPointerArray& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

CPointerArray::~CPointerArray() { free(items_); }

void CPointerArray::CopyFrom(const CPointerArray& other) {
  // Clear would free the very items about to be copied.
  if (this == &other) return;
  Clear();
  for (int i = 0; i < other.count_; ++i) Add(other.items_[i]);
}

void CPointerArray::Clear() {
  free(items_);
  items_ = nullptr;
  count_ = 0;
  capacity_ = 0;
}

void CPointerArray::Resize(int n) {
  Clear();
  if (n <= 0) return;
  items_ = static_cast<void**>(calloc(static_cast<size_t>(n), sizeof(void*)));
  if (items_ == nullptr) return;  // Out of memory: stays empty.
  count_ = n;
  capacity_ = n;
}

bool CPointerArray::Grow() {
  const int newCount = count_ + 1;
  if (newCount >= capacity_) {
    if (capacity_ > INT_MAX / 2) return false;
    const int newCapacity = capacity_ == 0 ? 11 : capacity_ * 2;
    if (static_cast<size_t>(newCapacity) > SIZE_MAX / sizeof(void*)) return false;
    void** grown = static_cast<void**>(realloc(items_, static_cast<size_t>(newCapacity) * sizeof(void*)));
    if (grown == nullptr) return false;
    items_ = grown;
    capacity_ = newCapacity;
  }
  // The new last slot holds no defined value until the caller fills it.
  count_ = newCount;
  return true;
}

bool CPointerArray::Add(void* item) {
  if (!Grow()) return false;
  items_[count_ - 1] = item;
  return true;
}

bool CPointerArray::InsertAt(int index, void* item) {
  if (index == count_) return Add(item);
  if (index < 0 || index > count_) return false;
  if (!Grow()) return false;
  // Grow has already counted the new item: with 5 items and index 2, count_ is now 6, and the 6 -
  // 1 - 2 = 3 items from index 2 on move up by one.
  memmove(&items_[index + 1], &items_[index], static_cast<size_t>(count_ - 1 - index) * sizeof(void*));
  items_[index] = item;
  return true;
}

bool CPointerArray::RemoveAt(int index) {
  if (index < 0 || index >= count_) return false;
  if (index < count_ - 1) {
    memmove(&items_[index], &items_[index + 1], static_cast<size_t>(count_ - index - 1) * sizeof(void*));
  }
  --count_;
  return true;
}

int CPointerArray::IndexOf(void* item) const {
  for (int i = 0; i < count_; ++i) {
    if (items_[i] == item) return i;
  }
  return -1;
}

void* CPointerArray::GetAt(int index) const {
  if (index < 0 || index >= count_) return nullptr;
  return items_[index];
}

}  // namespace Dovra
