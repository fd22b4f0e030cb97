// The UI thread's rules are checked in debug builds and in the tests: a
// paint manager is used on its window's thread only, and a UI task hook
// scope ends on the thread that made it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <thread>

#include "tests/support/check_recorder.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/UiTask.h"

namespace Dovra {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

const char kManagerRule[] = "a paint manager is used on its window's thread only";

TEST(UiThreadCheck, APaintManagerUsedOffItsWindowsThreadIsCaught) {
  HWND window = CreateWindowExW(0, L"STATIC", L"UiThreadCheck", WS_POPUP, 0, 0, 40, 40, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  CPaintManagerUI manager;
  manager.BindWindow(window);
  struct Case {
    const char* call;
    std::function<void(CPaintManagerUI&)> use;
  } const cases[] = {
      {"InvalidateAll", [](CPaintManagerUI& m) { m.InvalidateAll(); }},
      {"InvalidateArea",
       [](CPaintManagerUI& m) {
         m.InvalidateArea(RECT{0, 0, 5, 5});
       }},
      {"SetLayoutNeeded", [](CPaintManagerUI& m) { m.SetLayoutNeeded(); }},
      {"FindControlByName", [](CPaintManagerUI& m) { m.FindControlByName(L"x"); }},
      {"SendNotification", [](CPaintManagerUI& m) { m.SendNotification(nullptr, L"click"); }},
      {"StopTimer", [](CPaintManagerUI& m) { m.StopTimer(nullptr, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    ppx_test::CheckRecorder recorder;
    c.use(manager);
    EXPECT_THAT(recorder.Failures(), IsEmpty()) << "on the window's thread";
    std::thread([&] { c.use(manager); }).join();
    EXPECT_THAT(recorder.Failures(), ElementsAre(kManagerRule));
  }
  DestroyWindow(window);
}

TEST(UiThreadCheck, AHookScopeEndedOnAnotherThreadIsCaught) {
  ppx_test::CheckRecorder recorder;
  // Made and ended on threads of its own: the hook and depth it leaves
  // behind go with those threads.
  std::unique_ptr<UiTaskHookScope> scope;
  std::thread([&] { scope = std::make_unique<UiTaskHookScope>(nullptr); }).join();
  std::thread([&] { scope.reset(); }).join();
  EXPECT_THAT(recorder.Failures(), ElementsAre("a UI task hook scope ends on the thread that made it"));

  std::thread([] { UiTaskHookScope same_thread(nullptr); }).join();
  EXPECT_THAT(recorder.Failures(), ElementsAre("a UI task hook scope ends on the thread that made it"));
}

}  // namespace
}  // namespace Dovra
