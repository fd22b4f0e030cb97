/*
 * Checks how a DPI becomes an integer percentage and how that percentage scales numbers,
 * rectangles, sizes and a real window. SetDpi sets the percentage that Scale, Unscale and their
 * rectangle and size forms then use, and a refused DPI leaves the earlier one in force. Tests that
 * expect fixed numbers call SetDpi first, because a new scaler's scale can depend on the awareness
 * of the process. The last table covers putting a scale into an image file name.
 */
#include "ui/core/DpiScaler.h"

#include <gtest/gtest.h>

#include <climits>
#include <utility>

#include "ui/core/PaintManagerUI.h"

namespace Dovra {
namespace {

TEST(DpiScaler, ScaleRoundsHalfAwayFromZero) {
  struct Case {
    int dpi;
    int value;
    int scaled;
    // Unscale of value itself, not of scaled: at 144 DPI the row for 10 expects 7, while
    // Unscale(15) would give 10.
    int unscaled;
  } const cases[] = {
      {144, 1, 2, 1},      // 1.5 rounds up
      {144, -1, -2, -1},   // -1.5 rounds away from zero
      {144, 10, 15, 7},    // 10 * 100 / 150 = 6.67
      {120, 1, 1, 1},      // 1.25 rounds down
      {120, 3, 4, 2},      // 3.75; 2.4
      {96, 7, 7, 7},       // identity at 100 %
      {192, -5, -10, -3},  // -2.5 away from zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dpi " << c.dpi << " value " << c.value);
    CDpiScaler scaler;
    scaler.SetDpi(c.dpi);
    EXPECT_EQ(scaler.Scale(c.value), c.scaled);
    EXPECT_EQ(scaler.Unscale(c.value), c.unscaled);
  }
}

TEST(DpiScaler, SetDpiGivesScaleAndBack) {
  CDpiScaler scaler;
  // SetDpi returns the percentage now in force. 120 * 100 / 96 = 125 and 125 * 96 / 100 = 120 are
  // both exact, so no rounding blurs the way back.
  EXPECT_EQ(scaler.SetDpi(120), 125);
  EXPECT_EQ(scaler.GetScale(), 125);
  EXPECT_EQ(scaler.GetDpi(), 120);
  EXPECT_EQ(scaler.SetDpi(144), 150);
  EXPECT_EQ(scaler.GetDpi(), 144);
}

TEST(DpiScaler, SetDpiIgnoresValuesThatWouldDivideByZero) {
  CDpiScaler scaler;
  scaler.SetDpi(144);
  // Unscale divides by the scale, so a scale of 0 must not be stored. INT_MAX * 100 / 96 does not
  // even fit in an int.
  for (int dpi : {0, -96, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(dpi);
    EXPECT_EQ(scaler.SetDpi(dpi), 150);
    EXPECT_EQ(scaler.Unscale(15), 10);
  }
}

// Scales beyond what a window can take are refused, not wrapped or cut.
TEST(DpiScaler, ScalesOutsideTheBoundsAreRefused) {
  // Both bounds are themselves accepted: 480 gives 500 % and 24 gives 25 %. One step further, 481
  // gives 501 % and 23 gives 24 %, and the 150 % set before stays.
  struct Case {
    int dpi;
    int scale;  // after SetDpi from 150 %
  } const cases[] = {
      {100000, 150}, {481, 150}, {480, CDpiScaler::kMaxScale}, {24, CDpiScaler::kMinScale},
      {23, 150},     {1, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    CDpiScaler scaler;
    scaler.SetDpi(144);
    EXPECT_EQ(scaler.SetDpi(c.dpi), c.scale);
    EXPECT_EQ(scaler.GetScale(), c.scale);
  }
}

// A window rescaled to an absurd DPI keeps its size, and goes back to it
// from any scale it did take.
TEST(DpiScaler, ChangeDpiKeepsTheWindowSized) {
  HWND window = ::CreateWindowExW(0, L"Static", L"", WS_POPUP, 10, 10, 400, 300, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  {
    // The inner scope ends the manager before its window is destroyed.
    CPaintManagerUI manager;
    manager.BindWindow(window);
    const auto size = [window] {
      RECT rc = {};
      ::GetWindowRect(window, &rc);
      return std::make_pair(rc.right - rc.left, rc.bottom - rc.top);
    };
    // The steps share one manager, so their order matters: 192 doubles the 400x300 reached at 96,
    // the refused 2000000000 leaves 800x600, and 96 halves it again.
    struct Step {
      int dpi;
      std::pair<LONG, LONG> size;
    } const steps[] = {
        {100000, {400, 300}}, {96, {400, 300}}, {192, {800, 600}}, {2000000000, {800, 600}}, {96, {400, 300}},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.dpi);
      manager.ChangeDpi(step.dpi);
      EXPECT_EQ(size(), step.size);
    }
  }
  ::DestroyWindow(window);
}

TEST(DpiScaler, RectanglesScaleWidthAndHeightAsLengths) {
  CDpiScaler scaler;
  scaler.SetDpi(144);
  const RECT scaled = scaler.ScaleRect(RECT{10, 10, 20, 20});
  const RECT expected{15, 15, 30, 30};
  EXPECT_TRUE(EqualRect(&scaled, &expected));

  // Scaling right as a coordinate would give 2 (1.5 rounded); as left plus a
  // scaled width of 1 it is 1 + 2 = 3.
  RECT rect{1, 0, 2, 1};
  scaler.ScaleRect(&rect);
  EXPECT_EQ(rect.left, 2);
  // Left is 1.5 rounded to 2 and the width of 1 also becomes 2, so right is 2 + 2 = 4. Scaled as a
  // coordinate, right would be 3.
  EXPECT_EQ(rect.right, 4);
  EXPECT_EQ(rect.bottom, 2);

  RECT back = scaler.UnscaleRect(RECT{15, 15, 30, 30});
  EXPECT_EQ(back.left, 10);
  EXPECT_EQ(back.right, 20);

  SIZE size = scaler.ScaleSize(SIZE{16, -3});
  EXPECT_EQ(size.cx, 24);
  EXPECT_EQ(size.cy, -5);
  // Works on the already scaled size, so the factor applies twice: 16, 24, 36.
  scaler.ScaleSizeInPlace(&size);
  EXPECT_EQ(size.cx, 36);
}

TEST(DpiScaler, ConstructionFollowsProcessAwareness) {
  // Must exist before the awareness is read, since constructing it can change the answer.
  CDpiScaler scaler;
  CDpiScaler::Awareness awareness = CDpiScaler::kDpiUnaware;
  if (!CDpiScaler::GetProcessAwareness(&awareness)) {
    EXPECT_EQ(scaler.GetScale(), 100);
    return;
  }
  // An unaware process was switched to per-monitor awareness by the first
  // scaler; only a manifest's system awareness takes the monitor's scale.
  if (awareness == CDpiScaler::kSystemDpiAware) {
    EXPECT_EQ(scaler.GetScale(), MulDiv(CDpiScaler::GetMainMonitorDpi(), 100, 96));
  } else {
    EXPECT_EQ(awareness, CDpiScaler::kPerMonitorDpiAware);
    EXPECT_EQ(scaler.GetScale(), 100);
  }
}

TEST(DpiScaler, MonitorDpiIsPlausible) {
  const int dpi = CDpiScaler::GetMainMonitorDpi();
  EXPECT_GE(dpi, 72);
  EXPECT_LE(dpi, 480);
  // The primary monitor's top-left corner is the origin of the desktop, so this point lies on it.
  EXPECT_EQ(CDpiScaler::GetDpiAtPoint(POINT{1, 1}), dpi);
}

TEST(InsertScaleSuffix, GoesBeforeTheLastDot) {
  struct Case {
    const wchar_t* name;
    int scale;
    bool ok;
    const wchar_t* result;
  } const cases[] = {
      {L"bk.png", 150, true, L"bk@150.png"}, {L"skin/a.b.png", 125, true, L"skin/a.b@125.png"},
      {L".png", 200, true, L"@200.png"},     {L"name.", 150, true, L"name@150."},
      {L"noext", 150, false, L"untouched"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name);
    // Preset so that the failing row can show the output is left as it was.
    ppx::base::StringW result(L"untouched");
    EXPECT_EQ(InsertScaleSuffix(c.name, c.scale, &result), c.ok);
    EXPECT_EQ(result, ppx::base::StringW(c.result));
  }
}

}  // namespace
}  // namespace Dovra
