#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/draw_test_support.h"
#include "tests/support/manager_test_support.h"
#include "ui/controls/MenuCommand.h"
#include "ui/controls/MenuUI.h"
#include "ui/controls/MenuWnd.h"
#include "ui/core/ControlFactory.h"

namespace Dovra {
namespace {

using test::HostWindow;
using test::Narrow;
using test::PumpMessages;
using test::PumpUntil;

// A menu with a separator, an unnamed item, a check item and two levels of
// sub-menus.
const wchar_t kMenuLayout[] =
    L"<Window><Menu bkcolor=\"#FFFFFFFF\" itemtextpadding=\"30,0,0,0\">"
    L"<MenuElement name=\"open\" text=\"Open\"/>"
    L"<MenuElement linetype=\"true\" height=\"1\"/>"
    L"<MenuElement name=\"more\" text=\"More\">"
    L"<MenuElement name=\"sub1\" text=\"Sub one\"/>"
    L"<MenuElement name=\"sub2\" text=\"Sub two\"><MenuElement name=\"deep\" text=\"Deep\"/></MenuElement>"
    L"</MenuElement>"
    L"<MenuElement name=\"exit\" text=\"Exit\" userdata=\"bye\"/>"
    L"<MenuElement name=\"mark\" text=\"Mark\" checkitem=\"true\"/>"
    L"<MenuElement text=\"unnamed\"/>"
    L"</Menu></Window>";

int OpenMenus() { return GetMenuHub().GetReceiverCount(); }

CMenuWnd* MenuAt(int index) { return dynamic_cast<CMenuWnd*>(GetMenuHub().GetReceiverAt(index)); }

bool IsOpen(CMenuWnd* menu) {
  for (int i = 0; i < OpenMenus(); ++i) {
    if (MenuAt(i) == menu) return true;
  }
  return false;
}

bool WaitAllClosed() {
  return PumpUntil([] { return OpenMenus() == 0; });
}

// The owner window: takes every menu command it is sent.
struct Owner {
  Owner() {
    EXPECT_TRUE(window.Open(300, 240, 20, 20));
    window.onMessage = [this](UINT message, WPARAM wParam, LPARAM lParam) {
      if (message != kMenuCommandMessage) return;
      ++received;
      lastWParam = wParam;
      lastItem = lParam;
      if (auto record = TakeMenuCommand(wParam)) records.push_back(*record);
    };
  }
  ~Owner() {
    // A test that failed half-way leaves no menu behind for the next one.
    GetMenuHub().Broadcast(MenuCloseAll, nullptr);
    WaitAllClosed();
  }

  // Opens the layout and waits for its first layout pass.
  CMenuWnd* Open(POINT at, UINT flags = MenuAlignLeft | MenuAlignTop, CNamedPtrMap* map = nullptr) {
    CMenuWnd* menu = CMenuWnd::OpenMenu(nullptr, kMenuLayout, at, &window.manager, map, flags);
    if (menu == nullptr || !WaitLaidOut(menu) || !IsOpen(menu)) {
      ADD_FAILURE() << "the menu did not stay open";
      return nullptr;
    }
    return menu;
  }

  // False when the menu closed meanwhile: a menu that loses the focus (to
  // another program too) closes and deletes itself, so no test may use a
  // menu again after a turn of the message loop without asking.
  static bool WaitLaidOut(CMenuWnd* menu) {
    return PumpUntil([menu] {
             if (!IsOpen(menu)) return true;
             ::UpdateWindow(menu->GetHWND());
             CMenuUI* root = menu->GetMenuRoot();
             return root != nullptr && root->GetCount() > 0 && root->GetItemAt(0)->GetHeight() > 0;
           }) &&
           IsOpen(menu);
  }

