/*
 * Checks that ScopedLock keeps threads out of each other's way, lets its owner enter again, and
 * leaves the section when a scope ends normally or by exception.
 */
#include "base/critical_section.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using ppx::base::CriticalSection;
using ppx::base::ScopedLock;

TEST(CriticalSection, GuardsACounterAcrossThreads) {
  CriticalSection lock;
  long counter = 0;  // Guarded by lock.
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        ScopedLock hold(&lock);
        // A read followed by a write: without the lock, two threads could read the same value and
        // lose an increment.
        counter = counter + 1;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, 8 * 20000);
}

TEST(CriticalSection, ReentrantAndLeftOnEveryPath) {
  CriticalSection lock;
  {
    ScopedLock outer(&lock);
    ScopedLock inner(&lock);  // The owning thread may enter again.
  }
  try {
    ScopedLock hold(&lock);
    throw std::runtime_error("leave by exception");
  } catch (const std::runtime_error&) {
  }
  bool entered = false;
  // Needs a second thread, as this one could re-enter a section it had failed to leave.
  std::thread([&] {
    ScopedLock hold(&lock);
    entered = true;
  }).join();
  EXPECT_TRUE(entered) << "another thread can take the lock once every scope has left it";
}

}  // namespace
