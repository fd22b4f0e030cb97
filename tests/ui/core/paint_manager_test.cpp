// A window's life under its paint manager, on real windows: first paint and
// "windowinit", layout passes, paint order, focus and Tab, capture, hover,
// timers, notifications and release.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/scoped_gdi.h"
#include "tests/support/draw_test_support.h"
#include "tests/support/manager_test_support.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/UiTask.h"

namespace Dovra {
namespace test {
namespace {

using ::testing::ElementsAre;

// A window with a vertical root: a (30 px), b (40 px) and, nested in
// "inner", c (20 px). a, b and c are tab stops.
class ManagerTest : public ::testing::Test {
 protected:
  // Stacks the children from the top: a covers y 0 to 30, b 30 to 70 and inner 70 to 120, with c
  // at 70 to 90. The area from 120 to 150 belongs to the root alone. Many tests pick their mouse
  // points from these ranges.
  void SetUp() override {
    // A fatal failure here keeps the test body from running, so the tests need not check the
    // window again.
    ASSERT_TRUE(host_.Open(200, 150));
    root_ = new ProbeLayout(&log_, L"root");
    a_ = new ProbeControl(&log_, L"a", kControlFlagTabStop);
    b_ = new ProbeControl(&log_, L"b", kControlFlagTabStop);
    inner_ = new ProbeLayout(&log_, L"inner");
    c_ = new ProbeControl(&log_, L"c", kControlFlagTabStop);
    a_->SetFixedHeight(30);
    b_->SetFixedHeight(40);
    inner_->SetFixedHeight(50);
    c_->SetFixedHeight(20);
    inner_->Add(c_);
    root_->Add(a_);
    root_->Add(b_);
    root_->Add(inner_);
    // Added before the root is installed, so that the log holds every notification from the first
    // layout on.
    manager().AddNotifyListener(&listener_);
    manager().SetRootControl(root_);
  }

  // The listener is destroyed before the host, as it is declared after it. It has to be taken off
  // the manager first, or a notification sent while the window closes would reach a dead object.
  void TearDown() override { manager().RemoveNotifyListener(&listener_); }

  CPaintManagerUI& manager() { return host_.manager; }
  HWND hwnd() const { return host_.GetHWND(); }

  // Paints now (WM_PAINT is sent when something is invalid).
  void Paint() { ::UpdateWindow(hwnd()); }
  // Paints until the pending Tab after the first layout has happened (it
  // focuses a), then starts the records afresh.
  void FirstPaint() {
    Paint();
    Paint();
    log_.Clear();
    for (ProbeControl* probe : {a_, b_, c_}) probe->ClearEvents();
  }
  // SendMessage returns after the window procedure has finished, so the effects of a message can
  // be checked on the next line. Anything the manager queues still needs the message loop.
  LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageW(hwnd(), message, wParam, lParam);
  }
  void MouseMove(int x, int y, WPARAM keys = 0) { Send(WM_MOUSEMOVE, keys, MAKELPARAM(x, y)); }

