#include "Common/Utils/ThreadManager.h"

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "tests/Common/Utils/log_capture.h"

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
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> finished{0};
  std::atomic<DWORD> ids[2] = {{0}, {0}};
  for (int i = 0; i < 2; ++i) {
    CThreadManager::AddThread(new std::thread([&, i] {
      ids[i] = GetCurrentThreadId();
      WaitForSingleObject(release, 10000);
      ++finished;
    }));
  }
  // A thread that is no longer joinable is deleted without a line.
  auto* detached = new std::thread([] {});
  detached->detach();
  CThreadManager::AddThread(detached);

  SetEvent(release);
  CThreadManager::JoinAllThread();
  EXPECT_EQ(finished.load(), 2);
  EXPECT_THAT(
      log.Matching("CThreadManager"),
      ElementsAre(HasSubstr("CThreadManager::JoinAllThread thread id: " + std::to_string(ids[0]) + "\n"),
                  HasSubstr("CThreadManager::JoinAllThread thread id: " + std::to_string(ids[1]) + "\n")));

  log.Clear();
  CThreadManager::JoinAllThread();
  EXPECT_THAT(log.Matching("CThreadManager"), IsEmpty());
  CloseHandle(release);
}

}  // namespace
