// Draggable page regions end to end: the page marks areas with
// -webkit-app-region, the library hooks the browser's windows, and mouse
// messages sent to the browser's view move the test frame.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/scoped_gdi.h"
#include "base/scoped_handle.h"
#include "browser/src/cef_win_util.h"
#include "browser/src/main_context.h"
#include "browser/src/ppx_cef.h"
#include "browser/src/root_window_manager.h"
#include "browser/src/root_window_win.h"
#include "tests/browser/browser_test_support.h"

namespace browser_test {
namespace {

// A 300 x 60 draggable bar with a 40 x 20 hole at (20, 20), above plain page.
const char kBarPage[] =
    "<div id='bar' style='height:60px; -webkit-app-region: drag'>"
    "<div style='position:absolute; left:20px; top:20px; width:40px; height:20px; "
    "-webkit-app-region: no-drag'></div></div><p>below</p>";

bool Hooked(HWND hwnd) { return GetPropW(hwnd, L"CefParentWndProc") != nullptr; }

HRGN RegionOf(int browser_id) {
  CefRefPtr<ppx::easy_cef::RootWindow> root =
      ppx::easy_cef::MainContext::Get()->GetRootWindowManager()->FindRootWindow(browser_id);
  return root.get() != nullptr ? static_cast<ppx::easy_cef::RootWindowWin*>(root.get())->draggable_region()
                               : nullptr;
}

POINT WindowOrigin(HWND hwnd) {
  RECT rect = {};
  GetWindowRect(hwnd, &rect);
  return POINT{rect.left, rect.top};
}

// A press at |press| (client coordinates of |view|), moves by each of
// |steps| with the button held, and the release, as the system would send
// them; the cursor goes along. Returns how far |top| moved.
POINT DragView(HWND view, HWND top, POINT press, const std::vector<POINT>& steps) {
  const POINT before = WindowOrigin(top);
  POINT screen = press;
  ClientToScreen(view, &screen);
  SetCursorPos(screen.x, screen.y);
  SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
  for (const POINT& step : steps) {
    screen.x += step.x;
    screen.y += step.y;
    SetCursorPos(screen.x, screen.y);
    POINT client = screen;
    ScreenToClient(view, &client);
    SendMessageW(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.x, client.y));
  }
  POINT client = screen;
  ScreenToClient(view, &client);
  SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
  const POINT after = WindowOrigin(top);
  return POINT{after.x - before.x, after.y - before.y};
}

bool CursorFollows() {
  SetCursorPos(123, 45);
  POINT cursor = {};
  GetCursorPos(&cursor);
  return cursor.x == 123 && cursor.y == 45;
}

class DraggableRegions : public testing::Test {
 protected:
  void Open(const std::string& html) {
    url_ = HtmlUrl(html);
    id_ = OpenBrowser(frame_, sink_, url_);
    ASSERT_GT(id_, 0);
    ASSERT_TRUE(sink_.WaitForEvent("OnLoadEnd", url_));
    host_ = FindWindowExW(frame_.holder(), nullptr, L"CefBrowserWindow", nullptr);
    view_ = GetWindow(host_, GW_CHILD);
    ASSERT_NE(nullptr, view_);
  }
  void TearDown() override {
    if (id_ > 0) ppx::easy_cef::CloseBrowser(id_);
  }

  TestFrame frame_;
  RecordingSink sink_;
  std::string url_;
  int id_ = -1;
  HWND host_ = nullptr;
  HWND view_ = nullptr;
};

TEST_F(DraggableRegions, ThePagesRegionsHookEveryWindowUnderTheParentUntilTheyGo) {
  Open(kBarPage);
  ASSERT_TRUE(PumpUntil([&] { return Hooked(host_) && Hooked(view_); }));
  HRGN region = RegionOf(id_);
  ASSERT_NE(nullptr, region);
  EXPECT_EQ(region, GetPropW(view_, L"CefDraggableRegion"));
  EXPECT_EQ(region, GetPropW(host_, L"CefDraggableRegion"));
  EXPECT_FALSE(Hooked(frame_.holder())) << "the parent itself is not hooked";
  RECT box = {};
  GetRgnBox(region, &box);
  EXPECT_EQ(0, box.left);
  EXPECT_EQ(0, box.top);
  EXPECT_EQ(60, box.bottom);
  EXPECT_TRUE(PtInRegion(region, 5, 5));
  EXPECT_FALSE(PtInRegion(region, 30, 30)) << "the hole";
  EXPECT_FALSE(PtInRegion(region, 5, 70));
  const HANDLE engine_proc = GetPropW(view_, L"CefParentWndProc");
  EXPECT_NE(reinterpret_cast<HANDLE>(&ppx::easy_cef::DraggableRegionWndProc), engine_proc);

  // A changed list rebuilds the region; nothing is hooked twice.
  ASSERT_TRUE(ppx::easy_cef::AppendJavascript(id_, sink_.last_frame_id,
                                              "document.getElementById('bar').style.height = '90px';"));
  ASSERT_TRUE(PumpUntil([&] { return PtInRegion(region, 5, 80) != FALSE; }));
  EXPECT_EQ(engine_proc, GetPropW(view_, L"CefParentWndProc"));

  // No region left: every window is unhooked and the region is empty.
  ASSERT_TRUE(ppx::easy_cef::AppendJavascript(id_, sink_.last_frame_id,
                                              "document.getElementById('bar').style.webkitAppRegion = '';"
                                              "document.getElementById('bar').firstChild.style."
                                              "webkitAppRegion = '';"));
  ASSERT_TRUE(PumpUntil([&] { return !Hooked(host_) && !Hooked(view_); }));
  EXPECT_EQ(nullptr, GetPropW(view_, L"CefDraggableRegion"));
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(engine_proc), GetWindowLongPtrW(view_, GWLP_WNDPROC));
  GetRgnBox(region, &box);
  EXPECT_TRUE(IsRectEmpty(&box));
}

