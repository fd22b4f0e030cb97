// The framework's growable array of untyped pointers: every manager list and
// every container's child list is one. It never owns what the pointers point
// to, and null is a legal item.
//
// Growth keeps one free slot: when an add makes the count reach the capacity,
// the capacity doubles (11 the first time), so the eleventh item of a fresh
// array enlarges it to 22. Removal never shrinks the storage.
#pragma once

namespace Dovra {

class CPointerArray {
 public:
  // Allocates initialCapacity slots only when it is greater than 0.
  explicit CPointerArray(int initialCapacity = 0);
  // Starts empty and adds every item of the other array in order.
  CPointerArray(const CPointerArray& other);
  CPointerArray& operator=(const CPointerArray& other);
  // Frees the storage, not the items.
  ~CPointerArray();

  // Replaces the contents with a copy of the other array's items.
  void CopyFrom(const CPointerArray& other);

  // Frees the storage: count and capacity 0.
  void Clear();
  // Clears, then holds n null items (count and capacity n).
  void Resize(int n);

  bool IsEmpty() const { return count_ == 0; }
  int GetSize() const { return count_; }
  int GetCapacity() const { return capacity_; }

  // False when memory runs out; the array is then unchanged.
  bool Add(void* item);
  // index == count appends; an index below 0 or above the count gives false.
  bool InsertAt(int index, void* item);
  // False for an index outside 0..count-1. The storage stays allocated.
  bool RemoveAt(int index);
  // First index holding that pointer value, -1 when absent.
  int IndexOf(void* item) const;
  // Null for an index out of range.
  void* GetAt(int index) const;
  // Unchecked: the caller guarantees 0 <= index < GetSize().
  void* ItemAt(int index) const { return items_[index]; }
  void* operator[](int index) const { return items_[index]; }

 private:
  // Raises the count by one, growing the storage when it reaches the
  // capacity. False (count unchanged) when the storage cannot grow.
  bool Grow();

  void** items_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
};

}  // namespace Dovra
