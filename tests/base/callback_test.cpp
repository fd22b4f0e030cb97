/*
 * Exercises the shared ownership behind RepeatingCallback: copies refer to one piece of bound
 * work, which is freed when its last holder lets go. MakeCounting binds a Tracker and a run
 * counter, so the tests can watch lifetime through alive and execution through runs. Copying,
 * moving, self-assignment and release on other threads are each checked against those two counts.
 */
#include "base/callback.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using ppx::base::RepeatingCallback;

// Counts how many of its kind exist, to see when the bound work is freed.
struct Tracker {
  explicit Tracker(std::atomic<int>* alive) : alive(alive) { ++*alive; }
  ~Tracker() { --*alive; }
  std::atomic<int>* alive;
};

RepeatingCallback MakeCounting(std::atomic<int>* alive, std::atomic<int>* runs) {
  // The lambda shares one Tracker, so alive tells whether the bound work still exists, not how
  // many callbacks hold it.
  auto tracker = std::make_shared<Tracker>(alive);
  return RepeatingCallback([tracker, runs] { ++*runs; });
}

TEST(RepeatingCallback, RunsAnyNumberOfTimes) {
  std::atomic<int> alive{0}, runs{0};
  const RepeatingCallback callback = MakeCounting(&alive, &runs);
  callback.Run();
  callback.Run();
  EXPECT_EQ(runs, 2);
  RepeatingCallback empty;
  EXPECT_TRUE(empty.is_null());
  empty.Run();  // Nothing to run.
}

TEST(RepeatingCallback, CopyKeepsTheWorkAliveUntilTheLastHolderGoes) {
  std::atomic<int> alive{0}, runs{0};
  auto first = std::make_unique<RepeatingCallback>(MakeCounting(&alive, &runs));
  RepeatingCallback copy = *first;
  first.reset();
  EXPECT_EQ(alive, 1);
  copy.Run();
  EXPECT_EQ(runs, 1);
  copy = RepeatingCallback();
  EXPECT_EQ(alive, 0);
}

TEST(RepeatingCallback, SelfAssignmentKeepsTheCount) {
  std::atomic<int> alive{0}, runs{0};
  {
    RepeatingCallback callback = MakeCounting(&alive, &runs);
    RepeatingCallback& same = callback;
    // The reference hides the self-assignment from the compiler. Releasing the old work before
    // taking hold of the new would free it here, as this is its only holder.
    callback = same;
    callback = std::move(same);
    EXPECT_EQ(alive, 1);
    callback.Run();
    EXPECT_EQ(runs, 1);
  }
  EXPECT_EQ(alive, 0) << "one holder, one release";
}

TEST(RepeatingCallback, AssignmentReleasesTheOldWork) {
  std::atomic<int> alive_a{0}, alive_b{0}, runs{0};
  RepeatingCallback a = MakeCounting(&alive_a, &runs);
  RepeatingCallback b = MakeCounting(&alive_b, &runs);
  // The work a held has no other holder, so it is freed during the assignment and not at the end
  // of the scope.
  a = b;
  EXPECT_EQ(alive_a, 0);
  EXPECT_EQ(alive_b, 1);
  RepeatingCallback moved = std::move(b);
  EXPECT_TRUE(b.is_null());  // NOLINT: moved-from state is part of the contract.
  EXPECT_EQ(alive_b, 1);
}

TEST(RepeatingCallback, CopiesCrossThreadsAndTheLastReleaseFrees) {
  std::atomic<int> alive{0}, runs{0};
  const int kThreads = 8;
  const int kCopies = 2000;
  {
    const RepeatingCallback original = MakeCounting(&alive, &runs);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // Capturing by value gives each thread its own holder, and the copies it makes are released
      // on that thread.
      threads.emplace_back([original] {
        std::vector<RepeatingCallback> copies;
        for (int i = 0; i < kCopies; ++i) copies.push_back(original);
        copies.front().Run();
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(alive, 1);
  }
  EXPECT_EQ(alive, 0);
  // Each of the eight threads runs just one of its 2000 copies.
  EXPECT_EQ(runs, kThreads);

  // Created on one thread, released on another.
  auto* handed_over = new RepeatingCallback(MakeCounting(&alive, &runs));
  std::thread([handed_over] { delete handed_over; }).join();
  EXPECT_EQ(alive, 0);
}

}  // namespace