  HostWindow window;
  int received = 0;
  WPARAM lastWParam = 0;
  LPARAM lastItem = 0;
  std::vector<MenuCommand> records;
};

CMenuElementUI* Item(CMenuWnd* menu, const wchar_t* name) {
  return static_cast<CMenuElementUI*>(menu->GetManager().FindControlByName(name));
}

POINT CenterOf(CControlUI* control) {
  const RECT& rc = control->GetPos();
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

void MoveTo(CMenuWnd* menu, const wchar_t* name) {
  const POINT at = CenterOf(Item(menu, name));
  ::SendMessageW(menu->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
}

// Enters an item with sub-items and waits for the sub-menu it opens; null
// (and a failure) when none opened or it closed again.
CMenuWnd* EnterSubMenu(CMenuWnd* menu, const wchar_t* name) {
  const int before = OpenMenus();
  MoveTo(menu, name);
  if (OpenMenus() != before + 1) {
    ADD_FAILURE() << "no sub-menu opened";
    return nullptr;
  }
  CMenuWnd* sub = MenuAt(before);
  if (!Owner::WaitLaidOut(sub)) {
    ADD_FAILURE() << "the sub-menu did not stay open";
    return nullptr;
  }
  return sub;
}

void ClickOn(CMenuWnd* menu, const wchar_t* name) {
  const POINT at = CenterOf(Item(menu, name));
  ::SendMessageW(menu->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
  ::SendMessageW(menu->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
  ::SendMessageW(menu->GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(at.x, at.y));
}

void Key(CMenuWnd* menu, WPARAM key) {
  ::SendMessageW(menu->GetHWND(), WM_KEYDOWN, key, 1);
  ::SendMessageW(menu->GetHWND(), WM_KEYUP, key, 0xC0000001);
}

RECT WindowRect(CMenuWnd* menu) {
  RECT rc = {};
  ::GetWindowRect(menu->GetHWND(), &rc);
  return rc;
}

TEST(Menu, OpensFromALayoutAtThePointWithItsItemStates) {
  Owner owner;
  CMenuWnd* menu = owner.Open(POINT{400, 300});
  ASSERT_NE(menu, nullptr);
  wchar_t className[64] = {};
  ::GetClassNameW(menu->GetHWND(), className, 64);
  EXPECT_EQ(std::wstring(className), L"DovraMenuWnd");
  EXPECT_NE(::GetWindowLongPtrW(menu->GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
  EXPECT_EQ(GetMenuHub().GetOwnerManager(), &owner.window.manager);

  CMenuUI* root = menu->GetMenuRoot();
  ASSERT_EQ(root->GetCount(), 6) << "sub-items stay with their item";
  RECT rc = WindowRect(menu);
  EXPECT_EQ(rc.left, 400);
  EXPECT_EQ(rc.top, 300);
  EXPECT_EQ(rc.bottom - rc.top, 5 * 30 + 1);
  EXPECT_LT(rc.right - rc.left, 300) << "as wide as the widest text, not the screen";

  // The separator ends 1 px high and disabled; an unnamed item opens
  // disabled; every item is as wide as the widest.
  auto* line = static_cast<CMenuElementUI*>(root->GetItemAt(1));
  EXPECT_TRUE(line->IsLineType());
  EXPECT_EQ(line->GetHeight(), 1);
  EXPECT_FALSE(line->IsEnabled());
  EXPECT_FALSE(root->GetItemAt(5)->IsEnabled());
  EXPECT_TRUE(Item(menu, L"open")->IsEnabled());
  EXPECT_EQ(Item(menu, L"open")->GetWidth(), Item(menu, L"exit")->GetWidth());
  EXPECT_EQ(Item(menu, L"sub1"), nullptr) << "sub-items live in the sub-menu's window";

  // The entered item shows the selected colour; the separator is a line in
  // its colour across the item less its padding.
  MoveTo(menu, L"open");
  test::DibSurface surface(400, 300, 0xFFFFFFFF);
  root->Paint(surface.dc(), RECT{0, 0, 400, 300}, nullptr);
  const RECT& open = Item(menu, L"open")->GetPos();
  EXPECT_EQ(surface.Rgb(open.left + 5, open.top + 3), 0xC1E3FFu);
  const RECT& sep = line->GetPos();
  EXPECT_EQ(surface.Rgb(sep.left + 40, sep.top), 0xBCBFC4u);
  EXPECT_EQ(surface.Rgb(sep.left + 10, sep.top), 0xFFFFFFu) << "left padding 29";

  GetMenuHub().Broadcast(MenuCloseAll, nullptr);
  ASSERT_TRUE(WaitAllClosed());
  // The last menu gone, the hub keeps nothing of it.
  EXPECT_EQ(GetMenuHub().GetOwnerManager(), nullptr);

  // Right and bottom flags put the menu's corner at the point.
  menu = owner.Open(POINT{400, 300}, MenuAlignRight | MenuAlignBottom);
  ASSERT_NE(menu, nullptr);
  rc = WindowRect(menu);
  EXPECT_EQ(rc.right, 400);
  EXPECT_EQ(rc.top, 300 - (5 * 30 + 1));
}

TEST(Menu, ALeafClickPostsOneRecordAndClosesTheMenu) {
  Owner owner;
  CMenuWnd* menu = owner.Open(POINT{100, 100});
  ASSERT_NE(menu, nullptr);
  ClickOn(menu, L"exit");
  ASSERT_TRUE(PumpUntil([&] { return owner.received == 1 && OpenMenus() == 0; }));
  ASSERT_EQ(owner.records.size(), 1u);
  EXPECT_EQ(std::wstring(owner.records[0].name), L"exit");
  EXPECT_EQ(std::wstring(owner.records[0].userData), L"bye");
  EXPECT_EQ(std::wstring(owner.records[0].text), L"Exit");
  EXPECT_EQ(owner.records[0].checked, 0) << "no state map";

  // A record is handed over once; values no menu issued are refused.
  EXPECT_EQ(TakeMenuCommand(owner.lastWParam), nullptr);
  MenuCommand forged = {};
  EXPECT_EQ(TakeMenuCommand(reinterpret_cast<WPARAM>(&forged)), nullptr);
  EXPECT_EQ(TakeMenuCommand(0), nullptr);
  ::PostMessageW(owner.window.GetHWND(), kMenuCommandMessage, 0x12345678, 0);
  PumpUntil([&] { return owner.received == 2; });
  EXPECT_EQ(owner.received, 2);
  EXPECT_EQ(owner.records.size(), 1u);

  // Disabled items and separators post nothing.
  menu = owner.Open(POINT{100, 100});
  ASSERT_NE(menu, nullptr);
  const POINT unnamed = CenterOf(menu->GetMenuRoot()->GetItemAt(5));
  ::SendMessageW(menu->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(unnamed.x, unnamed.y));
  ::SendMessageW(menu->GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(unnamed.x, unnamed.y));
  PumpMessages(100);
  EXPECT_EQ(owner.received, 2);
  EXPECT_EQ(OpenMenus(), 1);
}

TEST(Menu, CheckStatesLiveInTheOpenersMapAndLeaveTheHubWithTheMenu) {
  Owner owner;
  CNamedPtrMap states;
  CMenuWnd* menu = owner.Open(POINT{100, 100}, MenuAlignLeft | MenuAlignTop, &states);
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(Item(menu, L"mark")->GetChecked());
  ClickOn(menu, L"mark");
  ASSERT_TRUE(PumpUntil([&] { return owner.records.size() == 1 && OpenMenus() == 0; }));
  EXPECT_EQ(owner.records[0].checked, 1);
  auto* state = static_cast<MenuItemState*>(states.Find(L"mark"));
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->checked, 1);
  EXPECT_EQ(GetMenuHub().GetStateMap(), nullptr);

  // A menu opened later without a map does not reach the old one.
  menu = owner.Open(POINT{100, 100});
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(Item(menu, L"mark")->GetChecked());
  ClickOn(menu, L"mark");
  ASSERT_TRUE(PumpUntil([&] { return owner.records.size() == 2 && OpenMenus() == 0; }));
  EXPECT_EQ(owner.records[1].checked, 0);
  EXPECT_EQ(state->checked, 1);
  for (const auto& entry : states) delete static_cast<MenuItemState*>(entry.second);
}

TEST(Menu, SubMenusCascadeAndCloseWhenAnotherItemIsEntered) {
  Owner owner;
  CMenuWnd* root = owner.Open(POINT{100, 100});
  ASSERT_NE(root, nullptr);

  CMenuWnd* sub = EnterSubMenu(root, L"more");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(Item(root, L"more")->GetSubMenu(), sub);
  EXPECT_EQ(WindowRect(sub).left, WindowRect(root).right) << "to the right of its menu";
  ASSERT_NE(Item(sub, L"sub2"), nullptr);
  EXPECT_EQ(WindowRect(sub).top - WindowRect(root).top, Item(root, L"more")->GetPos().top);

  CMenuWnd* deep = EnterSubMenu(sub, L"sub2");
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(WindowRect(deep).left, WindowRect(sub).right);

  // A leaf of the sub-menu closes only the sub-menu's descendants.
  MoveTo(sub, L"sub1");
  ASSERT_TRUE(PumpUntil([] { return OpenMenus() == 2; }));
  EXPECT_EQ(MenuAt(1), sub);
  EXPECT_EQ(Item(sub, L"sub2")->GetSubMenu(), nullptr);

  // A leaf of the root closes the sub-menu and keeps the root.
  MoveTo(root, L"open");
  ASSERT_TRUE(PumpUntil([] { return OpenMenus() == 1; }));
  EXPECT_EQ(MenuAt(0), root);
  EXPECT_EQ(Item(root, L"more")->GetSubMenu(), nullptr);

  // The sub-menu opens again, and a click on its leaf closes the chain.
  sub = EnterSubMenu(root, L"more");
  ASSERT_NE(sub, nullptr);
  ClickOn(sub, L"sub1");
  ASSERT_TRUE(PumpUntil([&] { return owner.records.size() == 1 && OpenMenus() == 0; }));
  EXPECT_EQ(std::wstring(owner.records[0].name), L"sub1");
}

// What once crashed this file's cascade test under load: the focus went to
// another program between two steps, so every menu was closing when the next
// sub-menu opened, and the next turn of the loop deleted them all.
TEST(Menu, ASubMenuOpenedWhileTheChainClosesGoesWithIt) {
  Owner owner;
  CMenuWnd* root = owner.Open(POINT{100, 100});
  ASSERT_NE(root, nullptr);
  CMenuWnd* sub = EnterSubMenu(root, L"more");
  ASSERT_NE(sub, nullptr);

  ::SendMessageW(sub->GetHWND(), WM_KILLFOCUS, 0, 0);  // Gained by no window of this program.
  EXPECT_TRUE(root->IsClosing());
  EXPECT_TRUE(sub->IsClosing());
  MoveTo(sub, L"sub2");
  ASSERT_EQ(OpenMenus(), 3);
  EXPECT_FALSE(MenuAt(2)->IsClosing()) << "opened after the broadcast";

  ASSERT_TRUE(WaitAllClosed()) << "the new sub-menu goes with the window it belongs to";
  EXPECT_EQ(GetMenuHub().GetOwnerManager(), nullptr);
  EXPECT_TRUE(owner.records.empty());

  // Nothing of the old chain is left in the items: the cascade opens again.
  root = owner.Open(POINT{100, 100});
  ASSERT_NE(root, nullptr);
  sub = EnterSubMenu(root, L"more");
  ASSERT_NE(sub, nullptr);
  CMenuWnd* deep = EnterSubMenu(sub, L"sub2");
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(Item(sub, L"sub2")->GetSubMenu(), deep);
}

// One step of a cascade script. Menus are named by their level (0 the root)
// and looked up afresh at every step: any turn of the message loop may have
// closed them.
struct Step {
  enum Kind { kEnter, kPress, kEscape, kPostClose, kFocusAway, kPump } kind;
  int level;
  const wchar_t* item;
};

CMenuWnd* Level(int level) { return level < OpenMenus() ? MenuAt(level) : nullptr; }

void RunStep(const Step& step) {
  if (step.kind == Step::kPump) {
    PumpMessages(30);
    return;
  }
  CMenuWnd* menu = Level(step.level);
  if (menu == nullptr || menu->GetHWND() == nullptr) return;
  const HWND window = menu->GetHWND();
  CControlUI* item = step.item != nullptr ? Item(menu, step.item) : nullptr;
  const POINT at = item != nullptr ? CenterOf(item) : POINT{-1, -1};
  switch (step.kind) {
    case Step::kEnter:
      ::SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(at.x, at.y));
      break;
    case Step::kPress:
      // Down only, and without moving there first: the item is pressed but
      // not entered.
      ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.x, at.y));
      break;
    case Step::kEscape:
      Key(menu, VK_ESCAPE);
      break;
    case Step::kPostClose:
      ::PostMessageW(window, WM_CLOSE, 0, 0);
      break;
    case Step::kFocusAway:
      // As when another program takes the focus.
      ::SendMessageW(window, WM_KILLFOCUS, 0, 0);
      break;
    case Step::kPump:
      break;
  }
}

TEST(Menu, CascadesSurviveClosesAndEntersInAnyOrder) {
  // Each script starts with the root, its sub-menu and the sub-menu's own
  // sub-menu open; its steps run without a turn of the message loop between
  // them unless they say so, so closes still queued meet new entries.
  const std::vector<std::vector<Step>> scripts = {
      {{Step::kEnter, 1, L"sub1"}, {Step::kEnter, 1, L"sub2"}, {Step::kEnter, 1, L"sub1"}},
      {{Step::kEnter, 0, L"open"}, {Step::kEnter, 1, L"sub2"}, {Step::kEnter, 0, L"more"}},
      {{Step::kFocusAway, 2, nullptr}, {Step::kEnter, 1, L"sub1"}, {Step::kEnter, 0, L"more"}},
      {{Step::kPostClose, 0, nullptr}, {Step::kEnter, 2, L"deep"}, {Step::kEnter, 1, L"sub1"}},
      {{Step::kEscape, 1, nullptr}, {Step::kEnter, 2, L"deep"}, {Step::kEnter, 0, L"open"}},
      {{Step::kEnter, 1, L"sub1"},
       {Step::kPump, 0, nullptr},
       {Step::kPress, 1, L"sub2"},
       {Step::kEscape, 1, nullptr}},
      {{Step::kPress, 1, L"sub2"},
       {Step::kEscape, 1, nullptr},
       {Step::kPump, 0, nullptr},
       {Step::kEnter, 0, L"more"}},
      {{Step::kEnter, 0, L"open"}, {Step::kPress, 2, L"deep"}, {Step::kEscape, 0, nullptr}},
      {{Step::kPostClose, 1, nullptr},
       {Step::kPump, 0, nullptr},
       {Step::kEnter, 0, L"more"},
       {Step::kEnter, 1, L"sub2"}},
  };
  Owner owner;
  for (size_t row = 0; row < scripts.size(); ++row) {
    SCOPED_TRACE(row);
    for (int round = 0; round < 2; ++round) {
      CMenuWnd* root = owner.Open(POINT{100, 100});
      ASSERT_NE(root, nullptr);
      CMenuWnd* sub = EnterSubMenu(root, L"more");
      ASSERT_NE(sub, nullptr);
      ASSERT_NE(EnterSubMenu(sub, L"sub2"), nullptr);
      for (const Step& step : scripts[row]) RunStep(step);
      PumpMessages(30);

      GetMenuHub().Broadcast(MenuCloseAll, nullptr);
      ASSERT_TRUE(WaitAllClosed());
      EXPECT_EQ(GetMenuHub().GetOwnerManager(), nullptr);
    }
  }
  EXPECT_TRUE(owner.records.empty()) << "no step clicks a leaf";
}

TEST(Menu, ASubMenuOpensLeftWhenTheRightSideLeavesTheWorkArea) {
  Owner owner;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(owner.window.GetHWND(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  CMenuWnd* root = owner.Open(POINT{monitor.rcWork.right - 10, 100}, MenuAlignRight);
  ASSERT_NE(root, nullptr);
  CMenuWnd* sub = EnterSubMenu(root, L"more");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(WindowRect(sub).right, WindowRect(root).left);

  // Its own sub-menu keeps going left: an ancestor already lies right of it.
  CMenuWnd* deep = EnterSubMenu(sub, L"sub2");
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(WindowRect(deep).right, WindowRect(sub).left);
}

TEST(Menu, FitToWorkAreaFlipsOrShiftsOnlyWhatLeavesIt) {
  const RECT work = {0, 30, 1000, 800};
  struct Case {
    const char* name;
    RECT wanted;
    POINT anchor;
    RECT placed;
  } cases[] = {
      {"inside: unchanged", {100, 100, 250, 300}, {100, 100}, {100, 100, 250, 300}},
      {"touching the edges: unchanged", {0, 30, 1000, 800}, {0, 30}, {0, 30, 1000, 800}},
      // Upwards from a tray at the top: opens downwards instead.
      {"above the top", {10, -20, 80, 40}, {10, 40}, {10, 40, 80, 100}},
      {"below the bottom", {500, 700, 600, 900}, {500, 700}, {500, 500, 600, 700}},
      {"beyond the right", {950, 100, 1100, 200}, {950, 100}, {800, 100, 950, 200}},
      {"beyond the left, upwards at the bottom", {-50, 700, 50, 790}, {50, 790}, {50, 700, 150, 790}},
      // Leaves on both sides of the anchor: shifted inside.
      {"too tall for either side", {10, 400, 80, 1000}, {10, 400}, {10, 200, 80, 800}},
      {"larger than the work area", {10, 0, 80, 900}, {10, 0}, {10, 30, 80, 930}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RECT placed = FitMenuToWorkArea(c.wanted, c.anchor, work);
    EXPECT_EQ(placed.left, c.placed.left);
    EXPECT_EQ(placed.top, c.placed.top);
    EXPECT_EQ(placed.right, c.placed.right);
    EXPECT_EQ(placed.bottom, c.placed.bottom);
  }
}

// Opened at a corner of the work area, a root menu turns back inside it.
TEST(Menu, ARootMenuAtTheWorkAreasEdgeStaysInside) {
  Owner owner;
  const RECT work = MenuWorkAreaAt(POINT{1, 1});
  struct Case {
    POINT at;
    UINT flags;
  } cases[] = {
      {{work.right - 5, work.bottom - 5}, 0},
      {{work.left + 5, work.top + 5}, MenuAlignRight | MenuAlignBottom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y << " flags " << c.flags);
    CMenuWnd* root = owner.Open(c.at, c.flags);
    ASSERT_NE(root, nullptr);
    const RECT rc = WindowRect(root);
    EXPECT_GE(rc.left, work.left);
    EXPECT_GE(rc.top, work.top);
    EXPECT_LE(rc.right, work.right);
    EXPECT_LE(rc.bottom, work.bottom);
    GetMenuHub().Broadcast(MenuCloseAll, nullptr);
    ASSERT_TRUE(WaitAllClosed());
  }
}

TEST(Menu, KeyboardMovesOpensAndClosesOneLevel) {
  Owner owner;
  CMenuWnd* root = owner.Open(POINT{100, 100});
  ASSERT_NE(root, nullptr);
  MoveTo(root, L"open");
  EXPECT_EQ(root->GetMenuRoot()->GetCurSel(), 0);
  // The mouse leaves the menu: a leaf gives up its selection.
  ::SendMessageW(root->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(-5, -5));
  EXPECT_EQ(root->GetMenuRoot()->GetCurSel(), -1);

  root->GetMenuRoot()->SelectItem(3, true);  // "exit"
  Key(root, VK_UP);
  EXPECT_EQ(root->GetMenuRoot()->GetCurSel(), 2);
  Key(root, VK_RIGHT);
  ASSERT_EQ(OpenMenus(), 2);
  CMenuWnd* sub = MenuAt(1);
  ASSERT_TRUE(Owner::WaitLaidOut(sub) && IsOpen(sub));

  // Escape (or Left) in the sub-menu closes only it.
  Key(sub, VK_ESCAPE);
  ASSERT_TRUE(PumpUntil([] { return OpenMenus() == 1; }));
  EXPECT_EQ(MenuAt(0), root);
  Key(root, VK_DOWN);
  EXPECT_EQ(root->GetMenuRoot()->GetCurSel(), 3);
  Key(root, VK_LEFT);
  ASSERT_TRUE(WaitAllClosed());
}

// A real Escape reaches both the session's keyboard watch and the focused
// menu's own key handling: it still closes one level only.
TEST(Menu, ARealEscapeInASubMenuClosesOnlyIt) {
  Owner owner;
  CMenuWnd* root = owner.Open(POINT{100, 100});
  ASSERT_NE(root, nullptr);
  CMenuWnd* sub = EnterSubMenu(root, L"more");
  ASSERT_NE(sub, nullptr);
  ::SetForegroundWindow(sub->GetHWND());
  ::SetFocus(sub->GetHWND());
  ASSERT_EQ(::GetFocus(), sub->GetHWND());
  INPUT keys[2] = {};
  for (INPUT& key : keys) {
    key.type = INPUT_KEYBOARD;
    key.ki.wVk = VK_ESCAPE;
  }
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  ASSERT_EQ(::SendInput(2, keys, sizeof(INPUT)), 2u);
  ASSERT_TRUE(PumpUntil([] { return OpenMenus() < 2; }));
  PumpMessages(200);
  EXPECT_EQ(OpenMenus(), 1);
  EXPECT_EQ(MenuAt(0), root);
  GetMenuHub().Broadcast(MenuCloseAll, nullptr);
  ASSERT_TRUE(WaitAllClosed());
}

TEST(Menu, FocusOutsideEveryMenuClosesTheChainButRightClicksDoNothing) {
  Owner owner;
  CMenuWnd* root = owner.Open(POINT{100, 100});
  ASSERT_NE(root, nullptr);
  CMenuWnd* sub = EnterSubMenu(root, L"more");
  ASSERT_NE(sub, nullptr);

  // Right-button messages inside a menu are swallowed; focus moving between
  // the menus closes nothing.
  const POINT at = CenterOf(Item(sub, L"sub1"));
  ::SendMessageW(sub->GetHWND(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(at.x, at.y));
  ::SendMessageW(sub->GetHWND(), WM_RBUTTONUP, 0, MAKELPARAM(at.x, at.y));
  ::SendMessageW(root->GetHWND(), WM_KILLFOCUS, reinterpret_cast<WPARAM>(sub->GetHWND()), 0);
  PumpMessages(100);
  EXPECT_EQ(OpenMenus(), 2);
  EXPECT_TRUE(owner.records.empty());

  // A click elsewhere moves the focus out of the menus: all of them close.
  ::SetForegroundWindow(owner.window.GetHWND());
  ::SetFocus(owner.window.GetHWND());
  EXPECT_TRUE(WaitAllClosed());
  EXPECT_TRUE(owner.records.empty());
  EXPECT_EQ(GetMenuHub().GetOwnerManager(), nullptr);
}

TEST(Menu, FactoryAndBrokenLayouts) {
  for (const wchar_t* name : {L"CMenuUI", L"cmenuelementui"}) {
    CControlUI* control = CControlFactory::GetInstance()->CreateControl(name);
    ASSERT_NE(control, nullptr) << Narrow(name);
    delete control;
  }
  // A layout without a Menu closes at once and leaves nothing open.
  Owner owner;
  CMenuWnd* menu =
      CMenuWnd::OpenMenu(nullptr, L"<Window><Label/></Window>", POINT{10, 10}, &owner.window.manager);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(WaitAllClosed());
  menu = CMenuWnd::OpenMenu(nullptr, L"<Window><Menu", POINT{10, 10}, &owner.window.manager);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(WaitAllClosed());
}

}  // namespace
}  // namespace Dovra
