// The window utilities on plain windows of the test thread: event flags,
// the draggable region's rebuild, and the hooks' install and removal.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/scoped_gdi.h"
#include "browser/src/cef_win_util.h"
#include "browser/src/ppx_cef.h"
#include "include/internal/cef_types.h"

namespace browser_test {
namespace {

using ppx::base::ScopedRegion;
using ppx::easy_cef::BuildDraggableRegion;
using ppx::easy_cef::DraggableRegionWndProc;
using ppx::easy_cef::InstallDraggableRegionHook;
using ppx::easy_cef::RemoveDraggableRegionHook;

// Sets the thread's key state: |down| keys pressed, nothing toggled.
void SetKeys(const std::vector<int>& down) {
  BYTE state[256] = {};
  for (int key : down) state[key] = 0x80;
  SetKeyboardState(state);
}

TEST(WindowUtilities, KeyEventFlagsByKeyAndExtendedBit) {
  const LPARAM kExtended = 0x01000000;
  struct Case {
    const char* name;
    WPARAM key;
    LPARAM lparam;
    std::vector<int> down;
    uint32_t flags;
  } cases[] = {
      {"numeric-pad Return", VK_RETURN, kExtended, {}, EVENTFLAG_IS_KEY_PAD},
      {"main Return", VK_RETURN, 0, {}, 0},
      {"numeric-pad Home", VK_HOME, 0, {}, EVENTFLAG_IS_KEY_PAD},
      {"Home key", VK_HOME, kExtended, {}, 0},
      {"numeric-pad Delete", VK_DELETE, 0, {}, EVENTFLAG_IS_KEY_PAD},
      {"arrow key", VK_LEFT, kExtended, {}, 0},
      {"Clear", VK_CLEAR, 0, {}, EVENTFLAG_IS_KEY_PAD},
      {"numeric 7", VK_NUMPAD7, 0, {}, EVENTFLAG_IS_KEY_PAD},
      {"pad plus", VK_ADD, 0, {}, EVENTFLAG_IS_KEY_PAD},
      {"separator is not pad", VK_SEPARATOR, 0, {}, 0},
      {"pad divide", VK_DIVIDE, kExtended, {}, EVENTFLAG_IS_KEY_PAD},
      {"Num Lock", VK_NUMLOCK, kExtended, {}, EVENTFLAG_IS_KEY_PAD},
      {"left Shift", VK_SHIFT, 0, {VK_SHIFT, VK_LSHIFT}, EVENTFLAG_SHIFT_DOWN | EVENTFLAG_IS_LEFT},
      {"right Control",
       VK_CONTROL,
       kExtended,
       {VK_CONTROL, VK_RCONTROL},
       EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_RIGHT},
      {"both Alts: left wins",
       VK_MENU,
       0,
       {VK_MENU, VK_LMENU, VK_RMENU},
       EVENTFLAG_ALT_DOWN | EVENTFLAG_IS_LEFT},
      {"left Windows", VK_LWIN, kExtended, {}, EVENTFLAG_IS_LEFT},
      {"right Windows", VK_RWIN, kExtended, {}, EVENTFLAG_IS_RIGHT},
      {"letter with Shift held", 'A', 0, {VK_SHIFT}, EVENTFLAG_SHIFT_DOWN},
  };
  BYTE saved[256] = {};
  GetKeyboardState(saved);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetKeys(c.down);
    EXPECT_EQ(c.flags, ppx::easy_cef::KeyEventFlags(c.key, c.lparam));
  }
  // Toggles count as "on", whatever the key.
  BYTE toggled[256] = {};
  toggled[VK_CAPITAL] = 1;
  toggled[VK_NUMLOCK] = 1;
  SetKeyboardState(toggled);
  EXPECT_EQ(uint32_t{EVENTFLAG_CAPS_LOCK_ON | EVENTFLAG_NUM_LOCK_ON}, ppx::easy_cef::KeyEventFlags('A', 0));
  EXPECT_EQ(uint32_t{EVENTFLAG_CAPS_LOCK_ON | EVENTFLAG_NUM_LOCK_ON | EVENTFLAG_LEFT_MOUSE_BUTTON},
            ppx::easy_cef::MouseEventFlags(MK_LBUTTON));
  SetKeyboardState(saved);
}

TEST(WindowUtilities, MouseEventFlagsFromTheMessageAndTheAltKey) {
  BYTE saved[256] = {};
  GetKeyboardState(saved);
  SetKeys({});
  EXPECT_EQ(uint32_t{EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN | EVENTFLAG_LEFT_MOUSE_BUTTON |
                     EVENTFLAG_MIDDLE_MOUSE_BUTTON | EVENTFLAG_RIGHT_MOUSE_BUTTON},
            ppx::easy_cef::MouseEventFlags(MK_SHIFT | MK_CONTROL | MK_LBUTTON | MK_MBUTTON | MK_RBUTTON));
  SetKeys({VK_MENU});
  EXPECT_EQ(uint32_t{EVENTFLAG_ALT_DOWN}, ppx::easy_cef::MouseEventFlags(0));
  SetKeyboardState(saved);
}

CefDraggableRegion Drag(int x, int y, int width, int height) {
  return CefDraggableRegion(CefRect(x, y, width, height), true);
}
CefDraggableRegion NoDrag(int x, int y, int width, int height) {
  return CefDraggableRegion(CefRect(x, y, width, height), false);
}

RECT Box(HRGN region) {
  RECT box = {};
  GetRgnBox(region, &box);
  return box;
}

TEST(DraggableRegionRebuild, ScaleHolesAndOrder) {
  struct Case {
    const char* name;
    std::vector<CefDraggableRegion> regions;
    float scale;
    bool with_osr;
    RECT box;
    POINT in, out;  // a point inside the region, one outside (within the box)
  } cases[] = {
      {"unscaled", {Drag(10, 10, 100, 20)}, 1.0f, false, {10, 10, 110, 30}, {10, 10}, {9, 10}},
      // 125 % with a windowed page: used as laid out.
      {"125 % windowed", {Drag(10, 10, 100, 20)}, 1.25f, false, {10, 10, 110, 30}, {109, 29}, {110, 29}},
      {"125 % off-screen", {Drag(10, 10, 100, 20)}, 1.25f, true, {12, 12, 137, 37}, {136, 36}, {137, 36}},
      // 3 * 1.5 = 4.5 and (3 + 3) * 1.5 = 9: truncated to 4 and 9.
      {"150 % truncated", {Drag(3, 3, 3, 3)}, 1.5f, false, {4, 4, 9, 9}, {4, 4}, {9, 8}},
      {"hole after",
       {Drag(0, 0, 100, 40), NoDrag(10, 10, 20, 20)},
       1.0f,
       false,
       {0, 0, 100, 40},
       {5, 5},
       {15, 15}},
      {"hole before has no effect",
       {NoDrag(10, 10, 20, 20), Drag(0, 0, 100, 40)},
       1.0f,
       false,
       {0, 0, 100, 40},
       {15, 15},
       {100, 15}},
  };
  const ScopedRegion region(CreateRectRgn(0, 0, 0, 0));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whatever was there before is replaced.
    SetRectRgn(region.Get(), 500, 500, 600, 600);
    BuildDraggableRegion(region.Get(), c.regions, c.scale, c.with_osr);
    RECT box = Box(region.Get());
    EXPECT_EQ(c.box.left, box.left);
    EXPECT_EQ(c.box.top, box.top);
    EXPECT_EQ(c.box.right, box.right);
    EXPECT_EQ(c.box.bottom, box.bottom);
    EXPECT_TRUE(PtInRegion(region.Get(), c.in.x, c.in.y));
    EXPECT_FALSE(PtInRegion(region.Get(), c.out.x, c.out.y));
  }
  BuildDraggableRegion(region.Get(), {}, 1.0f, false);
  RECT box = Box(region.Get());
  EXPECT_TRUE(IsRectEmpty(&box));
}