TEST_F(DraggableRegions, ADragInTheRegionMovesTheWindowByTheLibrarysOwnTracking) {
  ASSERT_FALSE(ppx::easy_cef::DragBySystemMove.load());
  if (!CursorFollows()) GTEST_SKIP() << "SetCursorPos does not move the cursor here";
  Open(kBarPage);
  ASSERT_TRUE(PumpUntil([&] { return Hooked(view_); }));
  struct Case {
    const char* name;
    POINT press;
    std::vector<POINT> steps;
    POINT moved;
  } cases[] = {
      {"in the region", {150, 10}, {{30, 20}}, {30, 20}},
      {"several steps, the last ones outside the region", {150, 10}, {{5, 5}, {0, 80}, {-40, 0}}, {-35, 85}},
      // The first move stays in the hole: the drag is abandoned, and moving
      // on into the region does not bring it back.
      {"in the hole", {30, 30}, {{5, 5}, {30, 0}}, {0, 0}},
      {"below the region", {150, 100}, {{30, 20}}, {0, 0}},
      // The press itself is not checked: the first move decides.
      {"pressed below, first move inside", {150, 100}, {{0, -80}, {10, 0}}, {10, -80}},
      {"pressed inside, first move into the hole", {150, 10}, {{-120, 20}, {0, -20}}, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const POINT moved = DragView(view_, frame_.GetHWND(), c.press, c.steps);
    EXPECT_EQ(c.moved.x, moved.x);
    EXPECT_EQ(c.moved.y, moved.y);
  }
}

TEST_F(DraggableRegions, AParentsOtherWindowsLetGoOfTheRegionWhenTheBrowserGoes) {
  // A window of the application's beside the browser is hooked as well; it
  // must not keep the region once the root window has deleted it.
  HWND other = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 250, 50, 20, frame_.holder(),
                               nullptr, nullptr, nullptr);
  const LONG_PTR own_proc = GetWindowLongPtrW(other, GWLP_WNDPROC);
  Open(kBarPage);
  ASSERT_TRUE(PumpUntil([&] { return Hooked(other); }));
  ppx::easy_cef::CloseBrowser(id_);
  id_ = -1;
  EXPECT_FALSE(Hooked(other));
  EXPECT_EQ(nullptr, GetPropW(other, L"CefDraggableRegion"));
  EXPECT_EQ(own_proc, GetWindowLongPtrW(other, GWLP_WNDPROC));
}

// The frame, recording whether the system's move loop ran on it.
class MoveRecordingFrame : public TestFrame {
 public:
  std::atomic<bool> syscommand{false};
  std::atomic<bool> entered{false};
  std::atomic<bool> full_drag_in_loop{true};
  LRESULT ProcessMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
    if (message == WM_SYSCOMMAND && wparam == (SC_MOVE | HTCAPTION)) syscommand = true;
    if (message == WM_ENTERSIZEMOVE) {
      entered = true;
      BOOL full = TRUE;
      SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
      full_drag_in_loop = full != FALSE;
    }
    return TestFrame::ProcessMessage(message, wparam, lparam);
  }
};

