/*
 * Thin wrapper over std::map in which lookups never insert and writes overwrite in place.
 */
#include "ui/core/NamedPtrMap.h"

namespace Dovra {

void* CNamedPtrMap::Find(const StringW& key) const {
  const auto it = map_.find(key);
  return it == map_.end() ? nullptr : it->second;
}

bool CNamedPtrMap::Set(const StringW& key, void* value) {
  // Drops any earlier pointer without freeing it; Replace hands it back instead.
  map_[key] = value;
  return true;
}

void* CNamedPtrMap::Replace(const StringW& key, void* value) {
  auto it = map_.find(key);
  if (it == map_.end()) {
    map_.emplace(key, value);
    return nullptr;
  }
  void* old = it->second;
  it->second = value;
  return old;
}

bool CNamedPtrMap::Remove(const StringW& key) { return map_.erase(key) != 0; }

}  // namespace Dovra
