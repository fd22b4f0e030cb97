// Progress bar and slider: values and ranges, painting of the filled part,
// track band and thumb, and the slider driven by real mouse messages.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls_test_support.h"
#include "tests/support/draw_test_support.h"
#include "ui/controls/ProgressUI.h"
#include "ui/controls/SliderUI.h"
#include "ui/core/ControlFactory.h"

namespace Dovra {
namespace {

using test::ControlHost;
using test::DibSurface;
using test::EventLog;
using test::LogListener;

// Opaque white serves both as the fill of the surface and as the background that Ink leaves out,
// so the two uses have to stay the same colour.
constexpr DWORD kWhite = 0xFFFFFFFF;

// The control painted alone into a white surface of the host's size.
class Painted {
 public:
  // The control is painted once, here. Later changes to it do not show in this object, so a test
  // that moves the mouse or sets a value needs a new Painted. Painting can also change the
  // control: a progress bar mends its range and clamps its value at this point.
  explicit Painted(CControlUI* control) : surface_(300, 240, kWhite) {
    control->Paint(surface_.dc(), RECT{0, 0, 300, 240}, nullptr);
  }
  // Coordinates are those of the host's client area, not of the control. The result has no alpha
  // byte, so untouched white reads as 0xFFFFFF and not as kWhite.
  DWORD At(int x, int y) const { return surface_.Rgb(x, y); }
  RECT Ink() const { return surface_.InkBounds(kWhite); }

