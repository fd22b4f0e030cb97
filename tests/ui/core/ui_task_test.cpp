#include "ui/core/UiTask.h"

#include "base/callback.h"
#include "base/scoped_resource.h"
#include "tests/support/process_test_support.h"
#include "ui/core/PaintManagerUI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Dovra {
namespace {

// Pumps this thread's queue the way the framework's loop does until `done`
// or a 30 s bound; returns whether `done` was reached.
template <typename Done>
bool Pump(Done done, std::vector<UINT>* dispatched = nullptr) {
  const DWORD deadline = GetTickCount() + 30000;
  MSG msg;
  while (!done()) {
    if (static_cast<LONG>(GetTickCount() - deadline) > 0) return false;
    if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      continue;
    }
    if (RunUiTaskMessage(msg)) continue;
    if (dispatched) dispatched->push_back(msg.message);
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

// The UI thread id is process-wide: each test sets it and puts it back.
class UiThreadScope {
 public:
  explicit UiThreadScope(DWORD id) : old_(GetUiThreadId()) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes sure the queue exists
    SetUiThreadId(id);
  }
  ~UiThreadScope() { SetUiThreadId(old_); }

 private:
  DWORD old_;
};

// Runs the framework's loop on this thread. Should it still run after
// bound_ms (the tasks under test never ran), rescue() undoes what keeps it
// (a modal window) and the loop is told to end.
template <typename Rescue>
void RunLoopWithRescue(DWORD bound_ms, Rescue rescue) {
  const DWORD ui = GetCurrentThreadId();
  std::atomic<bool> done{false};
  std::thread watchdog([&] {
    ppx_test::WaitUntil([&] { return done.load(); }, bound_ms);
    if (done) return;
    rescue();
    PostThreadMessageW(ui, WM_QUIT, 0, 0);
  });
  CPaintManagerUI::RunMessageLoop();
  done = true;
  watchdog.join();
}

// A game-core reply can come before the loop runs: it is kept, not lost,
// and reaches the loop ahead of anything posted later.
TEST(UiTask, PostBeforeTheUiThreadIsKnownIsKeptUntilTheLoopRecordsIt) {
  UiThreadScope scope(0);
  auto state = std::make_shared<int>(0);
  std::vector<int> order;
  EXPECT_TRUE(PostUiTask(ppx::base::OnceCallback([state, &order] { order.push_back(1); })));
  // A reference-counted callback is a task too: the task holds a reference.
  EXPECT_TRUE(PostUiTask(ppx::base::RepeatingCallback([state, &order] { order.push_back(2); })));
  EXPECT_EQ(state.use_count(), 3) << "the kept copies hold the state";
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_RUN_UI_TASK, WM_RUN_UI_TASK, PM_NOREMOVE))
      << "nothing is posted before the thread is known";

  SetUiThreadId(GetCurrentThreadId());
  EXPECT_TRUE(PostUiTask(ppx::base::OnceCallback([state, &order] { order.push_back(3); })));
  ASSERT_TRUE(Pump([&] { return order.size() == 3; }));
  EXPECT_THAT(order, testing::ElementsAre(1, 2, 3));
  EXPECT_EQ(state.use_count(), 1) << "every task was deleted after running";
}

TEST(UiTask, KeptTasksForAThreadThatHasGoneAreDeleted) {
  DWORD gone = 0;
  std::thread([&gone] { gone = GetCurrentThreadId(); }).join();
  UiThreadScope scope(0);
  auto state = std::make_shared<int>(0);
  EXPECT_TRUE(PostUiTask(ppx::base::OnceCallback([state] { ++*state; })));
  SetUiThreadId(gone);
  EXPECT_EQ(state.use_count(), 1) << "a kept task whose post fails is deleted";
  EXPECT_EQ(*state, 0);
}

TEST(UiTask, PostToAThreadWithoutQueueFailsAndDropsTheCopy) {
  DWORD gone = 0;
  std::thread([&gone] { gone = GetCurrentThreadId(); }).join();
  UiThreadScope scope(gone);
  auto state = std::make_shared<int>(0);
  EXPECT_FALSE(PostUiTask(ppx::base::OnceCallback([state] { ++*state; })));
  EXPECT_EQ(state.use_count(), 1);
}

