#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/src/engine_thread.h"
#include "engine/src/thread_registry.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"
#include "include/wrapper/cef_helpers.h"
#include "tests/support/message_pump.h"

namespace {

// Records the order of runs and whether each ran on the expected thread.
struct Journal {
  std::mutex lock;
  std::vector<int> order;
  std::vector<bool> on_thread;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Journal() { CloseHandle(done); }

  void Note(int step, CefThreadId thread, int last) {
    {
      std::lock_guard<std::mutex> hold(lock);
      order.push_back(step);
      on_thread.push_back(CefCurrentlyOn(thread));
    }
    // Last, with nothing of the journal used after it: the waiting test may
    // end at once, and the journal with it, while this thread is held up.
    if (step == last) SetEvent(done);
  }
};

void NoteStep(Journal* journal, int step, CefThreadId thread, int last) { journal->Note(step, thread, last); }

// Starts the engine thread under test and removes it afterwards.
class TaskTest : public testing::TestWithParam<CefThreadId> {
 protected:
  void SetUp() override {
    if (GetParam() == TID_UI) {
      thread_.reset(engine::WindowThread::Start(TID_UI).release());
    } else {
      thread_ = std::make_shared<engine::WorkerThread>(GetParam());
    }
    ASSERT_TRUE(thread_);
    engine::RegisterThread(thread_);
  }
  void TearDown() override {
    engine::UnregisterThread(GetParam());
    if (thread_) thread_->Stop();
  }

  std::shared_ptr<engine::EngineThread> thread_;
};

TEST_P(TaskTest, RunsTasksInPostingOrderOnTheThread) {
  Journal journal;
  const int kTasks = 200;
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_TRUE(CefPostTask(GetParam(), base::Bind(&NoteStep, &journal, i, GetParam(), kTasks - 1)));
  }
  ASSERT_EQ(WaitForSingleObject(journal.done, 10000), WAIT_OBJECT_0);
  std::vector<int> expected;
  for (int i = 0; i < kTasks; ++i) expected.push_back(i);
  EXPECT_EQ(journal.order, expected);
  EXPECT_EQ(journal.on_thread, std::vector<bool>(kTasks, true));
  EXPECT_FALSE(CefCurrentlyOn(GetParam()));
}

TEST_P(TaskTest, DelayedTaskRunsAfterItsDelayAndAfterLaterImmediateOnes) {
  Journal journal;
  ULONGLONG start = GetTickCount64();
  ASSERT_TRUE(CefPostDelayedTask(GetParam(), base::Bind(&NoteStep, &journal, 2, GetParam(), 2), 150));
  ASSERT_TRUE(CefPostDelayedTask(GetParam(), base::Bind(&NoteStep, &journal, 1, GetParam(), 2), 50));
  ASSERT_TRUE(CefPostTask(GetParam(), base::Bind(&NoteStep, &journal, 0, GetParam(), 2)));
  ASSERT_EQ(WaitForSingleObject(journal.done, 10000), WAIT_OBJECT_0);
  // Timer resolution under Wine is coarse; a task must never run early.
  EXPECT_GE(GetTickCount64() - start, 140u);
  EXPECT_EQ(journal.order, (std::vector<int>{0, 1, 2}));
}