  // Declared before the host and so destroyed after it: controls that are deleted with the window
  // may still write to the log.
  EventLog log_;
  HostWindow host_;
  LogListener listener_{&log_};
  // The manager owns the tree once the root is installed. These pointers only refer to it and are
  // not deleted here.
  ProbeLayout* root_ = nullptr;
  ProbeControl* a_ = nullptr;
  ProbeControl* b_ = nullptr;
  ProbeLayout* inner_ = nullptr;
  ProbeControl* c_ = nullptr;
};

// The log keeps everything in one sequence, so comparing indexes gives the order: layout, then
// windowinit, then painting. A handler of windowinit can thus rely on positions and still change
// what is painted first.
TEST_F(ManagerTest, FirstPaintLaysOutAndSendsWindowInitBeforePainting) {
  Paint();
  const int init = log_.IndexOf("notify:windowinit:root");
  ASSERT_GE(init, 0);
  EXPECT_LT(log_.IndexOf("pos:root"), init);
  EXPECT_LT(init, log_.IndexOf("paint:a")) << "windowinit goes out before anything is painted";
  EXPECT_EQ(log_.With("notify:windowinit").size(), 1u);
  // "windowsize" is queued, not sent during the paint.
  EXPECT_TRUE(log_.With("notify:windowsize").empty());
  EXPECT_TRUE(PumpUntil([&] { return !log_.With("notify:windowsize").empty(); }));

  // The children get the full width of 200 and their fixed heights, one below the other. The
  // positions are in window coordinates, also for c, which sits inside inner.
  EXPECT_EQ(a_->GetPos(), CUiRect(0, 0, 200, 30));
  EXPECT_EQ(b_->GetPos(), CUiRect(0, 30, 200, 70));
  EXPECT_EQ(c_->GetPos(), CUiRect(0, 70, 200, 90));

  // A later relayout (the window grows) sends only "windowsize".
  log_.Clear();
  ::SetWindowPos(hwnd(), nullptr, 0, 0, 240, 160, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  Paint();
  EXPECT_TRUE(PumpUntil([&] { return !log_.With("notify:windowsize").empty(); }));
  // Windowinit belongs to the first layout only, so a handler that sets things up is not run again
  // on a resize.
  EXPECT_TRUE(log_.With("notify:windowinit").empty());
  EXPECT_EQ(b_->GetPos(), CUiRect(0, 30, 240, 70));
}

// Changing c makes only its container ask for a new layout. The log shows which containers were
// positioned again: inner and c, but not the root.
TEST_F(ManagerTest, PartialLayoutRepositionsOnlyTheContainerThatAsked) {
  FirstPaint();
  log_.Clear();
  c_->SetFixedHeight(25);  // inner asks for a layout; the root does not.
  Paint();
  EXPECT_GE(log_.IndexOf("pos:inner"), 0);
  EXPECT_GE(log_.IndexOf("pos:c"), 0);
  EXPECT_EQ(log_.IndexOf("pos:root"), -1);
  // c grows from 20 to 25, so its bottom moves from 90 to 95. The top of 70 comes from where inner
  // already stood.
  EXPECT_EQ(c_->GetPos(), CUiRect(0, 70, 200, 95));
}

// The position of a floating control is relative to its parent: 10,5,70,25 inside inner, which
// starts at 0,70, becomes 10,75,70,95 in the window.
TEST_F(ManagerTest, AFloatingContainerLaidOutAloneStaysAtItsPlaceInTheWindow) {
  auto* floating = new ProbeLayout(&log_, L"floating");
  floating->SetAttribute(L"float", L"true");
  floating->SetAttribute(L"pos", L"10,5,70,25");
  auto* d = new ProbeControl(&log_, L"d");
  d->SetFixedHeight(8);
  floating->Add(d);
  inner_->Add(floating);
  FirstPaint();
  ASSERT_EQ(inner_->GetPos(), CUiRect(0, 70, 200, 120));
  EXPECT_EQ(floating->GetPos(), CUiRect(10, 75, 70, 95));

  // Now the container is laid out without its parent. It must not have the parent's offset added
  // again, which would move it from y 75 to 145.
  d->SetVisible(false);  // only the floating container asks for a layout
  Paint();
  EXPECT_EQ(log_.IndexOf("pos:inner"), -1);
  EXPECT_GE(log_.IndexOf("pos:floating"), 0);
  EXPECT_EQ(floating->GetPos(), CUiRect(10, 75, 70, 95));
  d->SetVisible(true);
  d->SetFixedHeight(12);
  Paint();
  EXPECT_EQ(floating->GetPos(), CUiRect(10, 75, 70, 95));
  // d starts at the container's top, 75, and is 12 high, so it ends at 87.
  EXPECT_EQ(d->GetPos(), CUiRect(10, 75, 70, 87));
}

// Checks the order through the log and the result through the pixels, since the tree is first
// drawn off screen and then copied to the window.
TEST_F(ManagerTest, PaintsTreeInOrderThenAfterPaintControlsAndShowsThePixels) {
  root_->SetBkColor(0xFF102030);
  a_->SetBkColor(0xFFFF0000);
  b_->SetBkColor(0xFF00FF00);
  manager().AddAfterPaintControl(a_);
  FirstPaint();
  // FirstPaint has emptied the log and nothing is invalid any more. Without this the next Paint
  // would have no work and the log would stay empty.
  manager().InvalidateAll();
  Paint();
  const int paintA = log_.IndexOf("paint:a");
  const int paintB = log_.IndexOf("paint:b");
  const int post = log_.IndexOf("postpaint:a");
  ASSERT_GE(paintA, 0);
  EXPECT_LT(paintA, paintB);
  EXPECT_LT(paintB, log_.IndexOf("paint:c"));
  EXPECT_LT(log_.IndexOf("paint:c"), post) << "after-paint controls come after the whole tree";

  // What reached the window: copy its client area back.
  DibSurface surface(200, 150);
  {
    const ppx::base::ScopedGetDC dc(hwnd());
    ::BitBlt(surface.dc(), 0, 0, 200, 150, dc.Get(), 0, 0, SRCCOPY);
  }
  // The three points lie in a, in b and, at y 140, below inner where only the root's own colour
  // shows.
  EXPECT_EQ(surface.Rgb(10, 10), 0xFF0000u);
  EXPECT_EQ(surface.Rgb(10, 50), 0x00FF00u);
  EXPECT_EQ(surface.Rgb(10, 140), 0x102030u);
  // The manager was given the control by pointer, so the entry is taken out again while the
  // control still exists.
  manager().RemoveAfterPaintControl(a_);
}

// A client area too large for a 32-bit bitmap (48 GB) leaves no off-screen
// bitmap: the tree is painted straight into the window instead.
TEST(ManagerPaintTest, PaintsStraightIntoTheWindowWithoutAnOffScreenBitmap) {
  EventLog log;
  HostWindow host;
  ASSERT_TRUE(host.Open(120000, 100000, 0, 0));
  // The system may give the window a smaller client area than was asked for, so the probe below
  // uses the real size.
  RECT client = {};
  ::GetClientRect(host.GetHWND(), &client);
  BYTE* bits = nullptr;
  {
    const ppx::base::ScopedGetDC screen(nullptr);
    // Tries the same kind of bitmap at the same size as the window. Only when this fails can the
    // fallback be tested, so on a system that manages it the test is skipped. The scoped object
    // frees the bitmap before the window paints.
    const ppx::base::ScopedBitmap probe(
        CDrawEngine::CreateARGB32Bitmap(screen.Get(), client.right, client.bottom, &bits));
    if (probe) GTEST_SKIP() << "this system makes a bitmap of " << client.right << "x" << client.bottom;
  }
  auto* root = new ProbeLayout(&log, L"root");
  auto* a = new ProbeControl(&log, L"a");
  a->SetFixedHeight(30);
  root->Add(a);
  host.manager.SetRootControl(root);
  ::RedrawWindow(host.GetHWND(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  // The control was painted, so a failed bitmap must not end the paint early.
  EXPECT_GE(log.IndexOf("paint:a"), 0);
  host.Destroy();
}

TEST_F(ManagerTest, PrintClientPaintsTheTreeIntoTheGivenContext) {
  a_->SetBkColor(0xFFFF0000);
  inner_->SetBkColor(0xFF0000FF);
  FirstPaint();
  // Starts out opaque black, so that a pixel the tree does not draw can be recognised.
  DibSurface surface(200, 150, 0xFF000000);
  Send(WM_PRINTCLIENT, reinterpret_cast<WPARAM>(surface.dc()), PRF_CLIENT);
  EXPECT_EQ(surface.Rgb(5, 5), 0xFF0000u);
  EXPECT_EQ(surface.Rgb(5, 100), 0x0000FFu);
  // inner ends at y 120 and the root has no colour of its own here, so y 140 keeps the black of
  // the surface.
  EXPECT_EQ(surface.Rgb(5, 140), 0x000000u) << "below the tree nothing is drawn";
}

TEST_F(ManagerTest, ShowDirtyOutlinesTheRepaintedArea) {
  root_->SetBkColor(0xFFFFFFFF);
  FirstPaint();
  manager().SetShowDirty(true);
  // The outline follows the invalid rectangle: 20,30 lies on its left edge, 40,20 on its top edge
  // and 40,35 inside.
  manager().InvalidateArea(RECT{20, 20, 60, 50});
  Paint();
  DibSurface surface(200, 150);
  {
    const ppx::base::ScopedGetDC dc(hwnd());
    ::BitBlt(surface.dc(), 0, 0, 200, 150, dc.Get(), 0, 0, SRCCOPY);
  }
  // The outline colour is checked as red, green, blue: 0xDC red and nothing else.
  EXPECT_EQ(surface.Rgb(20, 30), 0xDC0000u);
  EXPECT_EQ(surface.Rgb(40, 20), 0xDC0000u);
  EXPECT_EQ(surface.Rgb(40, 35), 0xFFFFFFu) << "the inside is the tree's";
}

// Walks once around the ring in each direction. c is nested in inner, so the order has to follow
// the tree across containers.
TEST_F(ManagerTest, TabOrderWrapsBothWays) {
  FirstPaint();
  // The first layout Tabs onto the first tab stop.
  EXPECT_EQ(manager().GetFocusControl(), a_);
  struct Step {
    bool shift;
    ProbeControl* expected;
  };
  // Starting from a: forward through b and c and back to a, then with Shift to c, b, a and once
  // more past the start to c.
  const Step steps[] = {{false, b_}, {false, c_}, {false, a_}, {true, c_},
                        {true, b_},  {true, a_},  {true, c_}};
  for (const Step& step : steps) {
    SCOPED_TRACE(Narrow(step.expected->GetName()));
    // The message does not carry Shift, so the manager reads it from the key state, which has to
    // be set before each step.
    SetKeyDown(VK_SHIFT, step.shift);
    EXPECT_TRUE(manager().PreMessageHandler(WM_KEYDOWN, VK_TAB, 0));
    EXPECT_EQ(manager().GetFocusControl(), step.expected);
  }
  // The key state belongs to the thread and would turn Tab around in later tests.
  SetKeyDown(VK_SHIFT, false);
}

TEST_F(ManagerTest, FocusChangeSendsEventsAndNotifications) {
  FirstPaint();
  log_.Clear();
  b_->SetFocus();
  EXPECT_EQ(manager().GetFocusControl(), b_);
  // The old control hears first, by event and by notification, and only then the new one. The
  // numbers in the entries are the event kinds for losing (23) and gaining (24) the focus.
  EXPECT_THAT(log_.entries(),
              ElementsAre("event:a:23", "notify:killfocus:a", "event:b:24", "notify:setfocus:b"));
  EXPECT_TRUE(b_->IsFocused());
  EXPECT_FALSE(a_->IsFocused());

  // Hiding the focused control drops the focus; showing it does not restore it.
  b_->SetVisible(false);
  // A hidden control must not keep the focus, or keys would go to something the user cannot see.
  // The focus is cleared and not handed to a neighbour.
  EXPECT_EQ(manager().GetFocusControl(), nullptr);
  b_->SetVisible(true);
  EXPECT_EQ(manager().GetFocusControl(), nullptr);

  // Disabled controls do not take the focus.
  c_->SetEnabled(false);
  c_->SetFocus();
  EXPECT_EQ(manager().GetFocusControl(), nullptr);
}

TEST_F(ManagerTest, TabWithoutFocusTakesTheFirstTabStop) {
  FirstPaint();
  // Clears the focus that the first layout gave to a, so that Tab has no starting point.
  manager().SetFocusControl(nullptr);
  EXPECT_TRUE(manager().PreMessageHandler(WM_KEYDOWN, VK_TAB, 0));
  EXPECT_EQ(manager().GetFocusControl(), a_);
}

TEST_F(ManagerTest, RequestFocusLandsAfterTheNextLayout) {
  FirstPaint();
  manager().RequestFocus(c_);
  // The request is only remembered at this point. The control may not have a position yet, so the
  // focus waits for a layout.
  EXPECT_NE(manager().GetFocusControl(), c_);
  // FirstPaint paints only what is invalid, so the request itself must have asked for the new
  // layout.
  FirstPaint();
  EXPECT_EQ(manager().GetFocusControl(), c_);
}

// Rich edit and web view controls use Tab themselves. The manager recognises them by class name,
// reports the key as not handled and leaves the focus where it is.
TEST(ManagerKeysTest, TabIsLeftToRichEditAndWebViewControls) {
  struct Case {
    const wchar_t* className;
    bool consumed;
  };
  const Case cases[] = {{L"RichEdit", false}, {L"Webkit", false}, {L"Probe", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.className));
    EventLog log;
    HostWindow host;
    ASSERT_TRUE(host.Open(100, 100));
    ProbeLayout* root = new ProbeLayout(&log, L"root");
    // The probe reports the class name it is given, so no real editor is needed.
    ProbeControl* editor = new ProbeControl(&log, L"editor", kControlFlagTabStop, c.className);
    ProbeControl* other = new ProbeControl(&log, L"other", kControlFlagTabStop);
    root->Add(editor);
    root->Add(other);
    host.manager.SetRootControl(root);
    ::UpdateWindow(host.GetHWND());
    ::UpdateWindow(host.GetHWND());
    editor->SetFocus();
    EXPECT_EQ(host.manager.PreMessageHandler(WM_KEYDOWN, VK_TAB, 0), c.consumed);
    // A consumed Tab moves on to the next stop. Otherwise the focus stays in the editor, which
    // then gets the key itself.
    EXPECT_EQ(host.manager.GetFocusControl(), c.consumed ? other : editor);
  }
}

// A framework window nested two levels deep as a child window: its Tab is
// offered to its manager once, so the focus moves one step.
TEST(ManagerKeysTest, TabInANestedChildWindowMovesOneStep) {
  HostWindow top;
  ASSERT_TRUE(top.Open(200, 150));
  // A window class of its own name, so that the children do not share the class of the top window.
  struct Child : HostWindow {
    const wchar_t* WindowClassName() const override { return L"DovraTestNestedChild"; }
  };
  Child middle;
  Child inner;
  ASSERT_NE(middle.Create(top.GetHWND(), L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 150, 100), nullptr);
  ASSERT_NE(inner.Create(middle.GetHWND(), L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 120, 90), nullptr);
  // The children are made with Create directly, so the manager of the innermost window is bound by
  // hand. Only this one gets a tree.
  inner.manager.BindWindow(inner.GetHWND());
  EventLog log;
  ProbeLayout* root = new ProbeLayout(&log, L"root");
  ProbeControl* stops[3] = {};
  const wchar_t* names[3] = {L"s1", L"s2", L"s3"};
  for (int i = 0; i < 3; ++i) {
    stops[i] = new ProbeControl(&log, names[i], kControlFlagTabStop);
    stops[i]->SetFixedHeight(20);
    root->Add(stops[i]);
  }
  inner.manager.SetRootControl(root);
  ::UpdateWindow(inner.GetHWND());
  ::UpdateWindow(inner.GetHWND());
  ASSERT_EQ(inner.manager.GetFocusControl(), stops[0]);
  MSG msg = {inner.GetHWND(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  // The message passes through the framework's filter before dispatch, as it would in the message
  // loop.
  CPaintManagerUI::PreDispatchMessage(&msg);
  // The focus moved from s1 to s2. If each window level offered the key again, it would have gone
  // on to s3.
  EXPECT_EQ(inner.manager.GetFocusControl(), stops[1]);
  ::DestroyWindow(inner.GetHWND());
  ::DestroyWindow(middle.GetHWND());
}

// A label cannot take the focus itself, so its shortcut goes to the control that follows it in the
// tree.
TEST(ManagerKeysTest, AltShortcutOfALabelActivatesTheControlAfterIt) {
  EventLog log;
  HostWindow host;
  ASSERT_TRUE(host.Open(100, 100));
  ProbeLayout* root = new ProbeLayout(&log, L"root");
  ProbeControl* first = new ProbeControl(&log, L"first", kControlFlagTabStop);
  ProbeControl* label = new ProbeControl(&log, L"label", 0, L"Label");
  ProbeControl* field = new ProbeControl(&log, L"field", kControlFlagTabStop);
  ProbeControl* button = new ProbeControl(&log, L"button", kControlFlagTabStop, L"Button");
  // The shortcut is set as N and pressed as n, and the button's k is pressed as K: the comparison
  // ignores case both ways.
  label->SetShortcut(L'N');
  button->SetShortcut(L'k');
  for (CControlUI* control : {static_cast<CControlUI*>(first), static_cast<CControlUI*>(label),
                              static_cast<CControlUI*>(field), static_cast<CControlUI*>(button)}) {
    control->SetFixedHeight(20);
    root->Add(control);
  }
  host.manager.SetRootControl(root);
  ::UpdateWindow(host.GetHWND());
  ::UpdateWindow(host.GetHWND());

  log.Clear();
  EXPECT_TRUE(host.manager.PreMessageHandler(WM_SYSCHAR, L'n', 0));
  EXPECT_EQ(host.manager.GetFocusControl(), field);
  // The target is activated as well as focused, so a shortcut on a button can also press it.
  EXPECT_GE(log.IndexOf("activate:field"), 0);

  // A control's own shortcut, in any case.
  EXPECT_TRUE(host.manager.PreMessageHandler(WM_SYSCHAR, L'K', 0));
  EXPECT_EQ(host.manager.GetFocusControl(), button);
  // A letter that no control claims is reported as not handled, so others can still use it.
  EXPECT_FALSE(host.manager.PreMessageHandler(WM_SYSCHAR, L'z', 0));
}

// The press is on a, then the mouse moves to y 50, which is over b. Up to the release everything
// belongs to a.
TEST_F(ManagerTest, PressCapturesTheMouseUntilRelease) {
  FirstPaint();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  EXPECT_TRUE(manager().IsCaptured());
  // The system's capture is checked next to the manager's own flag, because without it moves
  // outside the window would not arrive.
  EXPECT_EQ(::GetCapture(), hwnd());
  EXPECT_EQ(manager().GetFocusControl(), a_);
  // Moves go to the pressed control, wherever the mouse is.
  MouseMove(10, 50, MK_LBUTTON);
  Send(WM_LBUTTONUP, 0, MAKELPARAM(10, 50));
  EXPECT_FALSE(manager().IsCaptured());
  EXPECT_EQ(::GetCapture(), nullptr);
  EXPECT_THAT(a_->EventKinds(), ::testing::IsSupersetOf({kEventButtonDown, kEventMouseMove, kEventButtonUp}));
  for (int kind : b_->EventKinds()) EXPECT_NE(kind, kEventMouseMove) << "b was under the mouse, a had it";
  EXPECT_EQ(a_->events().back().type, kEventButtonUp);
  // The release reaches a with the true mouse position, outside a's area. A control can thus tell
  // a release over itself from one elsewhere.
  EXPECT_EQ(a_->events().back().mouse.y, 50);
}

// In a real window the right button's release is followed by the system's
// WM_CONTEXTMENU, which goes to the right-clicked control and ends its
// hold on the mouse.
TEST_F(ManagerTest, RightClickEndsWithAContextMenuToTheClickedControl) {
  FirstPaint();
  // The control has to ask for context menus. Without this it would not get the event.
  a_->SetContextMenuUsed(true);
  log_.Clear();
  Send(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
  EXPECT_TRUE(manager().IsCaptured());
  // The default window procedure answers this message by sending WM_CONTEXTMENU at once, so the
  // menu event is in the list when Send returns.
  Send(WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_FALSE(manager().IsCaptured());
  // The press also brings focus events, so only the mouse events are compared.
  std::vector<int> mouse;
  for (const ControlEvent& event : a_->events()) {
    if (IsMouseEvent(event.type)) mouse.push_back(event.type);
  }
  EXPECT_THAT(mouse, ElementsAre(kEventRButtonDown, kEventRButtonUp, kEventContextMenu));
  // The event carries the clicked control in lParam, which tells a handler which control the menu
  // is for.
  EXPECT_EQ(a_->events().back().lParam, reinterpret_cast<LPARAM>(a_));
  EXPECT_EQ(log_.With("notify:menu").size(), 1u);
  // The move now reaches b, which proves that a no longer holds the mouse.
  MouseMove(10, 50);
  EXPECT_THAT(b_->EventKinds(), ElementsAre(kEventMouseEnter, kEventMouseMove));
}

TEST_F(ManagerTest, HoverFollowsTheMouseAndLeavesWhenTheMouseLeaves) {
  FirstPaint();
  MouseMove(10, 10);
  MouseMove(10, 50);
  // Going from a to b sends a its leave and b its enter before the move. The second move is not
  // passed to a any more.
  EXPECT_THAT(a_->EventKinds(), ElementsAre(kEventMouseEnter, kEventMouseMove, kEventMouseLeave));
  EXPECT_THAT(b_->EventKinds(), ElementsAre(kEventMouseEnter, kEventMouseMove));
  // With the cursor away from the window the leave is a move to a point
  // outside every control.
  ::SetCursorPos(1270, 1010);
  Send(WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(b_->EventKinds().back(), kEventMouseLeave);
  // The mouse point is set to a negative value, so nothing can be found under it until the mouse
  // comes back.
  EXPECT_EQ(manager().GetMousePos().x, -1);
}

// EnumThreadWindows callback: stops at the first tooltip window.
BOOL CALLBACK FindToolTipWindow(HWND window, LPARAM data) {
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  // Returning TRUE continues the enumeration. Window class names are compared without case, as the
  // system does.
  if (::lstrcmpiW(name, TOOLTIPS_CLASSW) != 0) return TRUE;
  *reinterpret_cast<HWND*>(data) = window;
  return FALSE;
}

// Moving onto b makes it the hovered control, and the hover message then brings up its tooltip.
TEST_F(ManagerTest, HoverShowsTheControlsToolTip) {
  FirstPaint();
  b_->SetToolTip(L"Tip of b");
  MouseMove(10, 50);
  Send(WM_MOUSEHOVER, 0, MAKELPARAM(10, 50));
  EXPECT_EQ(b_->EventKinds().back(), kEventMouseHover);
  // A tooltip is a window of its own at the top level and not a child of the host, so it is looked
  // for among the windows of this thread.
  HWND tip = nullptr;
  ::EnumThreadWindows(::GetCurrentThreadId(), &FindToolTipWindow, reinterpret_cast<LPARAM>(&tip));
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(::GetWindow(tip, GW_OWNER), hwnd());
  TOOLINFOW info = {};
  // The size tells the tooltip control which version of the structure it gets and must be set
  // before the message is sent.
  info.cbSize = sizeof(info);
  wchar_t text[80] = {};
  // The text is copied into this buffer, so it has to be large enough for the tip.
  info.lpszText = text;
  ASSERT_TRUE(::SendMessageW(tip, TTM_ENUMTOOLSW, 0, reinterpret_cast<LPARAM>(&info)));
  EXPECT_STREQ(text, L"Tip of b");
  EXPECT_EQ(::SendMessageW(tip, TTM_GETMAXTIPWIDTH, 0, 0), 300) << "the control's tooltip width";
  // Closing the window takes the tooltip window with it.
  Send(WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(tip));
}

TEST_F(ManagerTest, WheelGoesToTheControlUnderTheMouse) {
  FirstPaint();
  // Wheel messages give the mouse position in screen coordinates, unlike the other mouse messages,
  // so the point inside b is converted first.
  POINT screen = {10, 50};
  ::ClientToScreen(hwnd(), &screen);
  // The high word holds a signed distance. The cast to WORD keeps the bits of -120, which the
  // receiver reads back as a negative number.
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(screen.x, screen.y));
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
  std::vector<WPARAM> directions;
  for (const ControlEvent& event : b_->events()) {
    if (event.type == kEventScrollWheel) directions.push_back(event.wParam);
  }
  // Only the direction is passed on in wParam: 1 for towards the user, 0 for away.
  EXPECT_THAT(directions, ElementsAre(1u, 0u));
  // The manager has turned the screen point back into the client point, y 50.
  EXPECT_EQ(manager().GetMousePos().y, 50);
}

TEST_F(ManagerTest, ClosingEndsHoverPressAndFocus) {
  FirstPaint();
  MouseMove(10, 50);                                     // b hovered,
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 50));  // pressed and focused.
  ASSERT_EQ(manager().GetFocusControl(), b_);
  b_->ClearEvents();
  LRESULT result = 0;
  // The message is handed to the manager directly and not to the window procedure. The window
  // therefore stays open and b can still be inspected.
  EXPECT_FALSE(manager().HandleWindowMessage(WM_CLOSE, 0, 0, result)) << "the window still closes";
  // Each state that b was in is ended by its own event, in this order: hover, press, focus. A
  // control that tracks its state is not left believing it is still pressed.
  EXPECT_THAT(b_->EventKinds(), ElementsAre(kEventMouseLeave, kEventButtonUp, kEventKillFocus));
  EXPECT_EQ(manager().GetFocusControl(), nullptr);
}

// When another window takes the keyboard during a press, the release may never arrive here. The
// manager lets go of the mouse so that it is not held for good.
TEST_F(ManagerTest, LosingTheKeyboardFocusReleasesTheMouse) {
  FirstPaint();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  ASSERT_TRUE(manager().IsCaptured());
  Send(WM_KILLFOCUS, 0, 0);
  EXPECT_FALSE(manager().IsCaptured());
  EXPECT_EQ(::GetCapture(), nullptr);
}

TEST_F(ManagerTest, CursorIsAskedOnlyOfControlsThatWantIt) {
  FirstPaint();
  // The flag is what makes the manager ask this control for a cursor. The probes a, b and c do not
  // have it.
  ProbeControl* pointer = new ProbeControl(&log_, L"pointer", kControlFlagSetCursor);
  pointer->SetFixedHeight(20);
  root_->Add(pointer);  // Below inner: y 120..140.
  // Gives the new control its position. Before a layout it could not be found under the mouse.
  Paint();
  struct Case {
    POINT client;
    bool handled;
  };
  // The first point lies on the new control, the second on a, where the message is left to the
  // system.
  const Case cases[] = {{{10, 130}, true}, {{10, 10}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.client.y);
    POINT screen = c.client;
    ::ClientToScreen(hwnd(), &screen);
    // The cursor is shared with the other test programs on the display:
    // ask again (a few times at most) when one of them moved it meanwhile.
    bool handled = false;
    POINT now = {};
    for (int attempt = 0; attempt < 10; ++attempt) {
      ::SetCursorPos(screen.x, screen.y);
      pointer->ClearEvents();
      LRESULT result = 0;
      // The low word of lParam is the part of the window under the mouse, the high word the mouse
      // message that caused the question.
      handled = manager().HandleWindowMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd()),
                                              MAKELPARAM(HTCLIENT, WM_MOUSEMOVE), result);
      ::GetCursorPos(&now);
      if (now.x == screen.x && now.y == screen.y) break;
    }
    ASSERT_EQ(now.x, screen.x) << "the cursor kept moving";
    ASSERT_EQ(now.y, screen.y) << "the cursor kept moving";
    EXPECT_EQ(handled, c.handled);
    // Handled and asked go together: one event for the control that wants the cursor, none when
    // the mouse is over a.
    EXPECT_EQ(pointer->EventKinds().size(), c.handled ? 1u : 0u);
  }
  LRESULT result = 0;
  // Over the caption the manager stays out altogether, so the system shows its usual cursor there.
  EXPECT_FALSE(manager().HandleWindowMessage(WM_SETCURSOR, 0, MAKELPARAM(HTCAPTION, WM_MOUSEMOVE), result));
}

TEST_F(ManagerTest, TrackingSizesComeFromTheWindowAttributes) {
  manager().SetMinInfo(120, 0);
  manager().SetMaxInfo(0, 400);
  MINMAXINFO info = {};
  // All six values differ, so each field that is left alone can be recognised afterwards.
  info.ptMinTrackSize = POINT{1, 2};
  info.ptMaxTrackSize = POINT{3, 4};
  info.ptMaxSize = POINT{5, 6};
  LRESULT result = 0;
  // The structure is filled in place and the message still reported as not handled, so the window
  // may go on to adjust it.
  EXPECT_FALSE(manager().HandleWindowMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info), result));
  EXPECT_EQ(info.ptMinTrackSize.x, 120);
  EXPECT_EQ(info.ptMinTrackSize.y, 2) << "0 keeps the system's value";
  EXPECT_EQ(info.ptMaxTrackSize.x, 3);
  EXPECT_EQ(info.ptMaxTrackSize.y, 400);
  // The maximum applies to the maximised size as well as to dragging the border, otherwise
  // maximising would go beyond 400.
  EXPECT_EQ(info.ptMaxSize.y, 400);
}

TEST_F(ManagerTest, KeysGoToTheFocusedControl) {
  FirstPaint();
  b_->SetFocus();
  b_->ClearEvents();
  Send(WM_KEYDOWN, 'X', 0);
  Send(WM_CHAR, 'x', 0);
  b_->SetVisible(false);  // Loses the focus; the key up still reaches it.
  Send(WM_KEYUP, 'X', 0);
  // The key up goes to the control that got the key down, even after it lost the focus. A control
  // that reacts to a press can thus count on the matching release.
  EXPECT_THAT(b_->EventKinds(), ElementsAre(kEventKeyDown, kEventChar, kEventKillFocus, kEventKeyUp));
  // The character is passed in the event's key field.
  EXPECT_EQ(b_->events()[1].key, L'x');
}

// Records whether it saw a message and handles one kind.
class StopFilter : public IMessageFilterUI {
 public:
  explicit StopFilter(UINT message) : message_(message) {}
  LRESULT MessageHandler(UINT message, WPARAM, LPARAM, bool& handled) override {
    // Leaves the flag untouched for other messages, so they continue to the manager as if there
    // were no filter.
    if (message != message_) return 0;
    // The flag, not the return value, stops further handling. The 42 becomes the result of the
    // message.
    handled = true;
    return 42;
  }

