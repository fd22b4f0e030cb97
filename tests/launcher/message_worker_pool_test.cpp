#include "launcher/Logic/MessageWorkerPool.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/scoped_handle.h"
#include "tests/support/check_recorder.h"
#include "tests/support/process_test_support.h"

namespace {

using testing::UnorderedElementsAreArray;

// Records what the workers deliver. When blocking, each delivery waits for
// release (bounded) so that tests can hold all workers busy.
class RecordingPool : public MessageWorkerPool {
 public:
  explicit RecordingPool(bool blocking = false)
      : release_(CreateEventW(nullptr, TRUE, blocking ? FALSE : TRUE, nullptr)) {}
  // The workers end before release_ goes.
  ~RecordingPool() override { Stop(); }

  using MessageWorkerPool::Stop;

  void Release() { SetEvent(release_.Get()); }

  // Waits at most 10 s until count texts have entered OnMessage.
  bool WaitForEntered(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return entered_ >= count; });
  }
  bool WaitForDelivered(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return texts_.size() >= count; });
  }

  std::vector<std::string> texts() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texts_;
  }
  std::set<DWORD> threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }
  int max_in_flight() {
    std::lock_guard<std::mutex> lock(mutex_);
    return max_in_flight_;
  }

 protected:
  void OnMessage(const std::string& text) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++entered_;
      max_in_flight_ = std::max(max_in_flight_, ++in_flight_);
      threads_.insert(GetCurrentThreadId());
    }
    changed_.notify_all();
    WaitForSingleObject(release_.Get(), 10000);
    Sleep(2);  // Lets deliveries overlap.
    {
      std::lock_guard<std::mutex> lock(mutex_);
      --in_flight_;
      texts_.push_back(text);
    }
    changed_.notify_all();
  }

 private:
  ppx::base::ScopedHandle release_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> texts_;
  std::set<DWORD> threads_;
  size_t entered_ = 0;
  int in_flight_ = 0;
  int max_in_flight_ = 0;
};

// A derived pool that does not stop in its own destructor is caught: by the
// base's destructor its workers could reach OnMessage on a half-destroyed
// object.
TEST(MessageWorkerPool, ADerivedPoolThatDoesNotStopFirstIsCaught) {
  class Forgetful : public MessageWorkerPool {
   protected:
    void OnMessage(const std::string&) override {}
  };
  ppx_test::CheckRecorder recorder;
  { RecordingPool stops_first; }
  EXPECT_THAT(recorder.Failures(), testing::IsEmpty());
  { Forgetful pool; }
  EXPECT_THAT(recorder.Failures(),
              testing::ElementsAre(testing::HasSubstr("calls Stop in its own destructor")));
}

TEST(MessageWorkerPool, DeliversEachTextOnceOnAtMostThreeWorkers) {
  RecordingPool pool;
  std::vector<std::string> sent;
  for (int i = 0; i < 10; ++i) {
    sent.push_back("text " + std::to_string(i));
    ASSERT_TRUE(pool.Post(sent.back()));
  }
  ASSERT_TRUE(pool.WaitForDelivered(sent.size()));
  EXPECT_TRUE(pool.Stop());
  // Order across workers is not guaranteed.
  EXPECT_THAT(pool.texts(), UnorderedElementsAreArray(sent));
  std::set<DWORD> threads = pool.threads();
  EXPECT_LE(threads.size(), 3u);
  EXPECT_EQ(threads.count(GetCurrentThreadId()), 0u) << "delivery must not run on the producer's thread";
  EXPECT_LE(pool.max_in_flight(), 3);
}

TEST(MessageWorkerPool, StopDropsQueuedTextsAndRefusesNewOnes) {
  RecordingPool pool(/*blocking=*/true);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.Post("busy " + std::to_string(i)));
  ASSERT_TRUE(pool.WaitForEntered(3)) << "all three workers should be busy";
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.Post("queued " + std::to_string(i)));

  bool stopped = false;
  std::thread stopper([&] { stopped = pool.Stop(); });
  // Post is refused from the moment the stop event is set.
  const bool refused = ppx_test::WaitUntil([&] { return !pool.Post("late"); }, 10000);
  EXPECT_TRUE(refused);
  pool.Release();
  stopper.join();
  EXPECT_TRUE(stopped);
  // Only the three texts already in delivery arrive; the queued ones and the
  // packets that still point to them take nothing.
  EXPECT_THAT(pool.texts(), UnorderedElementsAreArray({"busy 0", "busy 1", "busy 2"}));
  EXPECT_FALSE(pool.Post("after stop"));
}

}  // namespace