// A task may own what it works on, move-only state included: the state
// goes as the task returns, or unrun when its post fails.
TEST(UiTask, ATaskOwnsItsStateUntilItHasRunOrItsPostFailed) {
  struct Owned {
    explicit Owned(bool* gone) : gone(gone) {}
    ~Owned() { *gone = true; }
    bool* gone;
  };
  UiThreadScope scope(GetCurrentThreadId());
  bool gone = false;
  bool ran_with_state = false;
  ASSERT_TRUE(PostUiTask(
      [owned = std::make_unique<Owned>(&gone), &ran_with_state] { ran_with_state = !*owned->gone; }));
  EXPECT_FALSE(gone) << "the posted task holds its state";
  ASSERT_TRUE(Pump([&] { return gone; }));
  EXPECT_TRUE(ran_with_state);

  DWORD ended = 0;
  std::thread([&ended] { ended = GetCurrentThreadId(); }).join();
  SetUiThreadId(ended);
  bool dropped = false;
  bool ran = false;
  EXPECT_FALSE(PostUiTask([owned = std::make_unique<Owned>(&dropped), &ran] { ran = true; }));
  EXPECT_TRUE(dropped) << "a task whose post failed keeps its state";
  EXPECT_FALSE(ran);
}

TEST(UiTask, TasksFromOtherThreadsRunOnTheUiThreadInOrder) {
  UiThreadScope scope(GetCurrentThreadId());
  std::vector<int> order;
  std::vector<DWORD> threads;
  auto state = std::make_shared<int>(0);
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(PostUiTask(ppx::base::OnceCallback([&order, &threads, i, state] {
        order.push_back(i);
        threads.push_back(GetCurrentThreadId());
      })));
    }
  });
  worker.join();
  EXPECT_TRUE(order.empty()) << "posting never runs a task at once";
  ASSERT_TRUE(Pump([&] { return order.size() == 3; }));
  EXPECT_THAT(order, testing::ElementsAre(0, 1, 2));
  EXPECT_THAT(threads, testing::Each(GetCurrentThreadId()));
  EXPECT_EQ(state.use_count(), 1) << "every task was deleted after running";
}

TEST(UiTask, TasksInterleaveWithOtherMessagesInQueueOrder) {
  UiThreadScope scope(GetCurrentThreadId());
  std::vector<UINT> seen;
  bool ran = false;
  PostThreadMessageW(GetCurrentThreadId(), WM_APP + 5, 0, 0);
  ASSERT_TRUE(PostUiTask(ppx::base::OnceCallback([&] {
    ran = true;
    seen.push_back(WM_RUN_UI_TASK);
  })));
  PostThreadMessageW(GetCurrentThreadId(), WM_APP + 6, 0, 0);
  ASSERT_TRUE(Pump([&] { return seen.size() == 3; }, &seen));
  EXPECT_TRUE(ran);
  EXPECT_THAT(seen, testing::ElementsAre(WM_APP + 5, WM_RUN_UI_TASK, WM_APP + 6));
}

TEST(UiTask, TheFrameworkLoopRunsTasksPostedFromAnotherThread) {
  UiThreadScope scope(0);
  const DWORD ui = GetCurrentThreadId();
  DWORD ranOn = 0;
  std::thread worker([&] {
    // Posting works once the loop has recorded its thread.
    ppx_test::WaitUntil([] { return GetUiThreadId() != 0; }, 30000);
    EXPECT_EQ(GetUiThreadId(), ui);
    EXPECT_TRUE(PostUiTask(ppx::base::OnceCallback([&] {
      ranOn = GetCurrentThreadId();
      PostQuitMessage(0);
    })));
  });
  RunLoopWithRescue(5000, [] {});
  worker.join();
  EXPECT_EQ(ranOn, ui);
}

