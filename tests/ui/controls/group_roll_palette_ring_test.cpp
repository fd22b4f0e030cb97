// Group box, rolling text, colour palette and ring: their pixels, the
// palette driven by real mouse messages, rolling and turning on the paint
// manager's timers.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls_test_support.h"
#include "tests/support/draw_test_support.h"
#include "ui/controls/ColorPaletteUI.h"
#include "ui/controls/GroupBoxUI.h"
#include "ui/controls/RingUI.h"
#include "ui/controls/RollTextUI.h"
#include "ui/core/ControlFactory.h"

namespace Dovra {
namespace {

using test::ControlHost;
using test::DibSurface;
using test::EventLog;
using test::LogListener;
using test::Near;
using test::PumpUntil;

constexpr DWORD kWhite = 0xFFFFFFFF;

// ---- Group box ----

// Pixels of the frame colour, red, in a rectangle of the surface.
int RedPixels(const DibSurface& surface, const RECT& rc) {
  int count = 0;
  for (int y = rc.top; y < rc.bottom; ++y) {
    for (int x = rc.left; x < rc.right; ++x) count += surface.Rgb(x, y) == 0xFF0000 ? 1 : 0;
  }
  return count;
}

TEST(GroupBox, FramesItsChildrenWithTheCaptionCutIntoTheTopEdge) {
  ControlHost host;
  auto* group = host.Add(new CGroupBoxUI, 200);
  CControlUI* child = new CControlUI;
  child->SetFixedHeight(30);
  group->Add(child);
  host.Show();
  group->SetText(L"Settings");
  group->SetAttribute(L"textcolor", L"#FF0000FF");
  group->SetAttribute(L"bordercolor", L"#FFFF0000");
  // Children sit inside the default inset.
  EXPECT_EQ(child->GetPos(), CUiRect(20, 25, 280, 55));

  {
    SCOPED_TRACE("no border width");
    DibSurface surface(300, 240, kWhite);
    group->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
    EXPECT_EQ(RedPixels(surface, RECT{0, 0, 300, 200}), 0);
    const RECT ink = surface.InkBounds(kWhite);
    EXPECT_GE(ink.left, 20) << "the caption starts 15 pixels into the frame";
    EXPECT_GT(ink.right, ink.left);
    EXPECT_LT(ink.bottom, 40) << "the caption sits on the top edge";
  }

  group->SetAttribute(L"bordersize", L"2");
  DibSurface surface(300, 240, kWhite);
  group->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
  // Left and right edges 5 pixels in, 2 wide.
  EXPECT_EQ(surface.Rgb(5, 100), 0xFF0000u);
  EXPECT_EQ(surface.Rgb(6, 100), 0xFF0000u);
  EXPECT_EQ(surface.Rgb(7, 100), 0xFFFFFFu);
  EXPECT_EQ(surface.Rgb(4, 100), 0xFFFFFFu);
  EXPECT_EQ(surface.Rgb(294, 100), 0xFF0000u);
  EXPECT_EQ(surface.Rgb(194, 194), 0xFF0000u) << "bottom edge";
  // The top edge runs at half the caption's height, broken by the caption.
  int edge = -1;
  for (int y = 5; y < 40 && edge < 0; ++y) {
    if (surface.Rgb(250, y) == 0xFF0000) edge = y;
  }
  ASSERT_GT(edge, 5);
  EXPECT_EQ(RedPixels(surface, RECT{22, edge, 40, edge + 2}), 0) << "gap under the caption";
  EXPECT_EQ(RedPixels(surface, RECT{10, edge, 18, edge + 2}), 8 * 2) << "edge before the caption";
  // The caption is still there.
  int blue = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 20; x < 150; ++x) blue += (surface.Rgb(x, y) & 0xFF) > 0x80 && surface.Rgb(x, y) != 0xFFFFFF;
  }
  EXPECT_GT(blue, 10);
}

// ---- Rolling text ----

