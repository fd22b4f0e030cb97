/*
 * Keeps a vector in selection order and a counter per index in step, so Contains reads one slot
 * for an index of 0 or more while PositionOf and removal still walk the vector.
 */
#include "ui/controls/ListSelection.h"

#include <algorithm>

namespace Dovra {

bool CListSelection::Contains(int index) const {
  if (index < 0) return std::find(order_.begin(), order_.end(), index) != order_.end();
  const size_t slot = static_cast<size_t>(index);
  return slot < counts_.size() && counts_[slot] > 0;
}

int CListSelection::PositionOf(int index) const {
  if (!Contains(index)) return -1;
  return static_cast<int>(std::find(order_.begin(), order_.end(), index) - order_.begin());
}

bool CListSelection::Add(int index) {
  if (Contains(index)) return false;
  order_.push_back(index);
  Count(index, 1);
  return true;
}

void CListSelection::SetAt(int position, int index) {
  int& entry = order_[static_cast<size_t>(position)];
  Count(entry, -1);
  // Moving {3, 4} up by one passes through {4, 4}: slot 4 counts 2, then 1 once the second place
  // becomes 5.
  entry = index;
  Count(index, 1);
}

void CListSelection::RemoveAt(int position) {
  Count(At(position), -1);
  order_.erase(order_.begin() + position);
}

void CListSelection::Clear() {
  order_.clear();
  counts_.clear();
}

void CListSelection::Count(int index, int change) {
  if (index < 0) return;
  const size_t slot = static_cast<size_t>(index);
  if (slot >= counts_.size()) counts_.resize(slot + 1, 0);
  counts_[slot] += change;
}

}  // namespace Dovra
