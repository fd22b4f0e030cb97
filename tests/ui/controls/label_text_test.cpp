/*
 * Checks the text-drawing controls from attribute parsing to pixels. The first three tests need no
 * window: they set attributes on a bare label, or create controls by element name, and read the
 * results back. The later ones share a fixture whose host window supplies fonts, a drawing context
 * and mouse input, so that measuring, painting and link clicks can be compared with values
 * computed directly through GDI or the draw engine. Link tests depend on order: a text control
 * knows its links only once it has painted, so painting comes before any mouse message.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "controls_test_support.h"
#include "tests/support/draw_test_support.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/TextUI.h"
#include "ui/core/ControlFactory.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"

namespace Dovra {
namespace {

using test::ControlHost;
using test::DibSurface;

// Each case applies its steps in order to a fresh label and compares the whole flag word, so a
// flag left over from an earlier step fails too. Going from centre to right must clear DT_CENTER
// (1) before setting DT_RIGHT (2); keeping both would give 3. DT_LEFT and DT_TOP are 0, so "left"
// and "top" can be seen only by the absence of the other alignment flags.
TEST(Label, StyleAttributesChangeTheDrawTextFlags) {
  struct Step {
    const wchar_t* name;
    // The cases mix "true", "True" and "TRUE" to show that case does not matter, while "yes" and
    // "1" switch a flag off again.
    const wchar_t* value;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    UINT style;
  } cases[] = {
      {"default", {}, DT_VCENTER | DT_SINGLELINE},
      {"centre", {{L"align", L"center"}}, DT_CENTER | DT_VCENTER | DT_SINGLELINE},
      {"right after centre",
       {{L"align", L"center"}, {L"ALIGN", L"right"}},
       DT_RIGHT | DT_VCENTER | DT_SINGLELINE},
      {"left", {{L"align", L"right"}, {L"align", L"left"}}, DT_VCENTER | DT_SINGLELINE},
      {"word break", {{L"wordbreak", L"true"}}, DT_VCENTER | DT_WORDBREAK | DT_EDITCONTROL},
      // valign takes word breaking away again.
      {"bottom on a word-breaking label",
       {{L"wordbreak", L"true"}, {L"valign", L"bottom"}},
       DT_BOTTOM | DT_SINGLELINE | DT_EDITCONTROL},
      {"top", {{L"valign", L"top"}}, DT_SINGLELINE},
      {"no word break", {{L"wordbreak", L"True"}, {L"wordbreak", L"yes"}}, DT_VCENTER | DT_SINGLELINE},
      {"ellipsis and no prefix",
       {{L"endellipsis", L"true"}, {L"noprefix", L"TRUE"}},
       DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX},
      {"ellipsis off", {{L"endellipsis", L"true"}, {L"endellipsis", L"1"}}, DT_VCENTER | DT_SINGLELINE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLabelUI label;
    for (const Step& step : c.steps) label.SetAttribute(step.name, step.value);
    EXPECT_EQ(label.GetTextStyle(), c.style);
  }
}

// Colours are eight hex digits with alpha first, and the leading # may be left out. Each value
// differs from the one before it, so a setter that did nothing would be noticed.
TEST(Label, ValueAttributes) {
  CLabelUI label;
  label.SetAttribute(L"textcolor", L"#FF102030");
  EXPECT_EQ(label.GetTextColor(), 0xFF102030u);
  label.SetAttribute(L"TextColor", L"FF405060");
  EXPECT_EQ(label.GetTextColor(), 0xFF405060u);
  label.SetAttribute(L"disabledtextcolor", L"#80AABBCC");
  EXPECT_EQ(label.GetDisabledTextColor(), 0x80AABBCCu);
  label.SetAttribute(L"font", L"3");
  EXPECT_EQ(label.GetFont(), 3);
  label.SetAttribute(L"textpadding", L"1,2,3,4");
  // Four different numbers pin down the order left, top, right, bottom; equal ones would hide a
  // swap.
  const RECT padding = label.GetTextPadding();
  EXPECT_EQ(padding.left, 1);
  EXPECT_EQ(padding.top, 2);
  EXPECT_EQ(padding.right, 3);
  EXPECT_EQ(padding.bottom, 4);
  label.SetAttribute(L"showhtml", L"true");
  EXPECT_TRUE(label.IsShowHtml());
  label.SetAttribute(L"autocalcwidth", L"true");
  label.SetAttribute(L"autocalcheight", L"true");
  EXPECT_TRUE(label.GetAutoCalcWidth());
  EXPECT_TRUE(label.GetAutoCalcHeight());
  // Others are the control's own, or kept as custom attributes.
  label.SetAttribute(L"text", L"hello");
  EXPECT_EQ(label.GetText(), StringW(L"hello"));
  label.SetAttribute(L"myflag", L"on");
  EXPECT_EQ(label.GetCustomAttribute(L"myflag"), StringW(L"on"));
}

TEST(Label, FactoryCreatesTheTextControls) {
  struct Case {
    const wchar_t* element;
    const wchar_t* className;
  } cases[] = {
      {L"CLabelUI", L"Label"},   {L"CTextUI", L"Text"},           {L"cbuttonui", L"Button"},
      {L"COptionUI", L"Option"}, {L"CCheckBoxUI", L"CheckBoxUI"},
  };
  // The second round runs on a factory made again after a release (a shutdown
  // of the paint manager): it knows this library's classes as well.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "first factory" : "factory made after a release");
    if (round == 1) CControlFactory::Release();
    for (const Case& c : cases) {
      // Narrows the name by copying it character by character, which is enough because the element
      // names are plain ASCII.
      SCOPED_TRACE(std::string(c.element, c.element + wcslen(c.element)));
      CControlUI* control = CControlFactory::GetInstance()->CreateControl(c.element);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->GetClassName(), StringW(c.className));
      // All five classes must answer to "label", the buttons and options included, since code may
      // ask for that interface instead of casting.
      EXPECT_NE(control->GetInterfaceByName(L"label"), nullptr);
      // The control was never added to a container, so the test still owns it and has to delete
      // it.
      delete control;
    }
  }
}

// Heights and widths are taken from font id -1, the one expected for a label that sets no font.
// FontHeight is the height of a single line, while LineHeight adds the external leading that
// counts for each line of word-broken text.
class LabelInWindow : public testing::Test {
 protected:
  int FontHeight() { return host_.manager().GetFontEntryById(-1)->metrics.tmHeight; }
  int LineHeight() {
    const TEXTMETRICW& tm = host_.manager().GetFontEntryById(-1)->metrics;
    return tm.tmHeight + tm.tmExternalLeading;
  }
  int Extent(const wchar_t* text) {
    HDC dc = host_.manager().GetDrawDC();
    HGDIOBJ old = SelectObject(dc, host_.manager().GetFontById(-1));
    SIZE size = {};
    GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
    // The context belongs to the manager and is used again, so the previous font goes back before
    // returning.
    SelectObject(dc, old);
    return size.cx;
  }
  ControlHost host_;
};

TEST_F(LabelInWindow, MeasuresItsText) {
  CLabelUI* single = host_.Add(new CLabelUI, 0);
  CLabelUI* autoWidth = host_.Add(new CLabelUI, 0);
  CLabelUI* autoHeight = host_.Add(new CLabelUI, 0);
  host_.Show();
  single->SetAttribute(L"textpadding", L"4,3,4,5");
  single->SetText(L"Single");
  // Without autocalcwidth the label takes the full width offered, 300. Its height is the font
  // height plus a fixed 8 plus the top and bottom padding, 3 and 5.
  EXPECT_EQ(single->MeasureSize(SIZE{300, 100}), CUiSize(300, FontHeight() + 8 + 3 + 5));

  autoWidth->SetAttribute(L"autocalcwidth", L"true");
  autoWidth->SetAttribute(L"textpadding", L"4,0,6,0");
  autoWidth->SetText(L"Wide text");
  // The 10 is the left and right padding, 4 + 6.
  EXPECT_EQ(autoWidth->MeasureSize(SIZE{300, 100}).cx, Extent(L"Wide text") + 10);
  // A new text is measured again although the available size is the same.
  autoWidth->SetText(L"W");
  EXPECT_EQ(autoWidth->MeasureSize(SIZE{300, 100}).cx, Extent(L"W") + 10);

  autoHeight->SetAttribute(L"wordbreak", L"true");
  autoHeight->SetAttribute(L"autocalcheight", L"true");
  autoHeight->SetAttribute(L"textpadding", L"0,2,0,2");
  autoHeight->SetText(L"one\ntwo\nthree");
  // The two line breaks make three lines, and the padding adds 2 + 2. The width stays at the 200
  // offered because only the height is calculated.
  EXPECT_EQ(autoHeight->MeasureSize(SIZE{200, 500}), CUiSize(200, 3 * LineHeight() + 4));
  // Fixed sizes win.
  autoHeight->SetFixedWidth(50);
  autoHeight->SetFixedHeight(20);
  EXPECT_EQ(autoHeight->MeasureSize(SIZE{200, 500}), CUiSize(50, 20));

  // At 150 % padding and fixed sizes are scaled; the font is already.
  host_.manager().GetDpiScaler()->SetDpi(144);
  // 144 dpi is 1.5 times 96, so the vertical padding of 8 becomes 12 while the other 8 stays as it
  // is. The width of 301 differs from the 300 asked for earlier, so a result kept for that size
  // cannot answer.
  EXPECT_EQ(single->MeasureSize(SIZE{301, 100}), CUiSize(301, FontHeight() + 8 + 12));
  EXPECT_EQ(autoHeight->MeasureSize(SIZE{200, 500}), CUiSize(75, 30));
}

TEST_F(LabelInWindow, PaintsInTheEnabledOrDisabledColour) {
  CLabelUI* label = host_.Add(new CLabelUI, 30);
  host_.Show();
  label->SetText(L"Colour");
  struct Case {
    const char* name;
    bool enabled;
    DWORD disabledColor;  // 0: the manager's default
    // Compared without the alpha byte: text colour 0xFF00C000 is looked for as 0x00C000.
    DWORD expected;
  } cases[] = {
      {"enabled", true, 0, 0x00C000},
      {"disabled", false, 0xFF0000C0, 0x0000C0},
      {"disabled, default colour", false, 0, 0xA7A6AA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One label serves all the cases, so colours and enabled state are set afresh each time;
    // otherwise the third case would still use the second's disabled colour.
    label->SetTextColor(0xFF00C000);
    label->SetDisabledTextColor(c.disabledColor);
    label->SetEnabled(c.enabled);
    DibSurface surface(300, 30, 0xFFFFFFFF);
    label->Paint(surface.dc(), RECT{0, 0, 300, 30}, nullptr);
    int matching = 0, other = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 300; ++x) {
        const DWORD rgb = surface.Rgb(x, y);
        if (rgb == c.expected) {
          ++matching;
        } else if (rgb != 0xFFFFFF) {
          ++other;
        }
      }
    }
    // Smoothed glyph edges blend with the white ground and match no colour exactly, so only a
    // minimum of solid pixels is required.
    EXPECT_GT(matching, 10);
  }
}

TEST_F(LabelInWindow, TextLinksSendTheirIndexOnRelease) {
  CTextUI* text = host_.Add(new CTextUI, 60);
  text->SetName(L"text");
  text->SetAttribute(L"showhtml", L"true");
  // Nine links; only the first eight are kept.
  std::wstring markup;
  // Builds "{a t0}L0{/a} {a t1}L1{/a} " and so on; the space after each link leaves the gap that
  // is pressed further down.
  for (int i = 0; i < 9; ++i) markup += L"{a t" + std::to_wstring(i) + L"}L" + std::to_wstring(i) + L"{/a} ";
  text->SetText(markup.c_str());
  host_.Show();
  EXPECT_EQ(text->GetControlFlags(), 0u);  // no links before the first paint

  DibSurface surface(300, 240, 0xFFFFFFFF);
  text->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
  ASSERT_EQ(text->GetLinkCount(), 8);
  EXPECT_EQ(text->GetControlFlags(), UINT{kControlFlagSetCursor});

  // Where the links lie: the same markup laid out in the same rectangle.
  RECT links[9] = {};
  StringW targets[9];
  // Goes in as the capacity of the two arrays and comes back as the number of links found.
  int count = 9;
  RECT rc = text->GetPos();
  // The text control pads its text by 2 on each side; without the same inset these rectangles
  // would not match the ones it hit-tests.
  rc.left += 2;
  rc.right -= 2;
  CDrawEngine::DrawMarkupText(surface.dc(), &host_.manager(), rc, markup.c_str(), 0, links, targets, count,
                              -1, DT_WORDBREAK);
  ASSERT_EQ(count, 9);
  for (int i = 0; i < 9; ++i) {
    const POINT center = {(links[i].left + links[i].right) / 2, (links[i].top + links[i].bottom) / 2};
    host_.Press(center);
    host_.Release(center);
  }
  std::vector<std::string> expected;
  // All nine links are pressed but only indices 0 to 7 are expected: the ninth is drawn yet sends
  // nothing.
  for (int i = 0; i < 8; ++i) expected.push_back("link:text:" + std::to_string(i));
  EXPECT_EQ(host_.notes(), expected);

  // Between the links nothing is sent; disabled, nothing either.
  host_.notes().clear();
  const POINT gap = {links[0].right + 1, (links[0].top + links[0].bottom) / 2};
  host_.Press(gap);
  host_.Release(gap);
  text->SetEnabled(false);
  host_.Click(text);
  host_.Press(POINT{links[0].left + 1, links[0].top + 1});
  host_.Release(POINT{links[0].left + 1, links[0].top + 1});
  EXPECT_TRUE(host_.notes().empty());
}

TEST_F(LabelInWindow, TheLinkUnderTheMouseTakesTheHoverColour) {
  CTextUI* text = host_.Add(new CTextUI, 40);
  text->SetAttribute(L"showhtml", L"true");
  text->SetText(L"{a go}Hover here{/a}");
  host_.Show();
  auto hoverPixels = [&] {
    DibSurface surface(300, 240, 0xFFFFFFFF);
    text->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
    // CountNot gives the pixels that differ from the hover colour, so taking it from the 72000 on
    // the surface leaves those that have it.
    return 240 * 300 - surface.CountNot(RECT{0, 0, 300, 240}, 0xFFD3215F);
  };
  EXPECT_EQ(hoverPixels(), 0);  // the link is drawn in the text colour
  ASSERT_EQ(text->GetLinkCount(), 1);
  // Relies on the paint just done, which recorded where the link lies. The point is 4 pixels past
  // the left padding of 2.
  host_.Move(POINT{text->GetPos().left + 6, text->GetPos().top + 4}, 0);  // on the first line
  EXPECT_GT(hoverPixels(), 0);
  // 20 pixels below the control, so the link must lose its hover state.
  host_.Move(POINT{text->GetPos().left + 6, text->GetPos().bottom + 20}, 0);
  EXPECT_EQ(hoverPixels(), 0);
}

TEST_F(LabelInWindow, TextWithAutoWidthFixesItsWidthToTheText) {
  CTextUI* text = host_.Add(new CTextUI, 30);
  text->SetAttribute(L"autocalcwidth", L"true");
  text->SetText(L"Sized");
  host_.Show();
  const CUiSize size = text->MeasureSize(SIZE{300, 30});
  EXPECT_EQ(size.cx, Extent(L"Sized") + 4);  // padding 2 on each side
  EXPECT_EQ(size.cy, 30);
}

}  // namespace
}  // namespace Dovra