// The first pixel edge of the ink along the direction's axis, or -10000 when
// nothing was drawn.
int InkEdge(const RECT& ink, int direction) {
  if (IsRectEmpty(&ink)) return -10000;
  return direction <= CRollTextUI::kRight ? ink.left : ink.top;
}

RECT PaintOnce(CControlUI* control) {
  DibSurface surface(300, 240, kWhite);
  control->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
  return surface.InkBounds(kWhite);
}

class ProbeRollText : public CRollTextUI {
 public:
  void SetDirection(int direction) { direction_ = direction; }
  void PaintText(HDC dc) override {
    ++paints;
    CRollTextUI::PaintText(dc);
  }
  int paints = 0;
};

TEST(RollText, MovesAStepPerPaintInItsDirectionAndStartsAgain) {
  struct Case {
    int direction;
    int move;    // Sign of the movement along the axis.
    int origin;  // Where the text comes from: the ink's edge lies beyond.
  } cases[] = {
      {CRollTextUI::kLeft, -1, 160},
      {CRollTextUI::kRight, +1, 40},
      {CRollTextUI::kUp, -1, 140},
      {CRollTextUI::kDown, +1, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    ControlHost host;
    auto* roll = host.Add(new ProbeRollText);
    host.Show();
    roll->SetDirection(c.direction);
    roll->SetAttribute(L"textcolor", L"#FF000000");
    roll->SetText(L"WW");
    roll->SetPosAndReset(RECT{100, 100, 160, 140});  // 60 x 40.

    const RECT measuring = PaintOnce(roll);
    EXPECT_TRUE(IsRectEmpty(&measuring)) << "the first paint only measures";
    const RECT start = PaintOnce(roll);
    ASSERT_FALSE(IsRectEmpty(&start));
    const int first = InkEdge(start, c.direction);
    if (c.move < 0) {
      EXPECT_GE(first, c.origin);
    } else {
      const int farEdge = c.direction == CRollTextUI::kRight ? start.right : start.bottom;
      EXPECT_LE(farEdge, c.origin + (c.direction == CRollTextUI::kRight ? 60 : 40));
    }
    EXPECT_EQ(InkEdge(PaintOnce(roll), c.direction), first + 5 * c.move);
    EXPECT_EQ(InkEdge(PaintOnce(roll), c.direction), first + 10 * c.move);

    // Round again: back at the start after travelling the area's extent and
    // the text's own.
    const bool horizontal = c.direction <= CRollTextUI::kRight;
    const int area = horizontal ? 60 : 40;
    const int text = horizontal ? start.right - start.left : start.bottom - start.top;
    int paints = 3;
    while (paints < 200 && InkEdge(PaintOnce(roll), c.direction) != first) ++paints;
    EXPECT_GT(paints * 5, area + text);
    EXPECT_LE(paints * 5, area + text + 15);

    // A new text is measured again first.
    roll->SetText(L"WWW");
    const RECT remeasuring = PaintOnce(roll);
    EXPECT_TRUE(IsRectEmpty(&remeasuring));
    const RECT shown = PaintOnce(roll);
    EXPECT_FALSE(IsRectEmpty(&shown));
  }
}

TEST(RollText, RollsOnItsTimerUntilEnded) {
  ControlHost host;
  EventLog events;
  LogListener listener(&events);
  host.manager().AddNotifyListener(&listener);
  auto* roll = host.Add(new ProbeRollText);
  roll->SetName(L"news");
  host.Show();
  roll->SetText(L"Breaking");
  EXPECT_FALSE(CRollTextUI().BeginRoll(CRollTextUI::kLeft, 10)) << "no manager, no timers";

  ASSERT_TRUE(roll->BeginRoll(CRollTextUI::kUp, 10, 150));
  EXPECT_EQ(roll->GetDirection(), CRollTextUI::kUp);
  ASSERT_TRUE(PumpUntil([&] { return !events.With("notify:textrollend").empty(); }));
  EXPECT_GT(roll->paints, 3) << "repainted by its timer";
  // The end is told once; rolling goes on until EndRoll.
  const int paints = roll->paints;
  EXPECT_TRUE(PumpUntil([&] { return roll->paints > paints; })) << "still rolling";
  EXPECT_EQ(events.With("notify:textrollend").size(), 1u);
  roll->EndRoll();
  test::PumpMessages(30);
  const int ended = roll->paints;
  test::PumpMessages(100);
  EXPECT_EQ(roll->paints, ended);
  EXPECT_FALSE(host.manager().StopTimer(roll, CRollTextUI::kRollTimerId));

  // A control that goes away while rolling takes its timers along.
  ASSERT_TRUE(roll->BeginRoll(CRollTextUI::kLeft, 10, 50));
  ASSERT_TRUE(host.root()->Remove(roll));
  test::PumpMessages(100);
  EXPECT_EQ(events.With("notify:textrollend").size(), 1u);
  host.manager().RemoveNotifyListener(&listener);
}

// ---- Colour palette ----

struct PaletteHost {
  PaletteHost() : listener(&events) {
    host.manager().AddNotifyListener(&listener);
    palette = host.Add(new CColorPaletteUI, 230);  // 300 wide: field 200 high, bar 10.
    palette->SetName(L"p");
    host.Show();
  }
  ~PaletteHost() { host.manager().RemoveNotifyListener(&listener); }
  std::vector<WPARAM> Colours() const {
    std::vector<WPARAM> colours;
    for (const Notification& note : listener.received) {
      if (note.type == StringW(L"colorchanged")) colours.push_back(note.wParam);
    }
    return colours;
  }

  ControlHost host;
  EventLog events;
  LogListener listener;
  CColorPaletteUI* palette;
};

TEST(ColorPalette, PicksHueAndLightnessInTheField) {
  struct Case {
    POINT at;  // Relative to the palette.
    DWORD colour;
  } cases[] = {
      {{0, 100}, 0xFFFF0000},    // Hue 0 at half lightness.
      {{100, 100}, 0xFF00FF00},  // Hue 120.
      {{200, 100}, 0xFF0000FF},  // Hue 240.
      {{150, 0}, 0xFFFFFFFF},    // Full lightness.
      {{150, 199}, 0xFF000202},  // Hue 180 at lightness 1 of 200: almost black.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
    PaletteHost p;
    const POINT point = {p.palette->GetPos().left + c.at.x, p.palette->GetPos().top + c.at.y};
    p.host.Press(point);
    p.host.Release(point);
    ASSERT_EQ(p.Colours().size(), 1u);
    EXPECT_TRUE(Near(static_cast<DWORD>(p.Colours()[0]), c.colour, 3))
        << std::hex << p.Colours()[0] << " for " << c.colour;
    EXPECT_EQ(p.palette->GetSelectColor(), static_cast<DWORD>(p.Colours()[0]));
  }
}

TEST(ColorPalette, BarSetsSaturationAndDragsStayInRange) {
  PaletteHost p;
  const RECT pos = p.palette->GetPos();
  // The bar's middle: saturation 100 of 200.
  p.host.Press(POINT{pos.left + 150, pos.bottom - 5});
  EXPECT_EQ(p.palette->GetSaturation(), 100);
  p.host.Move(POINT{pos.left + 400, pos.bottom - 5});
  EXPECT_EQ(p.palette->GetSaturation(), 200);
  p.host.Move(POINT{pos.left + 30, pos.top + 2});  // Still the bar's drag.
  EXPECT_EQ(p.palette->GetSaturation(), 20);
  p.host.Release(POINT{pos.left + 30, pos.top + 2});
  EXPECT_EQ(p.palette->GetHue(), 180) << "the field was not touched";
  // A greyish cyan: saturation 20 of 200 at hue 180, half lightness.
  const DWORD colour = p.palette->GetSelectColor();
  EXPECT_TRUE(Near(colour, 0xFF728C8C, 1)) << std::hex << colour;

  // A field drag beyond the edges keeps hue and lightness in range; a move
  // without a press changes nothing.
  p.host.Press(POINT{pos.left + 10, pos.top + 10});
  p.host.Move(POINT{pos.left + 600, pos.top + 600});
  EXPECT_EQ(p.palette->GetHue(), 360);
  EXPECT_EQ(p.palette->GetLightness(), 0);
  p.host.Release(POINT{pos.left + 600, pos.top + 600});
  p.host.Move(POINT{pos.left + 50, pos.top + 50}, 0);
  EXPECT_EQ(p.palette->GetHue(), 360);
  EXPECT_EQ(p.Colours().size(), 2u);
}

TEST(ColorPalette, PaintsTheFieldAndTheBar) {
  PaletteHost p;
  p.palette->SetAttribute(L"barheight", L"20");
  p.palette->SetPos(p.palette->GetPos());  // Redraws the bar at its new height.
  DibSurface surface(300, 240, kWhite);
  p.palette->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
  const RECT pos = p.palette->GetPos();
  struct Case {
    POINT at;
    DWORD colour;
  } cases[] = {
      {{2, 100}, 0xFFFF0000},    // Field: hue 0, half lightness.
      {{100, 100}, 0xFF00FF00},  // Hue 120.
      {{200, 100}, 0xFF0000FF},  // Hue 240.
      {{150, 2}, 0xFFFFFFFF},    // Top: light.
      {{150, 198}, 0xFF000000},  // Bottom: dark.
      {{2, 220}, 0xFF808080},    // Bar: grey at saturation 0.
      {{297, 220}, 0xFF00FFFF},  // Full saturation at hue 180.
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
    const DWORD pixel = surface.Rgb(pos.left + c.at.x, pos.top + c.at.y);
    EXPECT_TRUE(Near(pixel, c.colour & 0xFFFFFF, 24)) << std::hex << pixel;
  }
}

TEST(ColorPalette, ThumbsMarkTheChoiceInFieldAndBar) {
  PaletteHost p;
  const std::wstring thumb = test::WriteTempFile(L"dovra_palette_thumb.png",
                                                 test::MakePng(8, 8, std::vector<DWORD>(64, 0xFF000000)));
  p.palette->SetAttribute(L"thumbimage", thumb.c_str());
  EXPECT_EQ(p.palette->GetThumbImage(), StringW(thumb.c_str()));
  const RECT pos = p.palette->GetPos();
  p.host.Press(POINT{pos.left + 100, pos.top + 60});
  p.host.Release(POINT{pos.left + 100, pos.top + 60});
  DibSurface surface(300, 240, kWhite);
  p.palette->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
  // An 8 x 8 square around the picked point.
  EXPECT_EQ(surface.Rgb(pos.left + 97, pos.top + 57), 0u);
  EXPECT_EQ(surface.Rgb(pos.left + 103, pos.top + 63), 0u);
  EXPECT_NE(surface.Rgb(pos.left + 106, pos.top + 60), 0u);
  // And one over the bar at the saturation, full here: the right edge.
  EXPECT_EQ(surface.Rgb(pos.right - 2, pos.bottom - 5), 0u);
  EXPECT_NE(surface.Rgb(pos.right - 8, pos.bottom - 5), 0u);
}

TEST(ColorPalette, AttributesAndAnUninitialisedPalette) {
  CColorPaletteUI palette;
  palette.SetAttribute(L"barheight", L"200");
  EXPECT_EQ(palette.GetBarHeight(), 150);
  palette.SetAttribute(L"palletheight", L"120");
  EXPECT_EQ(palette.GetPalletHeight(), 120);
  palette.SetAttribute(L"BarHeight", L"20");  // Names are matched with case.
  EXPECT_EQ(palette.GetBarHeight(), 150);
  EXPECT_EQ(palette.GetInterfaceByName(L"ColorPalette"), static_cast<void*>(&palette));
  EXPECT_EQ(palette.GetInterfaceByName(L"colorpalette"), nullptr);
  // No bitmap yet: placing and painting it must not touch one.
  palette.SetPos(RECT{0, 0, 100, 100});
  DibSurface surface(100, 100, kWhite);
  palette.Paint(surface.dc(), RECT{0, 0, 100, 100}, nullptr);
  EXPECT_EQ(surface.CountNot(RECT{0, 0, 100, 100}, kWhite), 0);
  // Hue 180, full saturation, half lightness; single precision leaves blue
  // at 0.99999994, which gives 254.
  EXPECT_EQ(palette.GetSelectColor(), 0xFF00FFFEu);
}

// ---- Ring ----

std::wstring HalvesImage(const wchar_t* name, DWORD left, DWORD right) {
  std::vector<DWORD> pixels(40 * 40);
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) pixels[y * 40 + x] = x < 20 ? left : right;
  }
  return test::WriteTempFile(name, test::MakePng(40, 40, pixels));
}

