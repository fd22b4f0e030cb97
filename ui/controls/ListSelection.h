// A list's selection: the selected item indexes, distinct, in selection
// order, with a membership count per index so that asking whether an index
// is selected costs the same for one item or for every item of a long list
// (Ctrl+A asks once per item).
//
// Indexes are 0 or more; a negative one is never listed by the list, and is
// answered by a search here.
//
// UI thread only, as the list that owns it.
#pragma once

#include <cstddef>
#include <vector>

namespace Dovra {

class CListSelection {
 public:
  bool IsEmpty() const { return order_.empty(); }
  int GetSize() const { return static_cast<int>(order_.size()); }
  // The index at a place in the selection order; position in 0..size-1.
  int At(int position) const { return order_[static_cast<size_t>(position)]; }
  bool Contains(int index) const;
  // The place of the index in the selection order, -1 when not listed.
  int PositionOf(int index) const;

  // Appends the index unless it is listed already; true when appended.
  bool Add(int index);
  // Replaces the index at a place (renumbering after rows moved). While a
  // renumbering runs an index may stand at two places for a moment.
  void SetAt(int position, int index);
  void RemoveAt(int position);
  void Clear();

 private:
  void Count(int index, int change);

  std::vector<int> order_;
  // How many places hold each index (0, or 1 outside a renumbering).
  std::vector<int> counts_;
};

}  // namespace Dovra