 private:
  UINT message_;
};

// The mouse point is updated before the filters run. Code that asks for it later sees 12,34 even
// though no control learned of the press.
TEST_F(ManagerTest, AFilterThatHandlesAPressStillMovesTheMousePoint) {
  FirstPaint();
  StopFilter filter(WM_LBUTTONDOWN);
  manager().AddMessageFilter(&filter);
  LRESULT result = 0;
  EXPECT_TRUE(manager().HandleWindowMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 34), result));
  EXPECT_EQ(result, 42);
  EXPECT_EQ(manager().GetMousePos().x, 12);
  EXPECT_EQ(manager().GetMousePos().y, 34);
  EXPECT_TRUE(a_->events().empty()) << "the filter took the press";
  // The manager holds the filter by pointer and the filter lives on the stack, so it is removed
  // before the test ends. A second removal finds nothing and answers false.
  EXPECT_TRUE(manager().RemoveMessageFilter(&filter));
  EXPECT_FALSE(manager().RemoveMessageFilter(&filter));
}

TEST_F(ManagerTest, TimersStartStopAndRestartOnTheirId) {
  FirstPaint();
  // With a period of a minute the timer does not fire by itself during the test. The ticks are
  // sent by hand.
  EXPECT_TRUE(manager().StartTimer(a_, 7, 60000));
  EXPECT_FALSE(manager().StartTimer(a_, 7, 10)) << "a running timer is left alone";
  // The first Windows timer id of a manager is 17.
  Send(WM_TIMER, 17, 0);
  ASSERT_EQ(a_->EventKinds().back(), kEventTimer);
  // The control gets its own id, 7, back and not the Windows id 17 under which the message came
  // in.
  EXPECT_EQ(a_->events().back().wParam, 7u);
  EXPECT_EQ(log_.With("notify:timer:a").size(), 1u);

  EXPECT_TRUE(manager().StopTimer(a_, 7));
  // There is nothing left to stop, which is reported as false.
  EXPECT_FALSE(manager().StopTimer(a_, 7));
  a_->ClearEvents();
  // A timer message can still be waiting in the queue when its timer is stopped. Such a late
  // message must not reach the control.
  Send(WM_TIMER, 17, 0);
  EXPECT_TRUE(a_->events().empty()) << "a stopped timer does not fire";
  // The pair of control and id 7 is known from before and gets its Windows id 17 again, not a new
  // one.
  EXPECT_TRUE(manager().StartTimer(a_, 7, 60000));
  Send(WM_TIMER, 17, 0);
  EXPECT_EQ(a_->EventKinds(), std::vector<int>{kEventTimer}) << "restarted on its old id";
}