 private:
  DibSurface surface_;
};

// The rows depend on their order. 150 and -1 lie outside the range and are refused rather than
// clamped, so both rows still expect the 40 set by the first one.
TEST(Progress, TakesOnlyValuesInsideItsRange) {
  CProgressUI progress;
  progress.SetShowText(true);
  struct Case {
    int value;
    int expected;
    const wchar_t* text;
  } cases[] = {
      {40, 40, L"40%"}, {150, 40, L"40%"}, {-1, 40, L"40%"}, {100, 100, L"100%"}, {0, 0, L"0%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    progress.SetValue(c.value);
    EXPECT_EQ(progress.GetValue(), c.expected);
    EXPECT_EQ(progress.GetText(), StringW(c.text));
  }
  // A new range is taken as it is; the value follows at the next paint.
  progress.SetAttribute(L"MIN", L"10");
  progress.SetAttribute(L"max", L"30");
  // 20 in a range of 10 to 30 gives (20 - 10) / (30 - 10), which is the 50% expected below. The
  // range has to be set first, since a value is tested against the range in force when it arrives.
  // The upper-case MIN shows that attribute names match in either case.
  progress.SetAttribute(L"value", L"20");
  EXPECT_EQ(progress.GetValue(), 20);
  EXPECT_EQ(progress.GetText(), StringW(L"50%"));
  EXPECT_EQ(progress.GetFixedHeight(), 12);
  EXPECT_EQ(progress.GetTextStyle(), UINT{DT_CENTER | DT_SINGLELINE});
}

TEST(Progress, FillsThePartOfItsValue) {
  // A vertical bar grows from the bottom: 25% of a height of 100 fills the lowest 25 rows, so the
  // filled part starts at y = 100 - 25 = 75.
  struct Case {
    bool horizontal;
    int value;
    RECT filled;  // In a 200 x 100 control at (0, 0).
  } cases[] = {
      {true, 25, {0, 0, 50, 100}},
      {true, 100, {0, 0, 200, 100}},
      {false, 25, {0, 75, 200, 100}},
      {false, 60, {0, 40, 200, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.horizontal ? "horizontal " : "vertical ") + std::to_string(c.value));
    ControlHost host;
    auto* progress = host.Add(new CProgressUI, 100);
    progress->SetFixedWidth(200);
    host.Show();
    progress->SetAttribute(L"hor", c.horizontal ? L"true" : L"false");
    progress->SetAttribute(L"forecolor", L"#FF0000FF");
    progress->SetValue(c.value);
    const RECT ink = Painted(progress).Ink();
    EXPECT_TRUE(EqualRect(&ink, &c.filled))
        << ink.left << "," << ink.top << "," << ink.right << "," << ink.bottom;
  }
  // Nothing at the minimum.
  ControlHost host;
  // No value is set on this new bar, so it is painted with its initial value, which is its
  // minimum.
  auto* progress = host.Add(new CProgressUI, 100);
  host.Show();
  progress->SetForeColor(0xFF0000FF);
  const RECT ink = Painted(progress).Ink();
  EXPECT_TRUE(IsRectEmpty(&ink));
}

TEST(Progress, PaintingMakesAnEmptyRangeWhole) {
  ControlHost host;
  auto* progress = host.Add(new CProgressUI, 100);
  progress->SetFixedWidth(200);
  host.Show();
  progress->SetForeColor(0xFF0000FF);
  progress->SetMaxValue(50);
  progress->SetMinValue(50);
  progress->SetValue(50);
  progress->SetShowText(true);
  // The range is still 50 to 50 here, because nothing has been painted yet. The text has to cope
  // with the empty range on its own and gives 0%.
  progress->UpdateText();
  EXPECT_EQ(progress->GetText(), StringW(L"0%"));
  progress->SetText(L"");  // Only the filled part is measured below.
  // Painted as 50 of 50..51: empty; the mended maximum stays.
  const RECT ink = Painted(progress).Ink();
  EXPECT_TRUE(IsRectEmpty(&ink));
  EXPECT_EQ(progress->GetMaxValue(), 51);
  // A value that a changed range left outside is clamped.
  progress->SetMaxValue(40);
  // The range is now 0 to 40 while the value is still 50. The next paint brings it down to 40,
  // which is the maximum, so the bar is full and even its last column, x = 199, is blue.
  progress->SetMinValue(0);
  Painted painted(progress);
  EXPECT_EQ(progress->GetValue(), 40);
  EXPECT_EQ(painted.At(199, 50), 0x0000FFu);
}

// A 200 x 12 image, its left half red and its right half blue, on a 200
// wide progress at 50 %: cut, the filled half shows only red; stretched,
// the whole image is squeezed into it.
TEST(Progress, ForeImageIsCutOrStretchedToTheValue) {
  // Pixels are stored row by row, so the pixel at (x, y) has the index y * 200 + x.
  std::vector<DWORD> pixels(200 * 12);
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 200; ++x) pixels[y * 200 + x] = x < 100 ? 0xFFFF0000 : 0xFF0000FF;
  }
  const std::wstring image = test::WriteTempFile(L"dovra_progress_fore.png", test::MakePng(200, 12, pixels));
  for (bool stretch : {false, true}) {
    SCOPED_TRACE(stretch ? "stretched" : "cut");
    ControlHost host;
    auto* progress = host.Add(new CProgressUI, 12);
    progress->SetFixedWidth(200);
    host.Show();
    progress->SetForeImage(image.c_str());
    progress->SetAttribute(L"isstretchfore", stretch ? L"true" : L"false");
    progress->SetValue(50);
    Painted painted(progress);
    EXPECT_EQ(painted.At(10, 6), 0xFF0000u);
    // At 50% the filled part is 100 pixels wide. Cut, column 90 shows image column 90, which is
    // red. Stretched, 200 image columns share 100 pixels, so column 90 shows about image column
    // 180, which is blue. Column 10 is red either way.
    EXPECT_EQ(painted.At(90, 6), stretch ? 0x0000FFu : 0xFF0000u);
    EXPECT_EQ(painted.At(110, 6), 0xFFFFFFu) << "the rest stays empty";
  }
}

// ---- Slider ----

struct SliderHost {
  SliderHost() : listener(&events) {
    host.manager().AddNotifyListener(&listener);
    slider = host.Add(new CSliderUI, 20);
    slider->SetName(L"s");
    slider->SetFixedWidth(210);
    host.Add(new CControlUI);
    host.Show();
  }
  // Members are destroyed in reverse order, so the listener goes before the host. Without this
  // call the manager would still hold a pointer to a listener that no longer exists.
  ~SliderHost() { host.manager().RemoveNotifyListener(&listener); }