// A message box on the UI thread runs a modal loop of its own, which would
// dispatch thread messages to no window. Tasks posted while it is open must
// run inside it, and be deleted.
TEST(UiTask, TasksRunWhileAMessageBoxOfTheLoopIsOpen) {
  UiThreadScope scope(0);
  const wchar_t kTitle[] = L"UiTask modal loop test";
  auto state = std::make_shared<int>(0);
  std::vector<int> ran;
  bool box_open = false;
  std::thread worker([&] {
    ppx_test::WaitUntil([] { return GetUiThreadId() != 0; }, 30000);
    EXPECT_TRUE(PostUiTask(ppx::base::OnceCallback([&] {
      box_open = true;
      MessageBoxW(nullptr, L"open while tasks arrive", kTitle, MB_OK);
      box_open = false;
      PostQuitMessage(0);
    })));
    HWND box = nullptr;
    ppx_test::WaitUntil([&] { return (box = FindWindowW(L"#32770", kTitle)) != nullptr; }, 30000);
    ASSERT_NE(box, nullptr) << "the message box did not open";
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(PostUiTask(ppx::base::OnceCallback([&ran, &box_open, state, i] {
        if (box_open) ran.push_back(i);
      })));
    }
    // The last task closes the box: it runs only if the box's loop ran it.
    EXPECT_TRUE(PostUiTask(ppx::base::OnceCallback([box, state] { EndDialog(box, IDOK); })));
  });
  RunLoopWithRescue(8000, [&] {
    HWND box = FindWindowW(L"#32770", kTitle);
    if (box != nullptr) PostMessageW(box, WM_COMMAND, IDOK, 0);
  });
  worker.join();
  EXPECT_THAT(ran, testing::ElementsAre(0, 1, 2));
  EXPECT_EQ(state.use_count(), 1) << "every task run inside the box was deleted";
}

// A task that a modal loop takes may open a modal loop of its own (a task
// that shows a message box while another box is open): tasks posted then
// run inside that inner loop too.
TEST(UiTask, ATaskTakenByAModalLoopCanOpenAnotherOne) {
  UiThreadScope scope(0);
  const wchar_t kOuter[] = L"UiTask outer box";
  const wchar_t kInner[] = L"UiTask inner box";
  std::atomic<bool> inner_open{false};
  std::atomic<bool> ran_inside_inner{false};
  std::thread worker([&] {
    ppx_test::WaitUntil([] { return GetUiThreadId() != 0; }, 30000);
    PostUiTask(ppx::base::OnceCallback([&] {
      MessageBoxW(nullptr, L"outer", kOuter, MB_OK);
      PostQuitMessage(0);
    }));
    HWND outer = nullptr;
    ppx_test::WaitUntil([&] { return (outer = FindWindowW(L"#32770", kOuter)) != nullptr; }, 30000);
    ASSERT_NE(outer, nullptr) << "the outer box did not open";
    // Taken by the outer box's loop.
    PostUiTask(ppx::base::OnceCallback([&, outer] {
      inner_open = true;
      MessageBoxW(nullptr, L"inner", kInner, MB_OK);
      inner_open = false;
      EndDialog(outer, IDOK);
    }));
    HWND inner = nullptr;
    ppx_test::WaitUntil([&] { return (inner = FindWindowW(L"#32770", kInner)) != nullptr; }, 30000);
    ASSERT_NE(inner, nullptr) << "the task taken by the outer box did not run";
    // Taken by the inner box's loop: it closes that box only if it runs.
    PostUiTask(ppx::base::OnceCallback([&, inner] {
      ran_inside_inner = inner_open.load();
      EndDialog(inner, IDOK);
    }));
  });
  RunLoopWithRescue(8000, [&] {
    for (const wchar_t* title : {kInner, kOuter}) {
      HWND box = FindWindowW(L"#32770", title);
      if (box != nullptr) PostMessageW(box, WM_COMMAND, IDOK, 0);
      Sleep(200);
    }
  });
  worker.join();
  EXPECT_TRUE(ran_inside_inner) << "the task posted while the inner box was open was lost";
}