TEST_F(ManagerTest, TimersFireOnTheirOwn) {
  FirstPaint();
  ASSERT_TRUE(manager().StartTimer(b_, 1, 10));
  // Counts the timer events of b. The comparison gives 0 or 1 and is added up.
  auto ticks = [&] {
    int n = 0;
    for (int kind : b_->EventKinds()) n += kind == kEventTimer;
    return n;
  };
  EXPECT_TRUE(PumpUntil([&] { return ticks() >= 3; }));
  manager().StopAllTimers(b_);
  const int after = ticks();
  // Six periods of 10 ms pass. Any tick now would mean that a timer kept running or that a queued
  // message was still delivered.
  PumpMessages(60);
  EXPECT_EQ(ticks(), after);
}

// Timers need the manager's window: a manager without one (not bound yet,
// or bound to a window that is gone) starts none, and no timer message
// reaches the thread after its controls stopped or it was destroyed.
TEST(ManagerTimers, ManagerWithoutAWindowStartsNoTimer) {
  // Each row is one way to be without a window, and one way to finish: stopping the control's
  // timers or just destroying the manager.
  struct Row {
    const char* name;
    bool destroyedWindow;
    bool stop;
  } rows[] = {{"never bound, stopped", false, true},
              {"never bound, manager destroyed", false, false},
              {"window destroyed", true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EventLog log;
    auto* manager = new CPaintManagerUI;
    HWND window = nullptr;
    if (row.destroyedWindow) {
      window =
          ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(window, nullptr);
      // The manager is left with the handle of a window that no longer exists, so a stored handle
      // alone is not enough to start a timer.
      manager->BindWindow(window);
      ::DestroyWindow(window);
    }
    auto* control = new ProbeControl(&log, L"timed");
    EXPECT_FALSE(manager->StartTimer(control, 1, 10));
    EXPECT_FALSE(manager->StartTimer(control, 2, 10));
    if (row.stop) {
      // The failed start has left no entry behind, so there is nothing to stop.
      EXPECT_FALSE(manager->StopTimer(control, 1));
      manager->StopAllTimers(control);
    }
    // The control was never put into the manager's tree, so the test deletes it itself, after the
    // manager.
    delete manager;
    delete control;

    int stray = 0;
    // 150 ms are many periods of the 10 ms timers, enough for one that was started after all to
    // show itself.
    const DWORD end = ::GetTickCount() + 150;
    while (::GetTickCount() < end) {
      MSG msg;
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Windows delivers timers that were started without a window as thread messages with a
        // null handle. These are counted and not dispatched, while everything else is handled as
        // usual.
        if (msg.message == WM_TIMER && (msg.hwnd == nullptr || msg.hwnd == window)) {
          ++stray;
          continue;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      ::Sleep(5);
    }
    EXPECT_EQ(stray, 0) << "timer messages after the manager let its timers go";
  }
}

TEST_F(ManagerTest, TimerIdsWrapAroundWithoutTakingALiveId) {
  FirstPaint();
  // Timer periods of an hour keep real ticks out of the test.
  ASSERT_TRUE(manager().StartTimer(a_, 1, 3600000));  // Windows id 17.
  // b takes every other id of the 240.
  int started = 0;
  // The 239 timers of b and the one of a use up all 240 ids. Each start answers true or false and
  // is counted as 1 or 0.
  for (UINT id = 0; id < 239; ++id) started += manager().StartTimer(b_, id, 3600000);
  EXPECT_EQ(started, 239);
  EXPECT_FALSE(manager().StartTimer(b_, 1000, 3600000)) << "no id is free";
  manager().StopAllTimers(b_);
  // The counter now stands just below a's id: the next timer must skip it.
  ASSERT_TRUE(manager().StartTimer(c_, 1, 3600000));
  // Sends a tick for every possible Windows id. a and c each answer exactly once, so each has one
  // id and they do not share it.
  for (UINT windowsId = 0; windowsId < 240; ++windowsId) Send(WM_TIMER, windowsId, 0);
  EXPECT_EQ(a_->EventKinds(), std::vector<int>{kEventTimer});
  EXPECT_EQ(c_->EventKinds(), std::vector<int>{kEventTimer});
}

// The three receivers write to the same log, which gives the order: the delegates on the sending
// control, then the listeners in the order they were added.
TEST_F(ManagerTest, SynchronousNotificationReachesSenderDelegatesBeforeListeners) {
  FirstPaint();
  struct Recorder {
    EventLog* log;
    bool OnNotify(void* param) {
      // Delegates get an untyped pointer. For OnNotify it points to the notification being sent.
      log->Add("delegate:" + Narrow(static_cast<Notification*>(param)->type));
      return true;
    }
  } recorder{&log_};
  a_->OnNotify.Add(MakeDelegate(&recorder, &Recorder::OnNotify));
  // The prefix tells this listener's entries apart from those of the fixture's listener.
  LogListener second(&log_, "second");
  manager().AddNotifyListener(&second);
  log_.Clear();
  manager().SendNotification(a_, L"click", 5, 6);
  EXPECT_THAT(log_.entries(), ElementsAre("delegate:click", "notify:click:a", "second:click:a"));
  EXPECT_EQ(listener_.received.back().wParam, 5u);
  EXPECT_EQ(listener_.received.back().lParam, 6);
  // This listener is local to the test and has to leave the manager before it goes out of scope.
  manager().RemoveNotifyListener(&second);
}

// The two notifications are queued and a single message is posted for both. Dispatching it empties
// the queue in the order of sending.
TEST_F(ManagerTest, AsynchronousNotificationsArriveLaterInOrderWithOnePost) {
  FirstPaint();
  // Lets messages left over from the first layout go by, such as the one for windowsize. They
  // would be counted as posts otherwise.
  PumpMessages(20);
  log_.Clear();
  manager().SendNotification(a_, L"first", 0, 0, true);
  manager().SendNotification(b_, L"second", 0, 0, true);
  EXPECT_TRUE(log_.entries().empty());
  int posted = 0;
  MSG msg;
  // The filter takes only this one message kind, so the loop ends as soon as no further post is
  // waiting.
  while (::PeekMessageW(&msg, hwnd(), WM_ASYNC_NOTIFY, WM_ASYNC_NOTIFY, PM_REMOVE)) {
    ++posted;
    ::DispatchMessageW(&msg);
  }
  EXPECT_EQ(posted, 1);
  EXPECT_THAT(log_.entries(), ElementsAre("notify:first:a", "notify:second:b"));
}

// A queued notification points to its sender, which may be deleted before delivery. The manager
// must clear that pointer, so listeners have to expect a null sender.
TEST_F(ManagerTest, QueuedNotificationOfADestroyedSenderArrivesWithoutIt) {
  FirstPaint();
  PumpMessages(20);
  log_.Clear();
  manager().SendNotification(c_, L"gone", 0, 0, true);
  inner_->Remove(c_);  // Deletes c at once or through the manager.
  PumpUntil([&] { return !log_.With("notify:gone").empty(); });
  // The notification still arrives once, only without its sender.
  EXPECT_THAT(log_.With("notify:gone"), ElementsAre("notify:gone:null"));
  EXPECT_EQ(manager().FindControlByName(L"c"), nullptr);
}

TEST_F(ManagerTest, ScheduledDeletionHappensOnALaterTurn) {
  FirstPaint();
  ProbeControl* loose = new ProbeControl(&log_, L"loose");
  // The counter is static and runs on through all tests, so only its difference means anything.
  const int before = ProbeControl::destroyed;
  manager().ScheduleDelete(loose);
  // Not deleted inside the call: the control may be the one whose handler is running at the
  // moment.
  EXPECT_EQ(ProbeControl::destroyed, before);
  EXPECT_TRUE(PumpUntil([&] { return ProbeControl::destroyed == before + 1; }));
}

// Notifications carry the virtual window name of the sender's container. The field stays empty
// until some control has been given a name.
TEST_F(ManagerTest, VirtualWindowNamesAreFilledOnceInUse) {
  FirstPaint();
  manager().SendNotification(c_, L"plain");
  EXPECT_TRUE(listener_.received.back().virtualWnd.IsEmpty());
  inner_->SetVirtualWnd(L"panel");
  manager().SendNotification(c_, L"named");
  // The name was set on inner and the sender is c, so it is found by going up from the sender
  // through its parents.
  EXPECT_EQ(listener_.received.back().virtualWnd, StringW(L"panel"));
}

TEST(ManagerTreeTest, InstallingARootInitialisesEveryControlOnce) {
  EventLog log;
  HostWindow host;
  ASSERT_TRUE(host.Open(60, 60));
  // Counts the calls of one control. Root and child have separate counters, so a double call on
  // one cannot hide a missing call on the other.
  struct Counter {
    int calls = 0;
    bool OnInit(void*) {
      ++calls;
      return true;
    }
  } rootInits, childInits;
  ProbeLayout* root = new ProbeLayout(&log, L"root");
  ProbeControl* child = new ProbeControl(&log, L"child");
  root->Add(child);
  // Connected before the root is installed, because installing it is what runs the initialisation.
  root->OnInit.Add(MakeDelegate(&rootInits, &Counter::OnInit));
  child->OnInit.Add(MakeDelegate(&childInits, &Counter::OnInit));
  host.manager.SetRootControl(root);
  EXPECT_EQ(rootInits.calls, 1);
  EXPECT_EQ(childInits.calls, 1);

  // A new root replaces the old one, which goes on a later turn.
  const int destroyed = ProbeControl::destroyed;
  ProbeLayout* second = new ProbeLayout(&log, L"second");
  host.manager.SetRootControl(second);
  EXPECT_EQ(host.manager.GetRoot(), second);
  // The old tree is still alive here, so a handler inside it could replace the root without being
  // deleted while it runs.
  EXPECT_EQ(ProbeControl::destroyed, destroyed);
  // The old tree consists of a layout and one probe. The counter belongs to the probe class, so it
  // rises by 1.
  EXPECT_TRUE(PumpUntil([&] { return ProbeControl::destroyed == destroyed + 1; }));
}

TEST_F(ManagerTest, FindsControlsByNamePointAndClass) {
  FirstPaint();
  EXPECT_EQ(manager().FindControlByName(L"b"), b_);
  EXPECT_EQ(manager().FindControlByName(L"B"), nullptr);
  // The point lies in inner as well as in c. The innermost control is the answer, and at y 140,
  // where no child lies, it is the root.
  EXPECT_EQ(manager().FindControlAt(POINT{5, 75}), c_);
  EXPECT_EQ(manager().FindControlAt(POINT{5, 140}), root_);
  CPointerArray* probes = manager().FindControlsByClass(nullptr, L"Probe");
  ASSERT_EQ(probes->GetSize(), 3);
  // The search goes through the tree in order, so the first match is a. c is found too although it
  // is nested.
  EXPECT_EQ(probes->GetAt(0), a_);
  // The star matches every class, and the control where the search starts counts as well: inner
  // and c.
  EXPECT_EQ(manager().FindControlsByClass(inner_, L"*")->GetSize(), 2);
}

// Windows sends the messages of a child control to its parent. The manager passes them back to the
// child with a changed number, so that the child can answer for itself.
TEST_F(ManagerTest, ReflectsControlMessagesToTheChildWindow) {
  struct Child : CWindowWnd {
    const wchar_t* WindowClassName() const override { return L"DovraTestReflect"; }
    LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
      if (message >= WM_REFLECT_BASE) received.push_back(message);
      // A nonzero answer becomes the result and marks the message as handled.
      if (message == WM_REFLECT_COMMAND) return 7;
      return CWindowWnd::ProcessMessage(message, wParam, lParam);
    }
    std::vector<UINT> received;
  } child;
  ASSERT_NE(child.Create(hwnd(), L"", WS_CHILD, 0, 0, 0, 10, 10), nullptr);
  LRESULT result = 0;
  // For WM_COMMAND the child's window handle is in lParam. That is how the manager knows where to
  // send it back.
  EXPECT_TRUE(
      manager().HandleWindowMessage(WM_COMMAND, 1, reinterpret_cast<LPARAM>(child.GetHWND()), result));
  EXPECT_EQ(result, 7);
  EXPECT_FALSE(
      manager().HandleWindowMessage(WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(child.GetHWND()), result))
      << "a zero answer leaves the message unhandled";
  // For WM_NOTIFY the child is named in the header instead, in its first field.
  NMHDR header = {child.GetHWND(), 1, 0};
  EXPECT_TRUE(manager().HandleWindowMessage(WM_NOTIFY, 1, reinterpret_cast<LPARAM>(&header), result));
  // Each number is the original message plus 0x2000: 0x0111 for the command, 0x0138 for the static
  // colour and 0x004E for the notification.
  EXPECT_THAT(child.received, ElementsAre(0x2111u, 0x2138u, 0x204Eu));
  ::DestroyWindow(child.GetHWND());
}

// A window destroyed with its manager releases its tree, fonts, timers and
// tooltip.
TEST(ManagerLifeTest, DestructionReleasesEverything) {
  // The counter runs across all tests, so the value before is kept for comparison.
  const int destroyedBefore = ProbeControl::destroyed;
  EventLog log;
  HFONT font = nullptr;
  HWND tip = nullptr;
  {
    HostWindow host;
    ASSERT_TRUE(host.Open(120, 90));
    ProbeLayout* root = new ProbeLayout(&log, L"root");
    ProbeControl* a = new ProbeControl(&log, L"a", kControlFlagTabStop);
    root->Add(a);
    host.manager.SetRootControl(root);
    // The handle is kept outside the block to ask GDI about it once the manager is gone.
    font = host.manager.AddFont(1, L"Tahoma", 14, false, false, false);
    ASSERT_NE(font, nullptr);
    ::UpdateWindow(host.GetHWND());
    // Left running on purpose, like the notification queued below: the window has to be able to
    // close while both are pending.
    ASSERT_TRUE(host.manager.StartTimer(a, 1, 60000));
    a->SetToolTip(L"tip");
    ::SendMessageW(host.GetHWND(), WM_MOUSEHOVER, 0, MAKELPARAM(5, 5));
    tip = ::FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr);
    ASSERT_NE(tip, nullptr);
    host.manager.SendNotification(a, L"late", 0, 0, true);
    // Destroys the window while the host object still exists. The block then ends and the manager
    // goes with it.
    host.Destroy();
  }
  // Of the tree only the probe a is counted, not the layout that held it.
  EXPECT_EQ(ProbeControl::destroyed, destroyedBefore + 1);
  EXPECT_EQ(::GetObjectType(font), 0u) << "the window's font is deleted";
  EXPECT_FALSE(::IsWindow(tip));
  PumpMessages(20);  // A queued notification of the gone manager goes nowhere.
}