  // x counts from the slider's left edge; y is the middle of its height of 20.
  POINT At(int x) const { return POINT{slider->GetPos().left + x, slider->GetPos().top + 10}; }
  std::vector<std::string> Notes() const {
    std::vector<std::string> notes;
    for (const std::string& entry : events.With("notify:")) {
      // This also matches "movevaluechanged", so the notes sent during a drag are kept, in order,
      // together with the final one.
      if (entry.find("valuechanged") != std::string::npos) notes.push_back(entry);
    }
    return notes;
  }
  void Wheel(bool up) {
    // WM_MOUSEWHEEL carries screen coordinates, unlike the mouse button and move messages, so the
    // point has to be converted.
    POINT screen = At(105);
    ClientToScreen(host.hwnd(), &screen);
    SendMessageW(host.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, up ? WHEEL_DELTA : -WHEEL_DELTA),
                 MAKELPARAM(screen.x, screen.y));
  }

  // The order of these members matters: the listener is built with a pointer to events, so events
  // comes before it.
  ControlHost host;
  EventLog events;
  LogListener listener;
  CSliderUI* slider;
};

using Notes = std::vector<std::string>;

TEST(Slider, PressAndReleaseOnTheTrackSetTheValue) {
  SliderHost s;
  // 210 wide, thumb 10: values run from x = 5 to x = 205.
  struct Case {
    // The value is (x - 5) / 2, since 200 pixels of travel cover 100 values: x = 55 gives 25.
    // Points beyond either end, such as 0 and 209, take the nearest limit.
    int x;
    int value;
  } cases[] = {{105, 50}, {5, 0}, {0, 0}, {205, 100}, {209, 100}, {55, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    s.events.Clear();
    s.host.Press(s.At(c.x));
    EXPECT_EQ(s.slider->GetValue(), c.value) << "at the press";
    s.host.Release(s.At(c.x));
    EXPECT_EQ(s.slider->GetValue(), c.value);
    // Press and release both set the value, yet only one note is sent. It comes even when nothing
    // changes, as in the row for x = 0, where the value is already 0.
    EXPECT_EQ(s.Notes(), Notes({"notify:valuechanged:s"}));
  }
  // The thumb follows: its left edge at value x (210 - 10) / 100.
  s.slider->SetValue(50);
  EXPECT_EQ(s.slider->GetThumbRect(), CUiRect(100, 5, 110, 15));
}

TEST(Slider, DraggingSendsMovesOnlyWhenAskedAndOneChangeAtTheEnd) {
  for (bool sendMove : {false, true}) {
    SCOPED_TRACE(sendMove ? "sendmove" : "quiet");
    SliderHost s;
    s.slider->SetAttribute(L"sendmove", sendMove ? L"true" : L"false");
    s.slider->SetShowText(true);
    s.host.Press(s.At(105));
    for (int x : {125, 145, 165}) s.host.Move(s.At(x));
    EXPECT_EQ(s.slider->GetValue(), 80);
    // The press at 105 set the text to 50%. During the drag the value follows the mouse, (165 - 5)
    // / 2 = 80, but the text keeps up only when move notes are on.
    EXPECT_EQ(s.slider->GetText(), StringW(sendMove ? L"80%" : L"50%"));
    EXPECT_NE(s.slider->GetButtonState() & kSliderDragging, 0u);
    // A step while dragging is ignored: the drag decides.
    s.slider->SetValueByStep(10);
    EXPECT_EQ(s.slider->GetValue(), 80);
    s.host.Release(s.At(185));
    // The release point decides, not the last move: (185 - 5) / 2 = 90.
    EXPECT_EQ(s.slider->GetValue(), 90);
    EXPECT_EQ(s.slider->GetButtonState() & kSliderDragging, 0u);
    Notes expected;
    if (sendMove) expected.assign(3, "notify:movevaluechanged:s");
    expected.push_back("notify:valuechanged:s");
    EXPECT_EQ(s.Notes(), expected);
  }
}

TEST(Slider, WheelStepsAndAlwaysReportsAChange) {
  SliderHost s;
  s.slider->SetAttribute(L"step", L"7");
  s.slider->SetValue(50);
  s.Wheel(true);
  EXPECT_EQ(s.slider->GetValue(), 57);
  s.Wheel(false);
  s.Wheel(false);
  EXPECT_EQ(s.slider->GetValue(), 43);
  s.slider->SetValue(100);
  s.Wheel(true);  // Beyond the maximum: the value stays, the note is sent.
  EXPECT_EQ(s.slider->GetValue(), 100);
  // Four wheel turns give four notes; the two SetValue calls add none.
  EXPECT_EQ(s.Notes(), Notes(4, "notify:valuechanged:s"));
}

TEST(Slider, DisabledIgnoresTheMouse) {
  SliderHost s;
  s.slider->SetValue(30);
  // At 30 the thumb covers x = 60 to 70, so 65 is its middle. The 0 means that no button is held.
  s.host.Move(s.At(65), 0);
  EXPECT_NE(s.slider->GetButtonState() & kButtonHot, 0u) << "over the thumb";
  s.slider->SetEnabled(false);
  // Disabling drops the hot state at once, without waiting for another mouse message.
  EXPECT_EQ(s.slider->GetButtonState(), 0u);
  s.host.Press(s.At(150));
  s.host.Release(s.At(150));
  s.Wheel(true);
  EXPECT_EQ(s.slider->GetValue(), 30);
  EXPECT_TRUE(s.Notes().empty());
}

// The axis is turned round: the value is (205 - y) / 2, so y = 155 gives 25, and points beyond the
// ends take the nearest limit.
TEST(Slider, VerticalRunsFromTheBottomUp) {
  ControlHost host;
  auto* slider = host.Add(new CSliderUI, 210);
  slider->SetFixedWidth(20);
  host.Show();
  slider->SetAttribute(L"hor", L"false");
  const int top = slider->GetPos().top;
  struct Case {
    int y;
    int value;
  } cases[] = {{205, 0}, {209, 0}, {5, 100}, {0, 100}, {105, 50}, {155, 25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    host.Press(POINT{10, top + c.y});
    host.Release(POINT{10, top + c.y});
    EXPECT_EQ(slider->GetValue(), c.value);
  }
  slider->SetValue(50);
  // The thumb's top is 50 x (210 - 10) / 100 = 100 below the slider's top, and it is centred
  // across the width: (20 - 10) / 2 = 5.
  EXPECT_EQ(slider->GetThumbRect(), CUiRect(5, top + 100, 15, top + 110));
}

// An empty range or a thumb as wide as the control leaves nothing to divide.
TEST(Slider, EmptyRangeOrTrackDoesNotDivideByZero) {
  SliderHost s;
  s.slider->SetThumbColor(0xFF00FF00);
  s.slider->SetMinValue(5);
  s.slider->SetMaxValue(5);
  s.slider->SetValue(5);
  EXPECT_EQ(s.slider->GetThumbRect().left, s.slider->GetPos().left);
  s.host.Press(s.At(100));
  s.host.Move(s.At(120));
  s.host.Release(s.At(120));
  EXPECT_EQ(s.slider->GetValue(), 5);
  // No pixel is checked; the test is that painting with an empty range completes.
  Painted emptyRange(s.slider);

  s.slider->SetMaxValue(100);
  // The thumb now fills the whole width, so its travel is 210 - 210 = 0 and no position stands for
  // a particular value. The checks below only ask that the value stays within 5 to 100.
  s.slider->SetThumbSize(210, 10);
  s.host.Press(s.At(100));
  s.host.Move(s.At(101));
  s.host.Release(s.At(101));
  EXPECT_GE(s.slider->GetValue(), 5);
  EXPECT_LE(s.slider->GetValue(), 100);
  Painted noTrack(s.slider);
}

TEST(Slider, PaintsTheTrackBandAndTheThumbOfItsState) {
  SliderHost s;
  s.slider->SetAttribute(L"bkcolor", L"#FF0000FF");
  s.slider->SetAttribute(L"bkcolorheight", L"4");
  s.slider->SetAttribute(L"thumbcolor", L"#FF00FF00");
  s.slider->SetAttribute(L"hotthumbcolor", L"#FFFF0000");
  s.slider->SetValue(0);
  const RECT pos = s.slider->GetPos();
  {
    Painted painted(s.slider);
    // The band: 4 pixels from y + 8 to y + 12, over the whole width.
    EXPECT_EQ(painted.At(150, pos.top + 7), 0xFFFFFFu);
    // The band is centred in the height of 20: (20 - 4) / 2 = 8.
    EXPECT_EQ(painted.At(150, pos.top + 8), 0x0000FFu);
    EXPECT_EQ(painted.At(150, pos.top + 11), 0x0000FFu);
    EXPECT_EQ(painted.At(150, pos.top + 12), 0xFFFFFFu);
    // The 10 x 10 thumb at the left end, centred.
    EXPECT_EQ(painted.At(5, pos.top + 5), 0x00FF00u);
    EXPECT_EQ(painted.At(5, pos.top + 4), 0xFFFFFFu);
    // x = 10 is the first column to the right of the thumb, so the band shows again there.
    EXPECT_EQ(painted.At(10, pos.top + 9), 0x0000FFu);
  }
  s.host.Move(s.At(5), 0);  // Over the thumb: hot.
  EXPECT_EQ(Painted(s.slider).At(5, pos.top + 5), 0xFF0000u);
  // Still over the slider but off the thumb, so the thumb loses its hot colour.
  s.host.Move(s.At(150), 0);
  EXPECT_EQ(Painted(s.slider).At(5, pos.top + 5), 0x00FF00u);
}

TEST(Slider, ThumbImagesFollowTheState) {
  SliderHost s;
  const std::wstring normal =
      test::WriteTempFile(L"dovra_thumb.png", test::MakePng(2, 2, std::vector<DWORD>(4, 0xFF00FF00)));
  const std::wstring hot =
      test::WriteTempFile(L"dovra_thumb_hot.png", test::MakePng(2, 2, std::vector<DWORD>(4, 0xFFFF0000)));
  s.slider->SetAttribute(L"thumbimage", normal.c_str());
  s.slider->SetAttribute(L"thumbhotimage", hot.c_str());
  s.slider->SetValue(100);
  const RECT pos = s.slider->GetPos();
  {
    Painted painted(s.slider);
    // At 100 the thumb covers x = 200 to 210. The 2 x 2 image is stretched over it, and as it has
    // a single colour, scaling does not alter the pixels compared.
    EXPECT_EQ(painted.At(205, pos.top + 10), 0x00FF00u);
    EXPECT_EQ(painted.At(195, pos.top + 10), 0xFFFFFFu) << "only the thumb's square";
  }
  s.host.Move(s.At(205), 0);
  EXPECT_EQ(Painted(s.slider).At(205, pos.top + 10), 0xFF0000u);
}

TEST(ProgressAndSlider, LayoutElementsCreateThem) {
  for (const wchar_t* name : {L"Progress", L"Slider"}) {
    SCOPED_TRACE(test::Narrow(name));
    // The factory takes the full class name, such as CProgressUI, while GetClassName returns the
    // short one.
    CControlUI* control = CControlFactory::GetInstance()->CreateControl(StringW(L"C") + name + L"UI");
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetClassName(), StringW(name));
    // The slider answers to the progress interface too.
    EXPECT_NE(control->GetInterfaceByName(L"progress"), nullptr);
    // The control was never added to a host, so the test deletes it itself.
    delete control;
  }
}

}  // namespace
}  // namespace Dovra