TEST(DraggableRegionsBySystemMove, APressInTheRegionHandsTheFourthAncestorToTheSystemsMoveLoop) {
  if (!CursorFollows()) GTEST_SKIP() << "SetCursorPos does not move the cursor here";
  // frame -> holder -> inner -> browser window -> view: the frame is the
  // view's fourth ancestor.
  MoveRecordingFrame frame;
  HWND inner = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 300, 200,
                               frame.holder(), nullptr, nullptr, nullptr);
  RecordingSink sink;
  const std::string url = HtmlUrl(kBarPage);
  ppx::easy_cef::CreateBrowser(inner, 300, 200, url, &sink, &sink, false, "", 255, 255, 255, 255);
  ASSERT_TRUE(sink.WaitForEvent("OnLoadEnd", url));
  const int id = sink.browser_id();
  HWND view = GetWindow(GetWindow(inner, GW_CHILD), GW_CHILD);
  ASSERT_TRUE(PumpUntil([&] { return view != nullptr && Hooked(view); }));

  // Full-window drag on: the move shows an outline instead, and the setting
  // is put back afterwards.
  BOOL full_drag_saved = FALSE;
  SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &full_drag_saved, 0);
  SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, TRUE, nullptr, 0);
  ppx::easy_cef::DragBySystemMove = true;
  const POINT before = WindowOrigin(frame.GetHWND());
  POINT screen = {150, 10};
  ClientToScreen(view, &screen);
  SetCursorPos(screen.x, screen.y);
  // The loop measures from this thread's last message position.
  PostMessageW(frame.GetHWND(), WM_NULL, 0, 0);
  MSG msg;
  PeekMessageW(&msg, frame.GetHWND(), WM_NULL, WM_NULL, PM_REMOVE);
  // The loop runs on this thread, inside the send below; another thread
  // moves the cursor and ends it, and keeps asking it to end (bounded).
  std::atomic<bool> back{false};
  HWND target = frame.GetHWND();
  std::thread mover([&] {
    // Once the loop has begun (or the send returned without one), bounded.
    for (int i = 0; i < 1000 && !frame.entered && !back; ++i) Sleep(10);
    SetCursorPos(screen.x + 40, screen.y + 30);
    PostMessageW(target, WM_MOUSEMOVE, MK_LBUTTON, 0);
    Sleep(200);
    PostMessageW(target, WM_LBUTTONUP, 0, 0);
    for (int i = 0; i < 100 && !back; ++i) {
      Sleep(100);
      PostMessageW(target, WM_KEYDOWN, VK_ESCAPE, 0);
    }
  });
  SendMessageW(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(150, 10));
  back = true;
  mover.join();
  SendMessageW(view, WM_LBUTTONUP, 0, MAKELPARAM(150, 10));
  ppx::easy_cef::DragBySystemMove = false;
  const POINT after = WindowOrigin(frame.GetHWND());

  BOOL full_drag_after = FALSE;
  SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &full_drag_after, 0);
  SystemParametersInfoW(SPI_SETDRAGFULLWINDOWS, full_drag_saved, nullptr, 0);
  EXPECT_TRUE(full_drag_after) << "the full-window-drag setting is put back";
  EXPECT_TRUE(frame.syscommand) << "the frame got no system move command";
  ppx::easy_cef::CloseBrowser(id);
  if (!frame.entered) GTEST_SKIP() << "Wine ran no move loop for the system move command";
  EXPECT_FALSE(frame.full_drag_in_loop) << "the window moved whole, not as an outline";
  EXPECT_EQ(before.x + 40, after.x);
  EXPECT_EQ(before.y + 30, after.y);
}

// A window whose thread stops taking messages: the hooked window's thread
// (the engine's UI thread, in the launcher) must not hang with it.
TEST(DraggableRegionsBySystemMove, AHungTargetDoesNotHangTheHookedWindowsThread) {
  if (!CursorFollows()) GTEST_SKIP() << "SetCursorPos does not move the cursor here";
  // Declared before the thread that waits on them: they go after it.
  const ppx::base::ScopedHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const ppx::base::ScopedHandle finish(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HWND target = nullptr;
  std::atomic<bool> done{false};
  std::thread owner([&] {
    target = CreateWindowExW(0, L"STATIC", L"hung", WS_POPUP | WS_VISIBLE, 400, 300, 200, 150, nullptr,
                             nullptr, nullptr, nullptr);
    SetEvent(ready.Get());
    // Hung: no message is taken until the test is done (bounded).
    WaitForSingleObject(finish.Get(), 30000);
    PumpUntil([&] { return done.load(); }, 5000);
    DestroyWindow(target);
  });
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(ready.Get(), 30000));
  // target -> c1 -> c2 -> c3 -> c4, the children on this thread: the target
  // is c4's fourth ancestor.
  HWND parent = target;
  HWND chain[4] = {};
  for (HWND& child : chain) {
    child = CreateWindowExW(WS_EX_NOPARENTNOTIFY, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 150, 100,
                            parent, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, child);
    parent = child;
  }
  const ppx::base::ScopedRegion region(CreateRectRgn(0, 0, 150, 100));
  ppx::easy_cef::InstallDraggableRegionHook(chain[3], reinterpret_cast<LPARAM>(region.Get()));
  // Windows takes a thread that has not asked for messages for 5 s as hung.
  Sleep(5500);
  POINT screen = {10, 10};
  ClientToScreen(chain[3], &screen);
  SetCursorPos(screen.x, screen.y);
  ClearLog();
  ppx::easy_cef::DragBySystemMove = true;
  const auto start = std::chrono::steady_clock::now();
  SendMessageW(chain[3], WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  const auto waited = std::chrono::steady_clock::now() - start;
  SendMessageW(chain[3], WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  ppx::easy_cef::DragBySystemMove = false;
  // The target stays hung for 30 s: the move gave up long before.
  EXPECT_LT(waited, std::chrono::seconds(20));
  EXPECT_TRUE(LogHas("system move not finished"));
  SetEvent(finish.Get());
  DestroyWindow(chain[0]);
  done = true;
  owner.join();
}

}  // namespace
}  // namespace browser_test