TEST(LayeredTest, OpacityMakesTheWindowLayeredWithAConstantAlpha) {
  HostWindow host;
  ASSERT_TRUE(host.Open(80, 60));
  host.manager.SetOpacity(128);
  EXPECT_NE(::GetWindowLongPtrW(host.GetHWND(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  BYTE alpha = 0;
  DWORD flags = 0;
  // This call succeeds only when the window has a constant alpha. It would fail for a window drawn
  // through UpdateLayeredWindow, so it tells the two kinds of layering apart.
  ASSERT_TRUE(::GetLayeredWindowAttributes(host.GetHWND(), nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 128);
  EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
  EXPECT_EQ(host.manager.GetOpacity(), 128);
}

TEST(LayeredTest, ChildWindowsAreNeverLayered) {
  HostWindow host;
  ASSERT_TRUE(host.Open(80, 60));
  struct Child : CWindowWnd {
    const wchar_t* WindowClassName() const override { return L"DovraTestLayeredChild"; }
  } child;
  ASSERT_NE(child.Create(host.GetHWND(), L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 20, 20), nullptr);
  // A second manager bound to the child window. The host's own manager is used below for
  // comparison.
  CPaintManagerUI manager;
  manager.BindWindow(child.GetHWND());
  manager.SetLayered(true);
  // The request is ignored and the flag stays false, so painting continues in the ordinary way.
  EXPECT_FALSE(manager.IsLayered());
  host.manager.SetLayered(true);
  // The same call on a top-level window takes effect, so the refusal above comes from the window
  // being a child.
  EXPECT_TRUE(host.manager.IsLayered());
  ::DestroyWindow(child.GetHWND());
}

// A layered window paints through UpdateLayeredWindow; growing it while
// its tree cannot lay out (hidden root) must rebuild the pixel buffer
// before the alpha passes walk it.
// The colour on screen at a point (opaque pixels of a layered window show
// as painted, also under Wine).
DWORD ScreenColor(int x, int y) {
  const ppx::base::ScopedGetDC screen(nullptr);
  const COLORREF color = ::GetPixel(screen.Get(), x, y);
  // A COLORREF keeps red in the lowest byte. The bytes are turned around to match the 0xRRGGBB
  // values in the tests: red is read as 0x0000FF and returned as 0xFF0000.
  return (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
}

TEST(LayeredTest, LayeredPaintingSurvivesAGrowingWindow) {
  EventLog log;
  HostWindow host;
  // Read back from the screen: a corner of the display that no other test
  // program puts a window on (they run at the same time), above them all.
  const POINT origin = {960, 780};
  ASSERT_TRUE(host.Open(80, 60, origin.x, origin.y));
  ::SetWindowPos(host.GetHWND(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ProbeLayout* root = new ProbeLayout(&log, L"root");
  ProbeControl* a = new ProbeControl(&log, L"a");
  // a has no fixed height and fills the whole root, so every point of the window should show this
  // red.
  a->SetBkColor(0xFFFF0000);
  root->Add(a);
  host.manager.SetRootControl(root);
  host.manager.SetLayered(true);
  ::UpdateWindow(host.GetHWND());
  ::UpdateWindow(host.GetHWND());
  EXPECT_NE(::GetWindowLongPtrW(host.GetHWND(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
  EXPECT_GE(log.IndexOf("paint:a"), 0);
  EXPECT_EQ(ScreenColor(origin.x + 5, origin.y + 5), 0xFF0000u);

  // The hidden root keeps the tree from being laid out while the window grows from 80 x 60 to 300
  // x 240. A buffer still sized for the old area would be overrun by the passes over the new one.
  root->SetVisible(false);
  ::UpdateWindow(host.GetHWND());
  ::SetWindowPos(host.GetHWND(), nullptr, 0, 0, 300, 240, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  host.manager.InvalidateAll();
  ::UpdateWindow(host.GetHWND());
  root->SetVisible(true);
  // Makes sure that the paint entry checked below comes from the grown window.
  log.Clear();
  ::UpdateWindow(host.GetHWND());
  ::UpdateWindow(host.GetHWND());
  EXPECT_GE(log.IndexOf("paint:a"), 0);
  EXPECT_EQ(a->GetPos(), CUiRect(0, 0, 300, 240));
  // The point 290,230 lies outside the old 80 x 60 area, so it can only be red if the new buffer
  // was presented in full.
  EXPECT_EQ(ScreenColor(origin.x + 290, origin.y + 230), 0xFF0000u) << "the grown area is presented";

  // Back to ordinary painting.
  host.manager.SetLayered(false);
  EXPECT_EQ(::GetWindowLongPtrW(host.GetHWND(), GWL_EXSTYLE) & WS_EX_LAYERED, 0);
}

// Native child windows of a layered window are printed into its image; a
// child that is gone is dropped from the list.
TEST(LayeredTest, NativeChildWindowsArePrintedIntoTheImage) {
  EventLog log;
  HostWindow host;
  ASSERT_TRUE(host.Open(100, 80));
  ProbeLayout* root = new ProbeLayout(&log, L"root");
  ProbeControl* owner = new ProbeControl(&log, L"owner");
  root->Add(owner);
  host.manager.SetRootControl(root);
  host.manager.SetLayered(true);
  struct Native : CWindowWnd {
    const wchar_t* WindowClassName() const override { return L"DovraTestNative"; }
    LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
      // Counts how often the window is asked to draw itself into a given context. An ordinary
      // paint does not send this message.
      if (message == WM_PRINT) ++prints;
      return CWindowWnd::ProcessMessage(message, wParam, lParam);
    }
    int prints = 0;
  } native;
  ASSERT_NE(native.Create(host.GetHWND(), L"", WS_CHILD | WS_VISIBLE, 0, 10, 10, 30, 20), nullptr);
  // The native window is registered together with the control it belongs to. The manager does not
  // look for child windows on its own here.
  ASSERT_TRUE(host.manager.AddNativeWindow(owner, native.GetHWND()));
  ::UpdateWindow(host.GetHWND());
  ::UpdateWindow(host.GetHWND());
  EXPECT_GE(native.prints, 1);

  ::DestroyWindow(native.GetHWND());
  // Forces another paint, during which the manager comes across the dead handle and drops it.
  host.manager.InvalidateAll();
  ::UpdateWindow(host.GetHWND());
  EXPECT_FALSE(host.manager.RemoveNativeWindow(native.GetHWND())) << "already dropped";
}

TEST(ManagerLoopTest, RunsUiTasksAndStopsAtQuit) {
  int ran = 0;
  // Posted from inside the loop, once the UI thread is known.
  HostWindow host;
  ASSERT_TRUE(host.Open(50, 50));
  // Runs inside the message loop, so the task is posted from the thread that the loop has made the
  // UI thread.
  host.onMessage = [&](UINT message, WPARAM, LPARAM) {
    if (message != WM_APP + 7) return;
    // Posting only queues the task. The loop runs it afterwards, and the quit message it posts
    // ends the loop.
    EXPECT_TRUE(PostUiTask(ppx::base::OnceCallback([&] {
      ++ran;
      ::PostQuitMessage(0);
    })));
  };
  ::PostMessageW(host.GetHWND(), WM_APP + 7, 0, 0);
  // Returns only after a quit message, so if the task did not run, the test would hang here and
  // not fail.
  CPaintManagerUI::RunMessageLoop();
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(GetUiThreadId(), ::GetCurrentThreadId());
}

}  // namespace
}  // namespace test
}  // namespace Dovra