// A popup menu's tracking loop is another modal loop on the UI thread:
// tasks posted while it is open run inside it.
TEST(UiTask, TasksRunWhileAPopupMenuOfTheLoopIsOpen) {
  UiThreadScope scope(0);
  HWND owner = CreateWindowExW(0, L"STATIC", L"UiTask menu owner", WS_POPUP | WS_VISIBLE, 10, 10, 50, 50,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  const ppx::base::ScopedMenu menu(CreatePopupMenu());
  ASSERT_TRUE(menu.IsValid());
  AppendMenuW(menu.Get(), MF_STRING, 1, L"one");
  AppendMenuW(menu.Get(), MF_STRING, 2, L"two");
  auto state = std::make_shared<int>(0);
  std::vector<int> ran;
  std::atomic<bool> menu_open{false};
  std::thread worker([&] {
    for (int i = 0; i < 500 && GetUiThreadId() == 0; ++i) Sleep(10);
    EXPECT_TRUE(PostUiTask(ppx::base::OnceCallback([&] {
      SetForegroundWindow(owner);
      menu_open = true;
      TrackPopupMenu(menu.Get(), TPM_LEFTALIGN | TPM_TOPALIGN, 20, 20, 0, owner, nullptr);
      menu_open = false;
      PostQuitMessage(0);
    })));
    HWND popup = nullptr;
    for (int i = 0; i < 500 && popup == nullptr; ++i) {
      popup = menu_open ? FindWindowW(L"#32768", nullptr) : nullptr;
      if (popup == nullptr) Sleep(10);
    }
    ASSERT_NE(popup, nullptr) << "the menu did not open";
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(PostUiTask(ppx::base::OnceCallback([&ran, &menu_open, state, i] {
        if (menu_open) ran.push_back(i);
      })));
    }
    // The last task closes the menu: it runs only if the menu's loop ran it.
    EXPECT_TRUE(PostUiTask(ppx::base::OnceCallback([state] { EndMenu(); })));
  });
  RunLoopWithRescue(8000, [&] {
    PostMessageW(owner, WM_CANCELMODE, 0, 0);
    HWND popup = FindWindowW(L"#32768", nullptr);
    if (popup != nullptr) PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    Sleep(200);
  });
  worker.join();
  DestroyWindow(owner);
  EXPECT_THAT(ran, testing::ElementsAre(0, 1, 2));
  EXPECT_EQ(state.use_count(), 1) << "every task run inside the menu was deleted";
}

// What tasks captured: how many were made, run and destroyed.
struct TaskLedger {
  std::atomic<int> made{0};
  std::atomic<int> ran{0};
  std::atomic<int> destroyed{0};
};

struct Capture {
  explicit Capture(TaskLedger* ledger) : ledger(ledger) { ++ledger->made; }
  ~Capture() { ++ledger->destroyed; }
  TaskLedger* ledger;
};

ppx::base::OnceCallback CountedTask(TaskLedger* ledger) {
  return [capture = std::make_unique<Capture>(ledger)] { ++capture->ledger->ran; };
}

// Deletes, unrun, the tasks left in this thread's queue and counts them, so
// that a failed case leaves nothing behind for the next one.
int DeleteQueuedTasks() {
  int left = 0;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_RUN_UI_TASK, WM_RUN_UI_TASK, PM_REMOVE)) {
    if (msg.hwnd != nullptr || msg.lParam != static_cast<LPARAM>(WM_RUN_UI_TASK)) continue;
    delete reinterpret_cast<ppx::base::OnceCallback*>(msg.wParam);
    ++left;
  }
  return left;
}

