/*
 * Tests the scroll bar by feeding it events directly and reading back its rectangles, states and
 * position. For each test the fixture makes a new bar the root of a manager bound to a hidden
 * window, so layout, timers and notifications work with nothing on screen. Time does not have to
 * pass, because timer events are sent by hand in place of the repeat timer. The last test does
 * without the fixture: it puts the bar in a container and checks that the container scrolls by its
 * own step.
 */
#include "ui/core/ScrollBarUI.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/draw_test_support.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/VerticalLayoutUI.h"

namespace Dovra {
namespace {

using test::DibSurface;

// Counts "scroll" notifications and the senders.
class ScrollListener : public INotifyUI {
 public:
  void Notify(Notification& msg) override {
    if (msg.type == StringW(L"scroll")) senders.push_back(msg.sender);
  }
  std::vector<CControlUI*> senders;
};

// A hidden window with a manager, holding one free-standing bar.
class ScrollBarTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    manager_ = std::make_unique<CPaintManagerUI>();
    manager_->BindWindow(window_);
    manager_->AddNotifyListener(&listener_);
    bar_ = new CScrollBarUI;
    ASSERT_TRUE(manager_->SetRootControl(bar_));
  }
  void TearDown() override {
    // The manager goes first, while the window it is bound to still exists, and takes the bar with
    // it; bar_ must not be used afterwards.
    manager_.reset();
    DestroyWindow(window_);
  }

  // Calls the bar's handler without hit testing by the manager, so a test can send a point outside
  // the bar, as happens during a drag.
  void Send(int kind, POINT point, WPARAM wParam = 0) {
    ControlEvent event;
    event.type = kind;
    event.sender = bar_;
    event.mouse = point;
    event.wParam = wParam;
    bar_->HandleEvent(event);
  }
  void Tick() { Send(kEventTimer, POINT{0, 0}, CScrollBarUI::kRepeatTimerId); }
  bool RepeatTimerRuns() {
    // Stopping answers whether it ran; start it again to leave it as found.
    const bool ran = manager_->StopTimer(bar_, CScrollBarUI::kRepeatTimerId);
    if (ran) manager_->StartTimer(bar_, CScrollBarUI::kRepeatTimerId, CScrollBarUI::kRepeatElapse);
    return ran;
  }

  HWND window_ = nullptr;
  std::unique_ptr<CPaintManagerUI> manager_;
  ScrollListener listener_;
  CScrollBarUI* bar_ = nullptr;  // Owned by the manager as its root.
};

