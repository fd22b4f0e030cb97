// A Windows critical section and its scope guard. Re-entrant for the owning
// thread.
#pragma once

#include <windows.h>

namespace ppx {
namespace base {

class CriticalSection {
 public:
  CriticalSection() { InitializeCriticalSection(&section_); }
  ~CriticalSection() { DeleteCriticalSection(&section_); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

 private:
  friend class ScopedLock;
  CRITICAL_SECTION section_;
};

// Enters the section on construction and leaves it on every path out of the
// scope.
class ScopedLock {
 public:
  explicit ScopedLock(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
  explicit ScopedLock(CriticalSection* section) : ScopedLock(&section->section_) {}
  ~ScopedLock() { LeaveCriticalSection(section_); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  CRITICAL_SECTION* section_;  // Borrowed; outlives the guard.
};

}  // namespace base
}  // namespace ppx
