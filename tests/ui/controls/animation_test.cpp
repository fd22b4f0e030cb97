// The frame-animation helper, the animated tab layout and the fading button,
// driven by the paint manager's timers through the real message loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls_test_support.h"
#include "tests/support/draw_test_support.h"
#include "ui/controls/AnimationTabLayoutUI.h"
#include "ui/controls/FadeButtonUI.h"
#include "ui/controls/UIAnimation.h"
#include "ui/core/ControlFactory.h"
#include "ui/core/LayoutBuilder.h"
#include "ui/core/TabLayoutUI.h"

namespace Dovra {
namespace {

using test::ControlHost;
using test::DibSurface;
using test::EventLog;
using test::LogListener;
using test::PumpUntil;
using Log = std::vector<std::string>;

// A leaf control that animates and logs its hooks: "start:<id>:<first>",
// "step:<id>:<frame>/<total>", "stop:<id>". A test can act inside a hook.
class AnimatedProbe : public CControlUI, public CUIAnimation {
 public:
  AnimatedProbe() : CUIAnimation(this) {}
  ~AnimatedProbe() override { ++destroyed; }

  void HandleEvent(ControlEvent& event) override {
    if (event.type == kEventTimer) OnAnimationElapse(static_cast<int>(event.wParam));
    CControlUI::HandleEvent(event);
  }
  void OnAnimationStart(int id, bool first) override {
    log.push_back("start:" + std::to_string(id) + ":" + (first ? "first" : "again"));
  }
  void OnAnimationStep(int total, int current, int id) override {
    log.push_back("step:" + std::to_string(id) + ":" + std::to_string(current) + "/" + std::to_string(total));
    if (onStep) onStep(total, current, id);
  }
  void OnAnimationStop(int id) override {
    log.push_back("stop:" + std::to_string(id));
    if (onStop) onStop(id);
  }