TEST_F(ScrollBarTest, PlacesButtonsAndThumb) {
  // Three cases traced. Middle: the track of 168 less the thumb of 112 leaves 56, and 50 of 100
  // gives 28, so the thumb starts at 16 + 28 = 44. No first button: the track is 184 and 200 * 184
  // / 300 = 122. No buttons: 200 * 200 / 300 = 133, and at the end of the range the thumb starts
  // at 200 - 133 = 67.
  struct Case {
    const char* what;
    bool horizontal;
    int length;
    int range;
    int position;
    bool button1;
    bool button2;
    // Along the bar: button 1, thumb and button 2 as [from, to).
    int b1From, b1To, thumbFrom, thumbTo, b2From, b2To;
  } const cases[] = {
      // L 200, F 168: thumb max(200 * 168 / 300, 16) = 112.
      {"top", false, 200, 100, 0, true, true, 0, 16, 16, 128, 184, 200},
      {"middle", false, 200, 100, 50, true, true, 0, 16, 44, 156, 184, 200},
      {"bottom", false, 200, 100, 100, true, true, 0, 16, 72, 184, 184, 200},
      {"horizontal", true, 200, 100, 100, true, true, 0, 16, 72, 184, 184, 200},
      {"range 0 fills the track", false, 200, 0, 0, true, true, 0, 16, 16, 184, 184, 200},
      {"long content keeps the thumb at its thickness", false, 200, 100000, 0, true, true, 0, 16, 16, 32, 184,
       200},
      {"no first button", false, 200, 100, 0, false, true, 0, 0, 0, 122, 184, 200},
      {"no buttons", true, 200, 100, 100, false, false, 0, 0, 67, 200, 200, 200},
      // Shorter than a thumb fits: shrunken buttons (min(16, 24 / 2)), no thumb.
      {"too short", false, 24, 100, 0, true, true, 0, 12, 0, 0, 12, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One bar serves all the cases, so each property is set anew. The range comes before the
    // position because the position is clamped to the range.
    bar_->SetHorizontal(c.horizontal);
    bar_->SetShowButton1(c.button1);
    bar_->SetShowButton2(c.button2);
    bar_->SetScrollRange(c.range);
    bar_->SetScrollPos(c.position);
    // The bar at (10, 20), 16 thick.
    bar_->SetPos(c.horizontal ? RECT{10, 20, 10 + c.length, 36} : RECT{10, 20, 26, 20 + c.length});
    const int origin = c.horizontal ? 10 : 20;
    auto from = [&](const RECT& r) { return (c.horizontal ? r.left : r.top) - origin; };
    auto to = [&](const RECT& r) { return (c.horizontal ? r.right : r.bottom) - origin; };
    EXPECT_EQ(from(bar_->GetButton1Rect()), c.b1From);
    EXPECT_EQ(to(bar_->GetButton1Rect()), c.b1To);
    EXPECT_EQ(from(bar_->GetButton2Rect()), c.b2From);
    EXPECT_EQ(to(bar_->GetButton2Rect()), c.b2To);
    if (c.thumbFrom == c.thumbTo) {
      EXPECT_TRUE(IsRectEmpty(&bar_->GetThumbRect()));
    } else {
      EXPECT_EQ(from(bar_->GetThumbRect()), c.thumbFrom);
      EXPECT_EQ(to(bar_->GetThumbRect()), c.thumbTo);
      EXPECT_EQ(bar_->GetThumbRect().GetWidth(), c.horizontal ? c.thumbTo - c.thumbFrom : 16);
    }
  }
}

TEST_F(ScrollBarTest, ThicknessFollowsTheScale) {
  // At 144 DPI the thickness of 16 becomes 16 * 1.5 = 24, so the track is 300 - 48 = 252 long. The
  // 400 below is the length plus the default range of 100.
  manager_->GetDpiScaler()->SetDpi(144);
  bar_->SetPos(RECT{0, 0, 24, 300});
  EXPECT_EQ(bar_->GetButton1Rect(), CUiRect(0, 0, 24, 24));
  EXPECT_EQ(bar_->GetButton2Rect(), CUiRect(0, 276, 24, 300));
  // 300 * 252 / 400 = 189.
  EXPECT_EQ(bar_->GetThumbRect(), CUiRect(0, 24, 24, 213));
}

TEST_F(ScrollBarTest, RangeAndPositionStayInBounds) {
  bar_->SetScrollRange(50);
  bar_->SetScrollPos(80);
  EXPECT_EQ(bar_->GetScrollPos(), 50);
  bar_->SetScrollPos(-3);
  EXPECT_EQ(bar_->GetScrollPos(), 0);
  bar_->SetScrollPos(40);
  bar_->SetScrollRange(30);
  EXPECT_EQ(bar_->GetScrollPos(), 30);
  // A negative range counts as 0, which leaves 0 as the one valid position.
  bar_->SetScrollRange(-5);
  EXPECT_EQ(bar_->GetScrollRange(), 0);
  EXPECT_EQ(bar_->GetScrollPos(), 0);
}

TEST_F(ScrollBarTest, Attributes) {
  bar_->SetAttribute(L"HOR", L"true");
  EXPECT_TRUE(bar_->IsHorizontal());
  // The fixed thickness of 16 changes sides with the orientation, and the other side goes back to
  // 0.
  EXPECT_EQ(bar_->GetFixedHeight(), 16);
  EXPECT_EQ(bar_->GetFixedWidth(), 0);
  // The range goes first: under the default range of 100 a value of 120 would be clamped.
  bar_->SetAttribute(L"range", L"400");
  bar_->SetAttribute(L"value", L"120");
  bar_->SetAttribute(L"linesize", L"20");
  bar_->SetAttribute(L"showbutton2", L"false");
  EXPECT_EQ(bar_->GetScrollRange(), 400);
  EXPECT_EQ(bar_->GetScrollPos(), 120);
  EXPECT_EQ(bar_->GetLineSize(), 20);
  EXPECT_FALSE(bar_->GetShowButton2());
  // A line size of 0 would make a step that never moves and a zero divisor
  // for whoever divides by it: it is ignored.
  bar_->SetAttribute(L"linesize", L"0");
  bar_->SetAttribute(L"linesize", L"-4");
  EXPECT_EQ(bar_->GetLineSize(), 20);
  bar_->SetAttribute(L"hor", L"false");
  EXPECT_EQ(bar_->GetFixedWidth(), 16);
  EXPECT_EQ(bar_->GetFixedHeight(), 0);
  EXPECT_EQ(bar_->GetInterfaceByName(L"scrollbar"), bar_);
  EXPECT_EQ(bar_->GetClassName(), StringW(L"ScrollBar"));
}

TEST_F(ScrollBarTest, HoldingAnArrowRepeatsAfterTheDelay) {
  bar_->SetPos(RECT{0, 0, 16, 200});
  // The second button covers 184 to 200. The press moves at once by the default line step of 8 and
  // starts the timer, whose first ticks only count down the delay.
  Send(kEventButtonDown, POINT{8, 190});  // button 2
  EXPECT_EQ(bar_->GetScrollPos(), 8) << "one step at the press";
  EXPECT_EQ(listener_.senders.size(), 1u);
  EXPECT_TRUE(bar_->GetButton2State() & CScrollBarUI::kStatePushed);
  EXPECT_TRUE(RepeatTimerRuns());
  for (int tick = 1; tick <= 5; ++tick) Tick();
  EXPECT_EQ(bar_->GetScrollPos(), 8) << "nothing for the first 250 ms";
  EXPECT_EQ(listener_.senders.size(), 1u);
  Tick();
  EXPECT_EQ(bar_->GetScrollPos(), 16) << "the sixth tick repeats";
  Tick();
  EXPECT_EQ(bar_->GetScrollPos(), 24);
  EXPECT_THAT(listener_.senders, testing::Each(bar_));
  EXPECT_EQ(listener_.senders.size(), 3u);

  Send(kEventButtonUp, POINT{8, 190});
  EXPECT_FALSE(bar_->GetButton2State() & CScrollBarUI::kStatePushed);
  EXPECT_FALSE(RepeatTimerRuns());
  EXPECT_EQ(listener_.senders.size(), 3u) << "releasing sends nothing";

  Send(kEventButtonDown, POINT{8, 4});  // button 1
  EXPECT_EQ(bar_->GetScrollPos(), 16);
  Send(kEventButtonUp, POINT{8, 4});
}

TEST_F(ScrollBarTest, ADraggedThumbMovesOnTheTimer) {
  bar_->SetPos(RECT{0, 0, 16, 200});  // thumb 16..128
  Send(kEventButtonDown, POINT{8, 50});
  EXPECT_TRUE(bar_->GetThumbState() & CScrollBarUI::kStateDragging);
  Send(kEventMouseMove, POINT{8, 78});
  EXPECT_EQ(bar_->GetScrollPos(), 0) << "not on the mouse move";
  Tick();
  // 28 pixels of a 200 - 32 - 112 = 56 pixel track are half the range.
  EXPECT_EQ(bar_->GetScrollPos(), 50);
  // The pointer is now 250 below the press, which would be 250 * 100 / 56 = 446 in scroll units,
  // far past the end.
  Send(kEventMouseMove, POINT{8, 300});
  Tick();
  EXPECT_EQ(bar_->GetScrollPos(), 100) << "clamped to the range";
  Send(kEventButtonUp, POINT{8, 300});
  EXPECT_EQ(bar_->GetThumbState() & (CScrollBarUI::kStatePushed | CScrollBarUI::kStateDragging), 0u);
}

TEST_F(ScrollBarTest, ATrackPressPagesTowardThePoint) {
  // With this range the thumb is 200 * 168 / 1200 = 28 long, from 16 to 44. After one page down it
  // starts at 16 + 140 * 200 / 1000 = 44, so the point at 17 lies above it and pages back by 200
  // to 0.
  bar_->SetScrollRange(1000);
  bar_->SetPos(RECT{0, 0, 16, 200});
  Send(kEventButtonDown, POINT{8, 180});  // below the thumb
  EXPECT_EQ(bar_->GetScrollPos(), 200) << "a page is the bar's length without an owner";
  Send(kEventButtonUp, POINT{8, 180});
  Send(kEventButtonDown, POINT{8, 17});  // above the thumb
  EXPECT_EQ(bar_->GetScrollPos(), 0);
  Send(kEventButtonUp, POINT{8, 17});
}

TEST_F(ScrollBarTest, HoverAndDisable) {
  bar_->SetPos(RECT{0, 0, 16, 200});
  // Entering makes button 1 hot although the pointer is over the thumb at 16 to 128. The thumb's
  // own state follows the pointer and is gone at 150.
  Send(kEventMouseEnter, POINT{8, 50});
  EXPECT_TRUE(bar_->GetButton1State() & CScrollBarUI::kStateHot);
  EXPECT_TRUE(bar_->GetThumbState() & CScrollBarUI::kStateHot);
  Send(kEventMouseMove, POINT{8, 150});
  EXPECT_FALSE(bar_->GetThumbState() & CScrollBarUI::kStateHot);
  Send(kEventMouseLeave, POINT{-1, -1});
  EXPECT_FALSE(bar_->GetButton1State() & CScrollBarUI::kStateHot);

  // Hot again, so that disabling has a state to clear.
  Send(kEventMouseEnter, POINT{8, 50});
  bar_->SetEnabled(false);
  EXPECT_EQ(bar_->GetButton1State() | bar_->GetButton2State() | bar_->GetThumbState(), 0u);
  Send(kEventButtonDown, POINT{8, 190});
  EXPECT_EQ(bar_->GetScrollPos(), 0);
  EXPECT_TRUE(listener_.senders.empty());
}

TEST_F(ScrollBarTest, WithoutImagesDrawsOutlines) {
  bar_->SetPos(RECT{0, 0, 16, 200});
  DibSurface surface(16, 200, 0xFFFFFFFF);
  bar_->Paint(surface.dc(), RECT{0, 0, 16, 200}, nullptr);
  const DWORD outline = 0x85E4FF;
  EXPECT_EQ(surface.Rgb(0, 0), outline) << "button 1";
  EXPECT_EQ(surface.Rgb(15, 199), outline) << "button 2";
  // The thumb runs from 16 to 128, so 60 is on its left edge, while 150 is bare track between the
  // thumb and the second button at 184.
  EXPECT_EQ(surface.Rgb(0, 60), outline) << "thumb side";
  EXPECT_EQ(surface.Rgb(8, 150), 0xFFFFFFu) << "the track stays unpainted";
}

// The bar of a container scrolls the container.
TEST(ScrollBarOwner, ScrollsItsContainer) {
  HWND window = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  {
    // The inner scope destroys the manager, and the tree with it, before the window goes.
    CPaintManagerUI manager;
    manager.BindWindow(window);
    auto* layout = new CVerticalLayoutUI;
    manager.SetRootControl(layout);
    layout->EnableScrollBar(true, false);
    // A step other than the bar's default of 8, so the checks below tell whose step is used.
    layout->SetScrollStepSize(10);
    for (int i = 0; i < 10; ++i) {
      auto* child = new CControlUI;
      child->SetFixedHeight(50);
      layout->Add(child);
    }
    layout->SetPos(RECT{0, 0, 100, 100});
    CScrollBarUI* bar = layout->GetVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->IsVisible());
    ASSERT_EQ(bar->GetOwner(), layout);
    // Ten children of 50 make 500, and 100 of that is in view, which leaves 400 to scroll.
    EXPECT_EQ(bar->GetScrollRange(), 400);

    const RECT down = bar->GetButton2Rect();
    ControlEvent press;
    press.type = kEventButtonDown;
    press.sender = bar;
    press.mouse = POINT{down.left + 2, down.top + 2};
    bar->HandleEvent(press);
    EXPECT_EQ(layout->GetScrollPos().cy, 10);
    EXPECT_EQ(bar->GetScrollPos(), 10);
    // Ends the press, so that the wheel event below doesn't arrive while the arrow is held.
    press.type = kEventButtonUp;
    bar->HandleEvent(press);

    // A wheel over the bar goes to the container.
    ControlEvent wheel;
    wheel.type = kEventScrollWheel;
    wheel.sender = bar;
    // The low word carries the direction; one line down adds the container's step of 10 to the 10
    // already scrolled.
    wheel.wParam = MAKEWPARAM(SB_LINEDOWN, 0);
    bar->HandleEvent(wheel);
    EXPECT_EQ(layout->GetScrollPos().cy, 20);
  }
  DestroyWindow(window);
}

}  // namespace
}  // namespace Dovra