// Tasks the loop will never run, those queued behind its end and those
// posted after it, from the UI thread or another one: each one's captures
// are destroyed once, none runs, and nothing stays in the queue.
TEST(UiTask, TasksLeftOrPostedWhenTheLoopHasEndedAreDeletedUnrun) {
  constexpr int kTasks = 200;
  struct Case {
    const char* name;
    bool behindTheQuit;  // Otherwise posted after RunMessageLoop returned.
    bool fromAnotherThread;
  } const cases[] = {
      {"queued behind the quit, from the UI thread", true, false},
      {"queued behind the quit, from another thread", true, true},
      {"after the loop, from the UI thread", false, false},
      {"after the loop, from another thread", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiThreadScope scope(0);
    TaskLedger ledger;
    std::atomic<int> accepted{0};
    const auto post = [&] {
      const auto postAll = [&] {
        for (int i = 0; i < kTasks; ++i) accepted += PostUiTask(CountedTask(&ledger)) ? 1 : 0;
      };
      if (c.fromAnotherThread) {
        std::thread(postAll).join();
      } else {
        postAll();
      }
    };
    const DWORD ui = GetCurrentThreadId();
    // Kept until the loop records its thread; it ends the loop at once, in
    // queue order, ahead of what it posts.
    ASSERT_TRUE(PostUiTask(ppx::base::OnceCallback([&] {
      PostThreadMessageW(ui, WM_QUIT, 0, 0);
      // Not a task (another lParam): the end of the loop leaves it queued.
      PostThreadMessageW(ui, WM_RUN_UI_TASK, 7, 0);
      if (c.behindTheQuit) post();
    })));
    RunLoopWithRescue(20000, [] {});
    if (!c.behindTheQuit) post();
    MSG other = {};
    EXPECT_TRUE(PeekMessageW(&other, nullptr, WM_RUN_UI_TASK, WM_RUN_UI_TASK, PM_NOREMOVE) &&
                other.lParam == 0 && other.wParam == 7)
        << "a thread message that is not a task stays for the thread's next loop";

    EXPECT_EQ(accepted, c.behindTheQuit ? kTasks : 0) << "a post after the loop has ended fails";
    EXPECT_EQ(ledger.made, kTasks);
    EXPECT_EQ(ledger.ran, 0);
    EXPECT_EQ(ledger.destroyed, kTasks) << "each task's captures destroyed exactly once";
    EXPECT_EQ(DeleteQueuedTasks(), 0) << "tasks left in the queue after the loop";
  }
}

// Another thread posts while the UI thread's loop ends and the thread
// itself goes: every task either ran in the loop or was deleted unrun,
// exactly once, whichever side of the end its post fell on.
TEST(UiTask, PostsRacingTheEndOfTheLoopAndOfItsThreadLeaveNothing) {
  constexpr int kTasks = 3000;
  constexpr int kRunBeforeTheEnd = 50;
  UiThreadScope scope(0);
  TaskLedger ledger;
  std::atomic<DWORD> ui{0};
  std::atomic<bool> ended{false};
  std::thread loop([&] {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // The queue exists before the loop is known.
    ui = GetCurrentThreadId();
    CPaintManagerUI::RunMessageLoop();
    ended = true;
  });
  ASSERT_TRUE(ppx_test::WaitUntil([&] { return ui != 0 && GetUiThreadId() == ui; }, 20000));
  for (int i = 0; i < kTasks; ++i) {
    PostUiTask([capture = std::make_unique<Capture>(&ledger)] {
      // Ends the loop in queue order, with posts still coming.
      if (++capture->ledger->ran == kRunBeforeTheEnd) PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0, 0);
    });
  }
  if (!ppx_test::WaitUntil([&] { return ended.load(); }, 20000)) PostThreadMessageW(ui, WM_QUIT, 0, 0);
  loop.join();
  EXPECT_EQ(ledger.made, kTasks);
  EXPECT_GE(ledger.ran, kRunBeforeTheEnd);
  EXPECT_EQ(ledger.destroyed, kTasks) << ledger.ran << " ran";
}

// Ending one loop does not close the UI thread for good: a loop that starts
// again takes tasks again.
TEST(UiTask, ALoopThatStartsAgainTakesTasksAgain) {
  UiThreadScope scope(0);
  ASSERT_TRUE(PostUiTask(ppx::base::OnceCallback([] { PostQuitMessage(0); })));
  RunLoopWithRescue(20000, [] {});
  TaskLedger ledger;
  EXPECT_FALSE(PostUiTask(CountedTask(&ledger)));

  // Posted from inside the second loop: a thread timer's procedure runs there.
  static bool ran = false;
  ran = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    EXPECT_TRUE(PostUiTask(ppx::base::OnceCallback([] {
      ran = true;
      PostQuitMessage(0);
    })));
  });
  ASSERT_NE(timer, 0u);
  RunLoopWithRescue(20000, [timer] { KillTimer(nullptr, timer); });
  EXPECT_TRUE(ran);
  EXPECT_EQ(ledger.destroyed, 1);
}

MSG Message(HWND window, UINT number, WPARAM wParam, LPARAM lParam) {
  MSG msg = {};
  msg.hwnd = window;
  msg.message = number;
  msg.wParam = wParam;
  msg.lParam = lParam;
  return msg;
}

TEST(UiTask, OnlyTheMarkedThreadMessageIsATask) {
  auto* heap_empty = new ppx::base::OnceCallback();
  struct Case {
    const char* what;
    MSG msg;
    bool is_task;
  } const cases[] = {
      {"other lParam", Message(nullptr, WM_RUN_UI_TASK, 0, 0), false},
      {"window message", Message(HWND_MESSAGE, WM_RUN_UI_TASK, 0, WM_RUN_UI_TASK), false},
      {"other number", Message(nullptr, WM_RUN_UI_TASK + 1, 0, WM_RUN_UI_TASK), false},
      {"null task", Message(nullptr, WM_RUN_UI_TASK, 0, WM_RUN_UI_TASK), true},
      {"empty callback",
       Message(nullptr, WM_RUN_UI_TASK, reinterpret_cast<WPARAM>(heap_empty), WM_RUN_UI_TASK), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunUiTaskMessage(c.msg), c.is_task);
  }
}

}  // namespace
}  // namespace Dovra