  Log log;
  std::function<void(int, int, int)> onStep;
  std::function<void(int)> onStop;
  static int destroyed;
};

int AnimatedProbe::destroyed = 0;

Log Steps(int id, int total) {
  Log steps;
  for (int frame = 0; frame <= total; ++frame) {
    steps.push_back("step:" + std::to_string(id) + ":" + std::to_string(frame) + "/" + std::to_string(total));
  }
  return steps;
}

TEST(Animation, RunsEveryFrameOnTheTimerThenEnds) {
  ControlHost host;
  AnimatedProbe* probe = host.Add(new AnimatedProbe);
  host.Show();

  ASSERT_TRUE(probe->StartAnimation(10, 15, 3));
  EXPECT_TRUE(probe->IsAnimationRunning(3));
  EXPECT_EQ(probe->GetCurrentFrame(3), 0);
  ASSERT_TRUE(PumpUntil([&] { return !probe->IsAnimationRunning(3); }));

  // Frames 0 to 15: sixteen steps between one start and one stop.
  Log expected = {"start:3:first"};
  const Log steps = Steps(3, 15);
  expected.insert(expected.end(), steps.begin(), steps.end());
  expected.push_back("stop:3");
  EXPECT_EQ(probe->log, expected);
  EXPECT_EQ(probe->GetCurrentFrame(3), -1);
  // The timer went with the animation: nothing more arrives.
  probe->log.clear();
  test::PumpMessages(80);
  EXPECT_TRUE(probe->log.empty());
  EXPECT_FALSE(host.manager().StopTimer(probe, 3));
  // The id can be used again.
  EXPECT_TRUE(probe->StartAnimation(10, 2, 3));
  probe->StopAnimation(3);
  EXPECT_FALSE(probe->IsAnimationRunning(3));
}

TEST(Animation, RefusesBadStartsAndKeepsTheRunningOne) {
  ControlHost host;
  AnimatedProbe* probe = host.Add(new AnimatedProbe);
  host.Show();
  ASSERT_TRUE(probe->StartAnimation(1000, 5, 1));
  ASSERT_TRUE(probe->SetCurrentFrame(4, 1));
  EXPECT_FALSE(probe->StartAnimation(10, 9, 1)) << "the id already runs";
  EXPECT_EQ(probe->GetCurrentFrame(1), 4) << "the running animation is untouched";

  struct Case {
    int elapse;
    int frames;
  } bad[] = {{0, 5}, {-1, 5}, {10, 0}, {10, -3}};
  for (const Case& c : bad) {
    SCOPED_TRACE(std::to_string(c.elapse) + "ms x" + std::to_string(c.frames));
    EXPECT_FALSE(probe->StartAnimation(c.elapse, c.frames, 2));
    EXPECT_FALSE(probe->IsAnimationRunning(2));
  }
  // Frames outside 0..total, or of an id that does not run, are refused.
  EXPECT_FALSE(probe->SetCurrentFrame(6, 1));
  EXPECT_FALSE(probe->SetCurrentFrame(-1, 1));
  EXPECT_TRUE(probe->SetCurrentFrame(5, 1));
  EXPECT_FALSE(probe->SetCurrentFrame(0, 7));

  // A control without a manager cannot run timers.
  AnimatedProbe loose;
  EXPECT_FALSE(loose.StartAnimation(10, 5, 1));
  loose.StopAnimation(0);

  // Id 0 stops them all.
  ASSERT_TRUE(probe->StartAnimation(1000, 5, 2));
  probe->StopAnimation(0);
  EXPECT_FALSE(probe->IsAnimationRunning(1));
  EXPECT_FALSE(probe->IsAnimationRunning(2));
}

TEST(Animation, LaterLoopsBeginAtFrameOneWithoutAStartHook) {
  ControlHost host;
  AnimatedProbe* probe = host.Add(new AnimatedProbe);
  host.Show();
  ASSERT_TRUE(probe->StartAnimation(10, 2, 4, true));
  ASSERT_TRUE(PumpUntil([&] { return probe->log.size() >= 9; }));
  probe->StopAnimation(4);
  probe->log.resize(9);
  EXPECT_EQ(probe->log, Log({"start:4:first", "step:4:0/2", "step:4:1/2", "step:4:2/2", "stop:4",
                             "step:4:1/2", "step:4:2/2", "stop:4", "step:4:1/2"}));
}

// Hooks may end or restart their own animation: the helper must not touch
// the record it had before the hook.
TEST(Animation, HooksMayStopOrRestartTheirAnimation) {
  ControlHost host;
  AnimatedProbe* probe = host.Add(new AnimatedProbe);
  host.Show();

  probe->onStep = [&](int, int current, int id) {
    if (current == 2) probe->StopAnimation(id);
  };
  ASSERT_TRUE(probe->StartAnimation(10, 8, 5));
  ASSERT_TRUE(PumpUntil([&] { return !probe->IsAnimationRunning(5); }));
  EXPECT_EQ(probe->log, Log({"start:5:first", "step:5:0/8", "step:5:1/8", "step:5:2/8"}));

  // A stop hook that starts the same id again: the new run is its own,
  // from frame 0 with a first start.
  probe->log.clear();
  probe->onStep = nullptr;
  int restarts = 0;
  probe->onStop = [&](int id) {
    if (restarts++ == 0) {
      probe->StopAnimation(id);
      probe->StartAnimation(10, 1, id);
    }
  };
  ASSERT_TRUE(probe->StartAnimation(10, 1, 5));
  ASSERT_TRUE(PumpUntil([&] { return restarts == 2 && !probe->IsAnimationRunning(5); }));
  EXPECT_EQ(probe->log, Log({"start:5:first", "step:5:0/1", "step:5:1/1", "stop:5", "start:5:first",
                             "step:5:0/1", "step:5:1/1", "stop:5"}));
}

TEST(Animation, EndsWithItsControl) {
  ControlHost host;
  AnimatedProbe* probe = host.Add(new AnimatedProbe);
  auto* fade = host.Add(new CFadeButtonUI);
  host.Show();
  ASSERT_TRUE(probe->StartAnimation(10, 50, 1));
  ASSERT_TRUE(fade->StartAnimation(10, 50, CFadeButtonUI::kFadeInId));
  ASSERT_TRUE(PumpUntil([&] { return probe->GetCurrentFrame(1) >= 3; }));

  const int destroyed = AnimatedProbe::destroyed;
  CControlUI* gone[] = {probe, fade};
  ASSERT_TRUE(host.root()->Remove(probe));
  ASSERT_TRUE(host.root()->Remove(fade));
  test::PumpMessages(100);  // Timers that outlived their control would fire now.
  EXPECT_EQ(AnimatedProbe::destroyed, destroyed + 1);
  EXPECT_FALSE(host.manager().StopTimer(gone[0], 1));
  EXPECT_FALSE(host.manager().StopTimer(gone[1], CFadeButtonUI::kFadeInId));
}

// ---- Animated tab layout ----

// Logs the layout's own rectangle at every step of the slide.
class TrackedTabLayout : public CAnimationTabLayoutUI {
 public:
  void OnAnimationStep(int total, int current, int id) override {
    visibleBeforeStep.push_back(GetCurSel() >= 0 && GetItemAt(GetCurSel())->IsVisible());
    CAnimationTabLayoutUI::OnAnimationStep(total, current, id);
    positions.push_back(GetPos());
  }
  std::vector<RECT> positions;
  std::vector<bool> visibleBeforeStep;
};

TEST(AnimationTabLayout, NewPageSlidesInFromTheSideOfItsIndex) {
  struct Case {
    bool vertical;
    int from;
    int to;
    int dx;  // Sign of the first step's offset from the resting place.
    int dy;
  } cases[] = {
      {false, 1, 3, +1, 0},  // Higher index: from the right.
      {false, 3, 0, -1, 0},  // Lower: from the left.
      {true, 0, 2, 0, +1},   // Higher: from below.
      {true, 2, 1, 0, -1},   // Lower: from above.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.vertical ? "vertical " : "horizontal ") + std::to_string(c.from) + "->" +
                 std::to_string(c.to));
    ControlHost host;
    EventLog events;
    LogListener listener(&events);
    host.manager().AddNotifyListener(&listener);
    auto* tabs = host.Add(new TrackedTabLayout, 150);
    tabs->SetName(L"tabs");
    if (c.vertical) tabs->SetAttribute(L"Animation_Direction", L"Vertical");
    for (int i = 0; i < 4; ++i) {
      auto* page = new CControlUI;
      page->SetName((L"page" + std::to_wstring(i)).c_str());
      tabs->Add(page);
    }
    host.Show();
    ASSERT_EQ(tabs->IsVerticalDirection(), c.vertical);
    if (c.from != 0) {
      ASSERT_TRUE(tabs->SelectItem(c.from));
      ASSERT_TRUE(PumpUntil([&] { return !tabs->IsAnimationRunning(1); }));
    }
    const RECT home = tabs->GetPos();
    tabs->positions.clear();
    tabs->visibleBeforeStep.clear();
    events.Clear();

    ASSERT_TRUE(tabs->SelectItem(c.to));
    EXPECT_EQ(tabs->GetCurSel(), c.to);
    EXPECT_FALSE(tabs->GetItemAt(c.to)->IsVisible()) << "hidden until the first step";
    ASSERT_EQ(events.With("notify:tabselect").size(), 1u);
    const Notification& note = listener.received.back();
    EXPECT_EQ(note.wParam, static_cast<WPARAM>(c.to));
    EXPECT_EQ(note.lParam, static_cast<LPARAM>(c.from));

    ASSERT_TRUE(PumpUntil([&] { return !tabs->IsAnimationRunning(1); }));
    ASSERT_EQ(tabs->positions.size(), 16u);
    EXPECT_FALSE(tabs->visibleBeforeStep[0]);
    EXPECT_TRUE(tabs->GetItemAt(c.to)->IsVisible());
    const RECT& first = tabs->positions.front();
    const int offset = c.vertical ? first.top - home.top : first.left - home.left;
    EXPECT_GT(offset * (c.vertical ? c.dy : c.dx), 0);
    EXPECT_EQ(c.vertical ? first.left : first.top, c.vertical ? home.left : home.top) << "one axis only";
    // The slide closes in on its place and ends exactly there.
    for (size_t i = 1; i + 1 < tabs->positions.size(); ++i) {
      const RECT& a = tabs->positions[i - 1];
      const RECT& b = tabs->positions[i];
      const int move = c.vertical ? b.top - a.top : b.left - a.left;
      EXPECT_LT(move * (c.vertical ? c.dy : c.dx), 0) << "step " << i;
    }
    const RECT& last = tabs->positions.back();
    EXPECT_TRUE(EqualRect(&last, &home));
    EXPECT_TRUE(EqualRect(&tabs->GetPos(), &home));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(tabs->GetItemAt(i)->IsVisible(), i == c.to) << "page " << i;

    // The current page again: nothing happens.
    events.Clear();
    EXPECT_TRUE(tabs->SelectItem(c.to));
    EXPECT_FALSE(tabs->IsAnimationRunning(1));
    EXPECT_TRUE(events.With("notify:tabselect").empty());
    EXPECT_FALSE(tabs->SelectItem(4));
    EXPECT_FALSE(tabs->SelectItem(-1));
    host.manager().RemoveNotifyListener(&listener);
  }
}

TEST(AnimationTabLayout, AQuickSecondSelectionEndsInPlace) {
  ControlHost host;
  auto* tabs = host.Add(new CAnimationTabLayoutUI, 150);
  for (int i = 0; i < 3; ++i) tabs->Add(new CControlUI);
  host.Show();
  const RECT home = tabs->GetPos();
  ASSERT_TRUE(tabs->SelectItem(2));
  ASSERT_TRUE(PumpUntil([&] { return tabs->GetCurrentFrame(1) >= 5; }));
  ASSERT_TRUE(tabs->SelectItem(1));
  ASSERT_TRUE(PumpUntil([&] { return !tabs->IsAnimationRunning(1); }));
  EXPECT_TRUE(EqualRect(&tabs->GetPos(), &home));
  EXPECT_TRUE(tabs->GetItemAt(1)->IsVisible());
  EXPECT_FALSE(tabs->GetItemAt(2)->IsVisible());
}

TEST(AnimationTabLayout, APageRemovedDuringTheSlideIsNotShown) {
  ControlHost host;
  auto* tabs = host.Add(new CAnimationTabLayoutUI, 150);
  for (int i = 0; i < 3; ++i) tabs->Add(new CControlUI);
  host.Show();
  ASSERT_TRUE(tabs->SelectItem(2));
  ASSERT_TRUE(tabs->RemoveAt(2));  // Deleted before the first step.
  ASSERT_TRUE(PumpUntil([&] { return !tabs->IsAnimationRunning(1); }));
  EXPECT_EQ(tabs->GetCount(), 2);
}

// A selection made before the layout has a manager has no timer to slide
// with: the page is shown as a plain tab layout shows it, and stays shown
// once the layout is in a window.
TEST(AnimationTabLayout, PageSelectedWithoutAManagerIsShown) {
  struct Row {
    const char* name;
    const wchar_t* factoryName;
    const wchar_t* kind;  // The layout element.
  } rows[] = {{"plain tab layout", L"CTabLayoutUI", L"TabLayout"},
              {"animated tab layout", L"CAnimationTabLayoutUI", L"AnimationTabLayout"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // From code.
    auto* tabs = static_cast<CTabLayoutUI*>(CControlFactory::GetInstance()->CreateControl(row.factoryName));
    ASSERT_NE(tabs, nullptr);
    for (int i = 0; i < 3; ++i) tabs->Add(new CControlUI);
    ASSERT_TRUE(tabs->SelectItem(1));
    EXPECT_FALSE(tabs->GetItemAt(0)->IsVisible());
    EXPECT_TRUE(tabs->GetItemAt(1)->IsVisible());
    EXPECT_FALSE(tabs->GetItemAt(2)->IsVisible());

    ControlHost host;
    host.Add(tabs, 150);
    host.Show();
    test::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    EXPECT_TRUE(tabs->GetItemAt(1)->IsVisible());
    EXPECT_GT(tabs->GetItemAt(1)->GetPos().GetWidth(), 0) << "the page is laid out";

    // From layout XML built without a manager.
    CLayoutBuilder builder;
    const std::wstring xml = std::wstring(L"<Window><") + row.kind + L" selectedid=\"2\">" +
                             L"<Control/><Control/><Control/></" + row.kind + L"></Window>";
    CControlUI* built = builder.Create(xml.c_str(), nullptr, nullptr, nullptr);
    ASSERT_NE(built, nullptr);
    auto* fromXml = static_cast<CTabLayoutUI*>(built->GetInterfaceByName(L"TabLayout"));
    ASSERT_NE(fromXml, nullptr);
    const int selected = fromXml->GetCurSel();
    ASSERT_GE(selected, 0);
    for (int i = 0; i < fromXml->GetCount(); ++i) {
      EXPECT_EQ(fromXml->GetItemAt(i)->IsVisible(), i == selected) << "page " << i;
    }
    delete built;
  }
}

// ---- Fading button ----

std::wstring SolidImage(const wchar_t* name, DWORD argb) {
  return test::WriteTempFile(name, test::MakePng(4, 4, std::vector<DWORD>(16, argb)));
}

DWORD CentreColour(ControlHost& host, CControlUI* control) {
  DibSurface surface(300, 240, 0xFFFFFFFF);
  control->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
  const POINT centre = host.Center(control);
  return surface.Rgb(centre.x, centre.y);
}

// Mouse messages alone do not move the pointer: the window would be told at
// once that the mouse left it. The pointer goes where the message says.
void Hover(ControlHost& host, POINT point) {
  POINT screen = point;
  ClientToScreen(host.hwnd(), &screen);
  SetCursorPos(screen.x, screen.y);
  host.Move(point, 0);
}

int Red(DWORD rgb) { return static_cast<int>((rgb >> 16) & 0xFF); }
int Blue(DWORD rgb) { return static_cast<int>(rgb & 0xFF); }

TEST(FadeButton, CrossFadesToTheHotImageAndBack) {
  ControlHost host;
  auto* button = host.Add(new CFadeButtonUI, 60);
  CControlUI* elsewhere = host.Add(new CControlUI, 60);
  host.Show();
  button->SetAttribute(L"normalimage", SolidImage(L"dovra_fade_normal.png", 0xFFFF0000).c_str());
  button->SetAttribute(L"hotimage", SolidImage(L"dovra_fade_hot.png", 0xFF0000FF).c_str());
  EXPECT_EQ(CentreColour(host, button), 0xFF0000u);

  Hover(host, host.Center(button));  // Mouse enter.
  ASSERT_TRUE(button->IsAnimationRunning(CFadeButtonUI::kFadeInId));
  EXPECT_EQ(CentreColour(host, button), 0xFF0000u) << "the first paint still shows the normal image";
  // Halfway (the step of frame 15 of 30 has run): both images show.
  ASSERT_TRUE(PumpUntil([&] { return button->GetCurrentFrame(CFadeButtonUI::kFadeInId) >= 16; }));
  const DWORD half = CentreColour(host, button);
  EXPECT_GT(Red(half), 60) << std::hex << half;
  EXPECT_LT(Red(half), 200) << std::hex << half;
  EXPECT_GT(Blue(half), 100) << std::hex << half;
  ASSERT_TRUE(PumpUntil([&] { return !button->IsAnimationRunning(CFadeButtonUI::kFadeInId); }));
  EXPECT_EQ(CentreColour(host, button), 0x0000FFu);

  Hover(host, host.Center(elsewhere));  // Mouse leave.
  ASSERT_TRUE(button->IsAnimationRunning(CFadeButtonUI::kFadeOutId));
  ASSERT_TRUE(PumpUntil([&] { return button->GetCurrentFrame(CFadeButtonUI::kFadeOutId) >= 16; }));
  const DWORD back = CentreColour(host, button);
  EXPECT_GT(Red(back), 60) << std::hex << back;
  EXPECT_LT(Red(back), 200) << std::hex << back;
  ASSERT_TRUE(PumpUntil([&] { return !button->IsAnimationRunning(CFadeButtonUI::kFadeOutId); }));
  EXPECT_EQ(CentreColour(host, button), 0xFF0000u);
}

TEST(FadeButton, LeavingAtOnceFadesOutFromTheHotImage) {
  ControlHost host;
  auto* button = host.Add(new CFadeButtonUI, 60);
  CControlUI* elsewhere = host.Add(new CControlUI, 60);
  host.Show();
  button->SetNormalImage(SolidImage(L"dovra_fade_normal.png", 0xFFFF0000).c_str());
  button->SetHotImage(SolidImage(L"dovra_fade_hot.png", 0xFF0000FF).c_str());
  Hover(host, host.Center(button));
  Hover(host, host.Center(elsewhere));
  EXPECT_FALSE(button->IsAnimationRunning(CFadeButtonUI::kFadeInId));
  EXPECT_TRUE(button->IsAnimationRunning(CFadeButtonUI::kFadeOutId));
  EXPECT_EQ(button->GetCurrentFrame(CFadeButtonUI::kFadeOutId), 0);
  // The pass left both marks: one paint each for the enter (normal image)
  // and the leave (hot image); then the fade out starts at alpha 0, from the
  // whole hot image.
  EXPECT_EQ(CentreColour(host, button), 0xFF0000u);
  EXPECT_EQ(CentreColour(host, button), 0x0000FFu);
  EXPECT_EQ(CentreColour(host, button), 0x0000FFu);
  ASSERT_TRUE(PumpUntil([&] { return !button->IsAnimationRunning(CFadeButtonUI::kFadeOutId); }));
  EXPECT_EQ(CentreColour(host, button), 0xFF0000u);
}

TEST(FadeButton, StateImagesComeFirst) {
  ControlHost host;
  auto* button = host.Add(new CFadeButtonUI, 60);
  host.Show();
  button->SetNormalImage(SolidImage(L"dovra_fade_normal.png", 0xFFFF0000).c_str());
  button->SetDisabledImage(SolidImage(L"dovra_fade_disabled.png", 0xFF00FF00).c_str());
  button->SetEnabled(false);
  EXPECT_EQ(CentreColour(host, button), 0x00FF00u);
  // Pressed without a pushed image, and focused: the focused image.
  button->SetEnabled(true);
  button->SetFocusedImage(SolidImage(L"dovra_fade_focused.png", 0xFFFFFF00).c_str());
  host.Press(host.Center(button));
  ASSERT_TRUE(button->IsFocused());
  EXPECT_EQ(CentreColour(host, button), 0xFFFF00u);
  host.Release(host.Center(button));
  // Without a normal image nothing is drawn.
  button->SetFocusedImage(L"");
  button->SetNormalImage(L"");
  EXPECT_EQ(CentreColour(host, button), 0xFFFFFFu);
}

// ---- Factory ----

TEST(AnimationControls, LayoutElementsCreateThem) {
  struct Case {
    const wchar_t* className;
    const wchar_t* interfaceName;
  } cases[] = {
      {L"CAnimationTabLayoutUI", L"AnimationTabLayout"},
      {L"cfadebuttonui", L"FadeButton"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Narrow(c.className));
    CControlUI* control = CControlFactory::GetInstance()->CreateControl(c.className);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetClassName(), StringW(c.interfaceName));
    EXPECT_EQ(control->GetInterfaceByName(c.interfaceName), static_cast<void*>(control));
    delete control;
  }
}

}  // namespace
}  // namespace Dovra
