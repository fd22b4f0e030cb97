// How a second start judges the one other process of the launcher's name.
// The other launcher is played by a thread of this test: it holds the
// single-instance event and a main window, and takes its messages or not.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <thread>

#include "base/scoped_handle.h"
#include "launcher/StaleTwin.h"

namespace {

const wchar_t kClass[] = L"StaleTwinTestWindow";

std::wstring EventName() { return L"StaleTwinTestEvent_" + std::to_wstring(GetCurrentProcessId()); }

// The other launcher, as far as the second start can see it.
class StandIn {
 public:
  StandIn(bool holds_event, bool has_window, bool answers) {
    if (holds_event)
      event_ = ppx::base::ScopedHandle(CreateEventW(nullptr, TRUE, FALSE, EventName().c_str()));
    if (!has_window) return;
    thread_ = std::thread([this, answers] {
      HWND window = CreateWindowW(kClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
      SetEvent(ready_.Get());
      if (answers) {
        // Takes its messages until it is released.
        for (;;) {
          const DWORD woken = MsgWaitForMultipleObjects(1, &release_handle_, FALSE, 60000, QS_ALLINPUT);
          if (woken != WAIT_OBJECT_0 + 1) break;
          MSG msg;
          while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
      } else {
        WaitForSingleObject(release_.Get(), 60000);  // Never looks at its messages.
      }
      if (window != nullptr) DestroyWindow(window);
    });
    WaitForSingleObject(ready_.Get(), 30000);
  }
  ~StandIn() {
    SetEvent(release_.Get());
    if (thread_.joinable()) thread_.join();
  }

 private:
  ppx::base::ScopedHandle event_;
  ppx::base::ScopedHandle ready_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  ppx::base::ScopedHandle release_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  HANDLE release_handle_ = release_.Get();
  std::thread thread_;
};

TEST(StaleTwin, OnlyAHungOrWindowlessHolderIsStale) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClass;
  ASSERT_TRUE(RegisterClassW(&wc));
  struct Case {
    const char* what;
    bool holds_event;
    bool has_window;
    bool answers;
    bool ended;
    TwinState state;
  };
  const Case cases[] = {
      {"a working launcher", true, true, true, false, TwinState::kAnswers},
      // Found by its process id and class, not by the event.
      {"a working launcher whose event is not seen", false, true, true, false, TwinState::kAnswers},
      {"a launcher whose window does not answer", true, true, false, false, TwinState::kHung},
      {"a start-up that never shows its window", true, false, false, false, TwinState::kNoWindow},
      {"a start before its single-instance step", false, false, false, false, TwinState::kNotStarted},
      {"a process that has ended", true, false, false, true, TwinState::kEnded},
  };
  const std::wstring event_name = EventName();
  // Short bounds: each ends a wait that is known to fail.
  const TwinProbe probe = {kClass, event_name.c_str(), 1500, 1500};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StandIn twin(c.holds_event, c.has_window, c.answers);
    // Stands for the other process: signalled once it has ended.
    const ppx::base::ScopedHandle process(CreateEventW(nullptr, TRUE, c.ended, nullptr));
    const TwinState state = ExamineTwin(process.Get(), GetCurrentProcessId(), probe);
    EXPECT_EQ(state, c.state) << TwinStateName(state);
    EXPECT_EQ(IsStaleTwin(state), c.state == TwinState::kHung || c.state == TwinState::kNoWindow);
  }
  UnregisterClassW(kClass, GetModuleHandleW(nullptr));
}

// The window-less wait ends as soon as the other process does.
TEST(StaleTwin, AnEndDuringTheWindowWaitIsSeen) {
  const StandIn twin(true, false, false);
  const ppx::base::ScopedHandle process(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const std::wstring event_name = EventName();
  // Only the end can finish the wait before its bound.
  const TwinProbe probe = {kClass, event_name.c_str(), 60000, 1500};
  std::thread ender([&] { SetEvent(process.Get()); });
  EXPECT_EQ(ExamineTwin(process.Get(), GetCurrentProcessId(), probe), TwinState::kEnded);
  ender.join();
}

}  // namespace
