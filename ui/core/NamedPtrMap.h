// The framework's ordered map from a name to an untyped pointer: the
// manager's control-name table, its font, image, style and default tables,
// the resource catalog's alias tables. Keys compare by UTF-16 code unit, so
// lookups are case-sensitive and iteration runs in ascending code-unit order
// ("A" < "a" < "b"). The map never frees its values: owners walk it from
// Begin() to End() to free them before RemoveAll().
#pragma once

#include <map>

#include "base/string_w.h"

namespace Dovra {

using ppx::base::StringW;

class CNamedPtrMap {
 public:
  using Map = std::map<StringW, void*>;
  using const_iterator = Map::const_iterator;

  // The value stored under key, null when absent (a stored null reads the
  // same as an absent key).
  void* Find(const StringW& key) const;
  // Inserts the key or replaces the value of an existing key. Always true.
  bool Set(const StringW& key, void* value);
  // Like Set, but returns the value stored before (null when none), so that
  // the caller can free it.
  void* Replace(const StringW& key, void* value);
  // False when the key is absent.
  bool Remove(const StringW& key);
  // Removes every entry; the values are untouched.
  void RemoveAll() { map_.clear(); }

  int GetSize() const { return static_cast<int>(map_.size()); }

  // Ascending key order; it->first is the key, it->second the value.
  const_iterator Begin() const { return map_.begin(); }
  const_iterator End() const { return map_.end(); }
  const_iterator begin() const { return map_.begin(); }
  const_iterator end() const { return map_.end(); }

 private:
  Map map_;
};

}  // namespace Dovra