TEST(Ring, TurnsItsImageAFifthOfAHalfTurnPerTick) {
  ControlHost host;
  auto* ring = host.Add(new CRingUI);
  ring->SetFixedWidth(40);
  host.Show();
  ring->SetAttribute(L"bkimage", HalvesImage(L"dovra_ring.png", 0xFFFF0000, 0xFF0000FF).c_str());
  auto paint = [&](int x) {
    DibSurface surface(300, 240, kWhite);
    ring->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
    return surface.Rgb(x, 20);
  };
  EXPECT_TRUE(Near(paint(8), 0xFF0000, 8));
  EXPECT_TRUE(Near(paint(32), 0x0000FF, 8));

  // Five ticks: half a turn, the halves change sides.
  ASSERT_TRUE(PumpUntil([&] { return ring->GetAngle() >= 180.0f; }));
  EXPECT_EQ(ring->GetAngle(), 180.0f);
  EXPECT_TRUE(Near(paint(8), 0x0000FF, 8)) << std::hex << paint(8);
  EXPECT_TRUE(Near(paint(32), 0xFF0000, 8)) << std::hex << paint(32);
  // A whole turn is ten ticks; the eleventh starts the next at 36.
  ASSERT_TRUE(PumpUntil([&] { return ring->GetAngle() >= 360.0f; }));
  ASSERT_TRUE(PumpUntil([&] { return ring->GetAngle() != 360.0f; }));
  EXPECT_EQ(ring->GetAngle(), 36.0f);

  // Another image replaces the loaded one.
  ring->SetAttribute(L"bkimage", HalvesImage(L"dovra_ring2.png", 0xFF00FF00, 0xFF00FF00).c_str());
  EXPECT_TRUE(Near(paint(8), 0x00FF00, 8));
}

