/*
 * Checks how a timer starts, ticks, stops and is destroyed while its ticks run on another thread.
 * FunctionTimer passes each tick to a lambda, which reports back through atomics and Event; the
 * waits are bounded, so a missing tick fails a test instead of hanging it. Stop and destruction
 * have to wait for a running tick, since it uses the test's local variables, except when the tick
 * itself deletes the timer.
 */
#include "base/timer.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "base/scoped_handle.h"

namespace {

using ppx::base::TimerBase;

// Runs a function on every tick.
class FunctionTimer : public TimerBase {
 public:
  explicit FunctionTimer(std::function<void()> tick) : tick_(std::move(tick)) {}
  ~FunctionTimer() override { Stop(); }  // Before tick_ goes.
  void OnTimer() override { tick_(); }

 private:
  std::function<void()> tick_;
};

class Event {
 public:
  // Manual reset: once set it stays set, so a tick that comes before the wait is not missed.
  Event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  void Set() { SetEvent(handle_.Get()); }
  bool Wait(DWORD ms = 10000) { return WaitForSingleObject(handle_.Get(), ms) == WAIT_OBJECT_0; }

 private:
  ppx::base::ScopedHandle handle_;
};

TEST(TimerBase, OneShotFiresOnceOnATimerThread) {
  std::atomic<int> ticks{0};
  std::atomic<DWORD> tick_thread{0};
  Event fired;
  FunctionTimer timer([&] {
    tick_thread = GetCurrentThreadId();
    ++ticks;
    fired.Set();
  });
  EXPECT_FALSE(timer.IsStarted());
  ASSERT_TRUE(timer.Start(10, 0));
  ASSERT_TRUE(fired.Wait());
  EXPECT_NE(tick_thread, GetCurrentThreadId());
  // A fired one-shot timer keeps its handle, so Start does not start it again.
  EXPECT_TRUE(timer.IsStarted());
  EXPECT_TRUE(timer.Start(0, 0));
  Sleep(200);
  EXPECT_EQ(ticks, 1);
}

TEST(TimerBase, PeriodicTicksUntilStopped) {
  std::atomic<int> ticks{0};
  Event three;
  FunctionTimer timer([&] {
    // Equality, not "at least", so the event is set once however many ticks follow.
    if (++ticks == 3) three.Set();
  });
  ASSERT_TRUE(timer.Start(0, 10));
  ASSERT_TRUE(three.Wait());
  timer.Stop();
  // Read after Stop has returned; ten further periods must then leave the count alone.
  const int after_stop = ticks;
  Sleep(100);
  EXPECT_EQ(ticks, after_stop);
  EXPECT_FALSE(timer.IsStarted());
}

TEST(TimerBase, DestructionWaitsForARunningTick) {
  Event entered, release;
  std::atomic<bool> finished{false};
  auto* timer = new FunctionTimer([&] {
    entered.Set();
    release.Wait();
    finished = true;
  });
  ASSERT_TRUE(timer->Start(0, 0));
  ASSERT_TRUE(entered.Wait());
  std::thread releaser([&] {
    Sleep(100);
    release.Set();
  });
  delete timer;  // Blocks until the tick has returned.
  EXPECT_TRUE(finished);
  releaser.join();
}

TEST(TimerBase, TickMayDestroyItsOwnTimer) {
  Event done;
  FunctionTimer* timer = nullptr;
  timer = new FunctionTimer([&] {
    delete timer;  // Must neither wait for itself nor touch the freed timer.
    done.Set();
  });
  ASSERT_TRUE(timer->Start(0, 0));
  EXPECT_TRUE(done.Wait());
}

}  // namespace
