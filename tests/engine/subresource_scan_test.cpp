// A document's resource scan on a thread of its own: scans run side by side,
// a cancelled one ends without answering, and one whose thread vanishes is
// still answered (as lost).
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/src/subresource_scan.h"

namespace engine {
namespace {

// Far beyond anything here on a loaded machine: only a scan that never
// comes hits it.
const DWORD kBoundMs = 30000;

// A manual-reset event, owned.
class Event {
 public:
  Event() : handle_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Event() { CloseHandle(handle_); }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  void Set() { SetEvent(handle_); }
  bool Wait(DWORD ms) { return WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0; }

 private:
  HANDLE handle_;
};

// What a scan's |done| was told; shared with the scan's threads.
struct Answer {
  Event came;
  std::atomic<int> calls{0};
  std::atomic<bool> ok{false};
  std::vector<Subresource> found;
};

SubresourceScan::Done Record(std::shared_ptr<Answer> answer) {
  return [answer](bool scanned, std::vector<Subresource> list) {
    answer->found = std::move(list);
    answer->ok = scanned;
    ++answer->calls;
    answer->came.Set();
  };
}

TEST(SubresourceScan, AnswersWithWhatTheDocumentNames) {
  auto answer = std::make_shared<Answer>();
  std::unique_ptr<SubresourceScan> scan =
      SubresourceScan::Start("<script src=a.js></script>", "http://h/", Record(answer));
  ASSERT_TRUE(scan);
  ASSERT_TRUE(answer->came.Wait(kBoundMs));
  EXPECT_TRUE(answer->ok);
  ASSERT_EQ(answer->found.size(), 1u);
  EXPECT_EQ(answer->found[0].url, "http://h/a.js");
  EXPECT_TRUE(scan->WaitForEnd(kBoundMs));
  EXPECT_EQ(answer->calls, 1);
}

// One browser's scan must not hold another's: the first scan does not end
// until the second has answered, which a queue of scans would never let
// happen.
TEST(SubresourceScan, ScansRunSideBySide) {
  auto second = std::make_shared<Answer>();
  auto first = std::make_shared<Answer>();
  auto second_came_while_first_ran = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<SubresourceScan> long_scan =
      SubresourceScan::Start("big", "http://h/", Record(first),
                             [second, second_came_while_first_ran](const std::string&, const std::string&,
                                                                   const std::atomic<bool>&) {
                               *second_came_while_first_ran = second->came.Wait(kBoundMs);
                               return std::vector<Subresource>();
                             });
  ASSERT_TRUE(long_scan);
  std::unique_ptr<SubresourceScan> short_scan =
      SubresourceScan::Start("<link rel=stylesheet href=s.css>", "http://h/", Record(second));
  ASSERT_TRUE(short_scan);
  ASSERT_TRUE(first->came.Wait(2 * kBoundMs));
  EXPECT_TRUE(*second_came_while_first_ran);
  EXPECT_TRUE(second->ok);
  EXPECT_TRUE(long_scan->WaitForEnd(kBoundMs));
}

TEST(SubresourceScan, ACancelledScanStopsAndDoesNotAnswer) {
  auto answer = std::make_shared<Answer>();
  auto started = std::make_shared<Event>();
  auto saw_cancel = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<SubresourceScan> scan = SubresourceScan::Start(
      "big", "http://h/", Record(answer),
      [started, saw_cancel](const std::string&, const std::string&, const std::atomic<bool>& cancel) {
        started->Set();
        // Bounded: a scan that is never told gives up and answers, which
        // the test then sees.
        const ULONGLONG until = GetTickCount64() + kBoundMs;
        while (!cancel && GetTickCount64() < until) SwitchToThread();
        *saw_cancel = cancel.load();
        return std::vector<Subresource>{{"http://h/late.js", Subresource::kScript}};
      });
  ASSERT_TRUE(scan);
  ASSERT_TRUE(started->Wait(kBoundMs));
  scan->Cancel();
  ASSERT_TRUE(scan->WaitForEnd(2 * kBoundMs));
  EXPECT_TRUE(*saw_cancel);
  EXPECT_EQ(answer->calls, 0);
}

// The owner drops a scan it no longer wants (a browser closed or navigated
// elsewhere): that cancels it too.
TEST(SubresourceScan, DroppingTheScanCancelsIt) {
  auto answer = std::make_shared<Answer>();
  auto ended = std::make_shared<Event>();
  auto saw_cancel = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<SubresourceScan> scan = SubresourceScan::Start(
      "big", "http://h/", Record(answer),
      [ended, saw_cancel](const std::string&, const std::string&, const std::atomic<bool>& cancel) {
        const ULONGLONG until = GetTickCount64() + kBoundMs;
        while (!cancel && GetTickCount64() < until) SwitchToThread();
        *saw_cancel = cancel.load();
        ended->Set();
        return std::vector<Subresource>();
      });
  ASSERT_TRUE(scan);
  scan.reset();
  ASSERT_TRUE(ended->Wait(2 * kBoundMs));
  EXPECT_TRUE(*saw_cancel);
  EXPECT_EQ(answer->calls, 0);
}

// A thread ended from inside, as Wine ends one that ran out of stack: the
// answer still comes, as a failure, so the load does not wait for ever.
TEST(SubresourceScan, AScanWhoseThreadVanishesIsAnsweredAsLost) {
  auto answer = std::make_shared<Answer>();
  std::unique_ptr<SubresourceScan> scan = SubresourceScan::Start(
      "<script src=a.js></script>", "http://h/", Record(answer),
      [](const std::string&, const std::string&, const std::atomic<bool>&) -> std::vector<Subresource> {
        ExitThread(7);
        return {};
      });
  ASSERT_TRUE(scan);
  ASSERT_TRUE(answer->came.Wait(kBoundMs)) << "the lost scan was never answered";
  EXPECT_FALSE(answer->ok);
  EXPECT_TRUE(answer->found.empty());
  EXPECT_EQ(answer->calls, 1);
}

TEST(SubresourceScan, AScanThatThrowsIsAnsweredAsFailed) {
  auto answer = std::make_shared<Answer>();
  std::unique_ptr<SubresourceScan> scan = SubresourceScan::Start(
      "x", "http://h/", Record(answer),
      [](const std::string&, const std::string&, const std::atomic<bool>&) -> std::vector<Subresource> {
        throw std::bad_alloc();
      });
  ASSERT_TRUE(scan);
  ASSERT_TRUE(answer->came.Wait(kBoundMs));
  EXPECT_FALSE(answer->ok);
  ASSERT_TRUE(scan->WaitForEnd(kBoundMs));
  EXPECT_EQ(answer->calls, 1);
}

}  // namespace
}  // namespace engine