TEST(Ring, WithoutAnImageNothingTurns) {
  const std::wstring damaged = test::WriteTempFile(L"dovra_ring_bad.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  for (const wchar_t* image : {L"", L"no_such_ring.png", damaged.c_str()}) {
    SCOPED_TRACE(test::Narrow(image));
    ControlHost host;
    auto* ring = host.Add(new CRingUI);
    host.Show();
    ring->SetAttribute(L"bkimage", image);
    DibSurface surface(300, 240, kWhite);
    ring->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
    EXPECT_EQ(surface.CountNot(RECT{0, 0, 300, 240}, kWhite), 0);
    EXPECT_FALSE(host.manager().StopTimer(ring, CRingUI::kTurnTimerId)) << "no timer";
  }
}

TEST(GroupRollPaletteRing, LayoutElementsCreateThem) {
  for (const wchar_t* name : {L"GroupBox", L"RollText", L"ColorPalette", L"Ring"}) {
    SCOPED_TRACE(test::Narrow(name));
    CControlUI* control = CControlFactory::GetInstance()->CreateControl(StringW(L"C") + name + L"UI");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetClassName(), StringW(name));
    EXPECT_EQ(control->GetInterfaceByName(name), static_cast<void*>(control));
    delete control;
  }
}

}  // namespace
}  // namespace Dovra