TEST_P(TaskTest, TaskRunnerPostsToItsThread) {
  CefRefPtr<CefTaskRunner> runner = CefTaskRunner::GetForThread(GetParam());
  ASSERT_TRUE(runner);
  EXPECT_TRUE(runner->BelongsToThread(GetParam()));
  EXPECT_FALSE(runner->BelongsToCurrentThread());
  Journal journal;
  ASSERT_TRUE(runner->PostTask(CefCreateClosureTask(base::Bind(&NoteStep, &journal, 0, GetParam(), 0))));
  ASSERT_EQ(WaitForSingleObject(journal.done, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(journal.on_thread, std::vector<bool>{true});
}

INSTANTIATE_TEST_SUITE_P(EngineThreads, TaskTest, testing::Values(TID_UI, TID_IO, TID_FILE),
                         [](const testing::TestParamInfo<CefThreadId>& info) {
                           return info.param == TID_UI ? "UI" : info.param == TID_IO ? "IO" : "FILE";
                         });

class Tracked : public CefBase {
 public:
  explicit Tracked(std::atomic<int>* deleted) : deleted_(deleted) {}
  ~Tracked() override { ++*deleted_; }
  void Nothing() {}

 private:
  std::atomic<int>* deleted_;
  IMPLEMENT_REFCOUNTING(Tracked);
};

TEST(TaskPostTest, PostingToAMissingThreadFailsAndReleasesTheTask) {
  std::atomic<int> deleted{0};
  EXPECT_EQ(CefTaskRunner::GetForThread(TID_DB), nullptr);
  EXPECT_FALSE(CefPostTask(TID_DB, base::Bind(&Tracked::Nothing, new Tracked(&deleted))));
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(CefTaskRunner::GetForCurrentThread(), nullptr);
}

TEST(TaskPostTest, HugeDelayDoesNotWrapIntoAnEarlyRun) {
  Journal journal;
  auto io = std::make_shared<engine::WorkerThread>(TID_IO);
  engine::RegisterThread(io);
  ASSERT_TRUE(CefPostDelayedTask(TID_IO, base::Bind(&NoteStep, &journal, 1, TID_IO, 1), INT64_MAX));
  ASSERT_TRUE(CefPostDelayedTask(TID_IO, base::Bind(&NoteStep, &journal, 0, TID_IO, 0), 10));
  // A huge delay wrapped into an early run would have run by then.
  ASSERT_EQ(WaitForSingleObject(journal.done, 15000), WAIT_OBJECT_0) << "the short delay never ran";
  {
    std::lock_guard<std::mutex> hold(journal.lock);
    EXPECT_EQ(journal.order, std::vector<int>{0});
  }
  engine::UnregisterThread(TID_IO);
  io->Stop();
}

TEST(TaskPostTest, StoppingAThreadReleasesTasksThatDidNotRun) {
  std::atomic<int> deleted{0};
  auto io = std::make_shared<engine::WorkerThread>(TID_IO);
  engine::RegisterThread(io);
  ASSERT_TRUE(CefPostDelayedTask(TID_IO, base::Bind(&Tracked::Nothing, new Tracked(&deleted)), 60000));
  engine::UnregisterThread(TID_IO);
  io->Stop();
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(io->PostTask(CefCreateClosureTask(base::Bind(&Tracked::Nothing, new Tracked(&deleted))), 0));
  EXPECT_EQ(deleted, 2);
}

void EndThisThread(HANDLE about_to_end) {
  SetEvent(about_to_end);
  ExitThread(3);
}

// A thread ended from inside one of its tasks, as Wine ends one that ran out
// of stack: the loss is noticed, posting fails from then on (so that callers
// fail the loads they post for), and Stop releases what was left queued
// without running it and without waiting out its bound.
TEST(TaskPostTest, AThreadThatVanishesRefusesTasksAndItsQueueIsReleased) {
  std::atomic<int> deleted{0};
  HANDLE about_to_end = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto file = std::make_shared<engine::WorkerThread>(TID_FILE);
  ASSERT_TRUE(file->PostTask(CefCreateClosureTask(base::Bind(&EndThisThread, about_to_end)), 0));
  ASSERT_TRUE(
      file->PostTask(CefCreateClosureTask(base::Bind(&Tracked::Nothing, new Tracked(&deleted))), 60000));
  ASSERT_EQ(WaitForSingleObject(about_to_end, 30000), WAIT_OBJECT_0);
  EXPECT_TRUE(test_support::PumpUntil([&] { return file->lost(); }, 30000)) << "the loss went unnoticed";
  EXPECT_FALSE(file->PostTask(CefCreateClosureTask(base::Bind(&Tracked::Nothing, new Tracked(&deleted))), 0));
  EXPECT_EQ(deleted, 1) << "the refused task is released at once";
  file->Stop();
  EXPECT_EQ(deleted, 2) << "the queued task is released by Stop";
  EXPECT_TRUE(file->lost());
  CloseHandle(about_to_end);
}

void BlockUntil(HANDLE release, HANDLE started) {
  SetEvent(started);
  WaitForSingleObject(release, 60000);
}

TEST(TaskPostTest, StopDoesNotHangOnATaskThatNeverReturns) {
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto file = std::make_shared<engine::WorkerThread>(TID_FILE);
  ASSERT_TRUE(file->PostTask(CefCreateClosureTask(base::Bind(&BlockUntil, release, started)), 0));
  ASSERT_EQ(WaitForSingleObject(started, 10000), WAIT_OBJECT_0);
  ULONGLONG begin = GetTickCount64();
  file->Stop();  // gives up after its bound and leaves the thread running
  // Its bound ended the wait (the task blocks for 60 s); room for a loaded machine.
  EXPECT_LT(GetTickCount64() - begin, engine::EngineThread::kStopTimeoutMs + 20000);
  file.reset();  // the stuck thread keeps its object alive
  SetEvent(release);
  Sleep(100);
  CloseHandle(release);
  CloseHandle(started);
}

void SetFlag(bool* flag) { *flag = true; }

// What a message box or a menu does on the UI thread: a loop of its own.
void RunModalLoop(bool* inner_ran, HANDLE done) {
  ASSERT_TRUE(CefPostTask(TID_UI, base::Bind(&SetFlag, inner_ran)));
  test_support::PumpUntil([inner_ran] { return *inner_ran; }, 30000);
  SetEvent(done);
}

TEST(TaskPostTest, UiTasksRunInsideAModalLoopOfAnotherTask) {
  std::shared_ptr<engine::EngineThread> ui(engine::WindowThread::Start(TID_UI).release());
  ASSERT_TRUE(ui);
  engine::RegisterThread(ui);
  bool inner_ran = false;
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(CefPostTask(TID_UI, base::Bind(&RunModalLoop, &inner_ran, done)));
  EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(inner_ran);
  engine::UnregisterThread(TID_UI);
  ui->Stop();
  CloseHandle(done);
}

// Deleted on the UI thread whatever thread drops the last reference.
class UiOwned : public base::RefCountedThreadSafe<UiOwned, CefDeleteOnUIThread> {
 public:
  UiOwned(std::atomic<bool>* deleted_on_ui, HANDLE done) : deleted_on_ui_(deleted_on_ui), done_(done) {}

 private:
  friend struct CefDeleteOnThread<TID_UI>;
  ~UiOwned() {
    *deleted_on_ui_ = CefCurrentlyOn(TID_UI);
    SetEvent(done_);
  }
  std::atomic<bool>* deleted_on_ui_;
  HANDLE done_;
};

TEST(TaskPostTest, DeleteOnUIThreadTraitMovesTheDeletion) {
  std::shared_ptr<engine::EngineThread> ui(engine::WindowThread::Start(TID_UI).release());
  ASSERT_TRUE(ui);
  engine::RegisterThread(ui);
  std::atomic<bool> deleted_on_ui{false};
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  { scoped_refptr<UiOwned> owned = new UiOwned(&deleted_on_ui, done); }
  EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(deleted_on_ui);
  engine::UnregisterThread(TID_UI);
  ui->Stop();
  CloseHandle(done);
}

}  // namespace