// A window class whose procedure records what it saw.
struct Seen {
  std::vector<UINT> messages;
  bool props_at_ncdestroy = true;
};
Seen* g_seen = nullptr;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_seen != nullptr && message >= WM_USER) g_seen->messages.push_back(message);
  if (g_seen != nullptr && message == WM_NCDESTROY) {
    g_seen->props_at_ncdestroy =
        GetPropW(hwnd, L"CefParentWndProc") != nullptr || GetPropW(hwnd, L"CefDraggableRegion") != nullptr;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

const wchar_t kRecordingClass[] = L"DragHookRecording";

// top -> a -> b -> c, each a child at (10, 10) of the one above.
class Nest {
 public:
  Nest() {
    static bool registered = [] {
      WNDCLASSEXW wc = {};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = RecordingProc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = kRecordingClass;
      return RegisterClassExW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    top = CreateWindowExW(0, kRecordingClass, L"nest", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300, 200,
                          nullptr, nullptr, nullptr, nullptr);
    HWND parent = top;
    for (HWND* child : {&a, &b, &c}) {
      *child = CreateWindowExW(0, kRecordingClass, L"", WS_CHILD | WS_VISIBLE, 10, 10, 200, 120, parent,
                               nullptr, nullptr, nullptr);
      parent = *child;
    }
  }
  ~Nest() {
    if (IsWindow(top)) DestroyWindow(top);
  }
  HWND top = nullptr, a = nullptr, b = nullptr, c = nullptr;
};

LONG_PTR ProcOf(HWND hwnd) { return GetWindowLongPtrW(hwnd, GWLP_WNDPROC); }
const LONG_PTR kHook = reinterpret_cast<LONG_PTR>(&DraggableRegionWndProc);
const LONG_PTR kRecording = reinterpret_cast<LONG_PTR>(&RecordingProc);

TEST(DraggableRegionHooks, EveryDescendantOnceAndRemovedAgain) {
  Nest nest;
  const ScopedRegion first(CreateRectRgn(0, 0, 50, 50));
  const ScopedRegion second(CreateRectRgn(0, 0, 80, 80));
  EnumChildWindows(nest.top, InstallDraggableRegionHook, reinterpret_cast<LPARAM>(first.Get()));
  // A second list does not hook twice: the stored procedure is still the
  // window's own, and the first region stays.
  EnumChildWindows(nest.top, InstallDraggableRegionHook, reinterpret_cast<LPARAM>(second.Get()));
  for (HWND hwnd : {nest.a, nest.b, nest.c}) {
    EXPECT_EQ(kHook, ProcOf(hwnd));
    EXPECT_EQ(kRecording, reinterpret_cast<LONG_PTR>(GetPropW(hwnd, L"CefParentWndProc")));
    EXPECT_EQ(first.Get(), GetPropW(hwnd, L"CefDraggableRegion"));
  }
  EXPECT_EQ(kRecording, ProcOf(nest.top)) << "the parent itself is not hooked";

  // The window's own procedure still gets every message.
  Seen seen;
  g_seen = &seen;
  SendMessageW(nest.c, WM_USER + 5, 0, 0);
  g_seen = nullptr;
  EXPECT_EQ(std::vector<UINT>{WM_USER + 5}, seen.messages);

  // Removing another root window's region leaves these windows alone.
  EnumChildWindows(nest.top, RemoveDraggableRegionHook, reinterpret_cast<LPARAM>(second.Get()));
  EXPECT_EQ(kHook, ProcOf(nest.c));
  EnumChildWindows(nest.top, RemoveDraggableRegionHook, 0);
  for (HWND hwnd : {nest.a, nest.b, nest.c}) {
    EXPECT_EQ(kRecording, ProcOf(hwnd));
    EXPECT_EQ(nullptr, GetPropW(hwnd, L"CefParentWndProc"));
    EXPECT_EQ(nullptr, GetPropW(hwnd, L"CefDraggableRegion"));
  }
}

LRESULT CALLBACK LaterSubclass(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (g_seen != nullptr && message >= WM_USER) g_seen->messages.push_back(message + 1000);
  return CallWindowProcW(reinterpret_cast<WNDPROC>(GetPropW(hwnd, L"LaterPrevious")), hwnd, message, wparam,
                         lparam);
}

TEST(DraggableRegionHooks, ALaterSubclassIsNotCutOutOnRemoval) {
  Nest nest;
  const ScopedRegion region(CreateRectRgn(0, 0, 50, 50));
  InstallDraggableRegionHook(nest.c, reinterpret_cast<LPARAM>(region.Get()));
  SetPropW(nest.c, L"LaterPrevious", reinterpret_cast<HANDLE>(ProcOf(nest.c)));
  SetWindowLongPtrW(nest.c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LaterSubclass));
  RemoveDraggableRegionHook(nest.c, 0);
  // The later subclass keeps its place and the chain still reaches the
  // window's own procedure; the region is no longer referred to.
  EXPECT_EQ(reinterpret_cast<LONG_PTR>(&LaterSubclass), ProcOf(nest.c));
  EXPECT_EQ(nullptr, GetPropW(nest.c, L"CefDraggableRegion"));
  Seen seen;
  g_seen = &seen;
  SendMessageW(nest.c, WM_USER + 7, 0, 0);
  g_seen = nullptr;
  EXPECT_EQ((std::vector<UINT>{WM_USER + 1007, WM_USER + 7}), seen.messages);
  SetWindowLongPtrW(nest.c, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GetPropW(nest.c, L"LaterPrevious")));
  RemovePropW(nest.c, L"LaterPrevious");
}

