#include "Common/Utils/ThreadManager.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

#include "base/scoped_handle.h"
#include "tests/support/log_capture.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

TEST(CThreadManager, EmptyRegistryReturnsWithoutLogging) {
  auto& log = testing_log::LogCapture::Get();
  log.Clear();
  CThreadManager::JoinAllThread();
  EXPECT_THAT(log.Matching("CThreadManager"), IsEmpty());
}

TEST(CThreadManager, JoinsRegisteredThreadsInOrderAndEmpties) {
  auto& log = testing_log::LogCapture::Get();
  log.Clear();
  const ppx::base::ScopedHandle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<int> finished{0};
  std::atomic<DWORD> ids[2] = {{0}, {0}};
  for (int i = 0; i < 2; ++i) {
    CThreadManager::AddThread(std::thread([&, i] {
      ids[i] = GetCurrentThreadId();
      WaitForSingleObject(release.Get(), 10000);
      ++finished;
    }));
  }
  // A thread that is no longer joinable is dropped without a line.
  std::thread detached([] {});
  detached.detach();
  CThreadManager::AddThread(std::move(detached));

  SetEvent(release.Get());
  CThreadManager::JoinAllThread();
  EXPECT_EQ(finished.load(), 2);
  EXPECT_THAT(
      log.Matching("CThreadManager"),
      ElementsAre(HasSubstr("CThreadManager::JoinAllThread thread id: " + std::to_string(ids[0]) + "\n"),
                  HasSubstr("CThreadManager::JoinAllThread thread id: " + std::to_string(ids[1]) + "\n")));

  log.Clear();
  CThreadManager::JoinAllThread();
  EXPECT_THAT(log.Matching("CThreadManager"), IsEmpty());
}

// A thread that never ends (a game core that does not return) must not hold
// up the exit: the join gives up after its bound, says so and goes on.
TEST(CThreadManager, JoinGivesUpOnAStuckThreadAndGoesOn) {
  auto& log = testing_log::LogCapture::Get();
  log.Clear();
  // Heap-held so the left-behind thread never touches this frame.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> finished{0};
  CThreadManager::AddThread(std::thread([release, done] {
    WaitForSingleObject(release, 30000);
    SetEvent(done);
  }));
  CThreadManager::AddThread(std::thread([&finished] { ++finished; }));

  const DWORD start = GetTickCount();
  CThreadManager::JoinAllThread(200);
  // Its bound ended the join, not the stuck thread's 30 s.
  EXPECT_LT(GetTickCount() - start, 20000u);
  EXPECT_EQ(finished.load(), 1) << "the thread after the stuck one is still joined";
  EXPECT_THAT(log.Matching("still running after 200 ms"), testing::SizeIs(1));

  log.Clear();
  CThreadManager::JoinAllThread();
  EXPECT_THAT(log.Matching("CThreadManager"), IsEmpty()) << "the stuck thread left the registry";

  SetEvent(release);
  EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
  // By hand, not owned by this scope: the thread the join left behind uses
  // both events until it sets done, and may outlive the test.
  CloseHandle(release);
  CloseHandle(done);
}

}  // namespace
