// The controls of this library's animated and value controls built from
// layout XML by element name, with their own attributes applied.
#include <windows.h>

#include <gtest/gtest.h>

#include "controls_test_support.h"
#include "ui/controls/AnimationTabLayoutUI.h"
#include "ui/controls/ColorPaletteUI.h"
#include "ui/controls/FadeButtonUI.h"
#include "ui/controls/GroupBoxUI.h"
#include "ui/controls/ProgressUI.h"
#include "ui/controls/RingUI.h"
#include "ui/controls/RollTextUI.h"
#include "ui/controls/SliderUI.h"
#include "ui/core/GifAnimUI.h"
#include "ui/core/LayoutBuilder.h"

namespace Dovra {
namespace {

// Looks a control up by name and casts what it returns for interfaceName. The cast is not checked
// at run time, so interfaceName must belong to the class given as Control. An unknown name gives
// null.
template <typename Control>
Control* Find(test::ControlHost& host, const wchar_t* name, const wchar_t* interfaceName) {
  CControlUI* control = host.manager().FindControlByName(name);
  if (control == nullptr) return nullptr;
  return static_cast<Control*>(control->GetInterfaceByName(interfaceName));
}

TEST(AnimatedControlsFromLayout, ElementsBecomeControlsWithTheirAttributes) {
  test::ControlHost host;
  CLayoutBuilder builder;
  // Create gets the host's manager, the same one that Find later searches by name.
  CControlUI* layout = builder.Create(
      L"<Window><VerticalLayout>"
      L"<AnimationTabLayout name=\"tabs\" animation_direction=\"vertical\" height=\"20\">"
      L"<Control/><Control/></AnimationTabLayout>"
      L"<FadeButton name=\"fade\" height=\"10\"/>"
      L"<Progress name=\"progress\" min=\"10\" max=\"20\" value=\"15\" hor=\"false\" "
      L"isstretchfore=\"false\"/>"
      L"<Slider name=\"slider\" thumbsize=\"8,12\" step=\"3\" sendmove=\"true\" height=\"12\"/>"
      L"<GroupBox name=\"group\" text=\"G\" textpadding=\"1,2,3,4\" textcolor=\"#FF102030\" height=\"30\"/>"
      L"<RollText name=\"roll\" text=\"news\" height=\"10\"/>"
      L"<ColorPalette name=\"palette\" barheight=\"300\" palletheight=\"100\" height=\"20\"/>"
      L"<Ring name=\"ring\" height=\"10\"/>"
      L"<GifAnim name=\"gif\" autoplay=\"false\" autosize=\"true\"/>"
      L"</VerticalLayout></Window>",
      nullptr, nullptr, &host.manager());
  ASSERT_NE(layout, nullptr);
  host.Add(layout, 200);
  host.Show();

  auto* tabs = Find<CAnimationTabLayoutUI>(host, L"tabs", L"AnimationTabLayout");
  auto* fade = Find<CFadeButtonUI>(host, L"fade", L"FadeButton");
  auto* progress = Find<CProgressUI>(host, L"progress", L"Progress");
  auto* slider = Find<CSliderUI>(host, L"slider", L"Slider");
  auto* group = Find<CGroupBoxUI>(host, L"group", L"GroupBox");
  auto* roll = Find<CRollTextUI>(host, L"roll", L"RollText");
  auto* palette = Find<CColorPaletteUI>(host, L"palette", L"ColorPalette");
  auto* ring = Find<CRingUI>(host, L"ring", L"Ring");
  auto* gif = Find<CGifAnimUI>(host, L"gif", L"GifAnim");
  // Stops the test before a null pointer is used below. For fade and ring this is the whole check,
  // as nothing further is expected of them.
  ASSERT_TRUE(tabs && fade && progress && slider && group && roll && palette && ring && gif);

  EXPECT_TRUE(tabs->IsVerticalDirection());
  // One page for each of the two Control children in the XML.
  EXPECT_EQ(tabs->GetCount(), 2);
  // Three different numbers, so a mix-up of min, max and value would show.
  EXPECT_EQ(progress->GetMinValue(), 10);
  EXPECT_EQ(progress->GetMaxValue(), 20);
  EXPECT_EQ(progress->GetValue(), 15);
  EXPECT_FALSE(progress->IsHorizontal());
  EXPECT_FALSE(progress->IsStretchForeImage());
  // The first number of "8,12" is the width and the second the height; they differ so that a swap
  // fails.
  EXPECT_EQ(slider->GetThumbSize().cx, 8);
  EXPECT_EQ(slider->GetThumbSize().cy, 12);
  EXPECT_EQ(slider->GetChangeStep(), 3);
  EXPECT_TRUE(slider->GetCanSendMove());
  const RECT padding = group->GetTextPadding();
  // Packs the four sides into one number, a decimal digit each: 1 + 2*10 + 3*100 + 4*1000 = 4321.
  // A side in the wrong place changes it; left and top swapped would give 4312.
  EXPECT_EQ(padding.left + padding.top * 10 + padding.right * 100 + padding.bottom * 1000, 4321);
  // The hex digits after the # become the colour value in the same order, with FF in the top byte.
  EXPECT_EQ(group->GetTextColor(), 0xFF102030u);
  EXPECT_EQ(roll->GetText(), StringW(L"news"));
  // The layout asks for 300 but the control must report 150, while the palletheight of 100 comes
  // back as given. Changing how the control limits its bar height means changing this number too.
  EXPECT_EQ(palette->GetBarHeight(), 150);
  EXPECT_EQ(palette->GetPalletHeight(), 100);
  // The element names no image, so only the two flags are tested. They are set to opposite values,
  // so one attribute landing in the other's place would fail.
  EXPECT_FALSE(gif->IsAutoPlay());
  EXPECT_TRUE(gif->IsAutoSize());
}

}  // namespace
}  // namespace Dovra