TEST(DraggableRegionHooks, AWindowBeingDestroyedIsUnhookedFirst) {
  Nest nest;
  const ScopedRegion region(CreateRectRgn(0, 0, 50, 50));
  InstallDraggableRegionHook(nest.c, reinterpret_cast<LPARAM>(region.Get()));
  Seen seen;
  g_seen = &seen;
  DestroyWindow(nest.c);
  g_seen = nullptr;
  EXPECT_FALSE(seen.props_at_ncdestroy) << "the window's own procedure saw the hook's properties at its end";
}

// The own move loop on windows of this thread: the third ancestor of the
// window that gets the input moves with the cursor.
// A press at `press` (client pixels of `hwnd`), one move by (dx, dy) with the
// button held and the release, with the real cursor following.
void DragBy(HWND hwnd, POINT press, int dx, int dy) {
  POINT screen = press;
  ClientToScreen(hwnd, &screen);
  SetCursorPos(screen.x, screen.y);
  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(press.x, press.y));
  SetCursorPos(screen.x + dx, screen.y + dy);
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(press.x + dx, press.y + dy));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(press.x, press.y));
}

TEST(DraggableRegionHooks, OwnMoveLoopMovesTheThirdAncestor) {
  ASSERT_FALSE(ppx::easy_cef::DragBySystemMove.load());
  SetCursorPos(123, 45);
  POINT cursor = {};
  GetCursorPos(&cursor);
  if (cursor.x != 123 || cursor.y != 45) GTEST_SKIP() << "SetCursorPos does not move the cursor here";
  Nest nest;
  const ScopedRegion region(CreateRectRgn(0, 0, 100, 30));
  EnumChildWindows(nest.top, InstallDraggableRegionHook, reinterpret_cast<LPARAM>(region.Get()));
  RECT before = {};
  GetWindowRect(nest.top, &before);
  DragBy(nest.c, POINT{20, 10}, 25, 15);
  RECT after = {};
  GetWindowRect(nest.top, &after);
  EXPECT_EQ(before.left + 25, after.left);
  EXPECT_EQ(before.top + 15, after.top);
  EXPECT_EQ(before.right - before.left, after.right - after.left);

  // A release that went elsewhere: the next press starts over from its own
  // point instead of the stale one.
  SendMessageW(nest.c, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  DragBy(nest.c, POINT{60, 20}, 3, 4);
  RECT last = {};
  GetWindowRect(nest.top, &last);
  EXPECT_EQ(after.left + 3, last.left);
  EXPECT_EQ(after.top + 4, last.top);

  // Another nesting moves another window: one level deeper, the third
  // ancestor is a child, which moves by the same amount on screen.
  HWND d = CreateWindowExW(0, kRecordingClass, L"", WS_CHILD | WS_VISIBLE, 10, 10, 150, 60, nest.c, nullptr,
                           nullptr, nullptr);
  InstallDraggableRegionHook(d, reinterpret_cast<LPARAM>(region.Get()));
  RECT child_before = {};
  GetWindowRect(nest.a, &child_before);
  DragBy(d, POINT{20, 10}, 6, 2);
  RECT child_after = {};
  GetWindowRect(nest.a, &child_after);
  EXPECT_EQ(child_before.left + 6, child_after.left);
  EXPECT_EQ(child_before.top + 2, child_after.top);
  GetWindowRect(nest.top, &after);
  EXPECT_EQ(last.left, after.left) << "the top window stays";
  EnumChildWindows(nest.top, RemoveDraggableRegionHook, 0);
}

}  // namespace
}  // namespace browser_test
