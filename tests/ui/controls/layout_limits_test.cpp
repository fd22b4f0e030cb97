// Layout attributes far beyond any screen: the containers must place their
// children and size their scroll bars without the arithmetic wrapping round
// (which once gave a scroll bar a zero divisor).
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "controls_test_support.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/LayoutBuilder.h"
#include "ui/core/LayoutLimits.h"
#include "ui/core/ScrollBarUI.h"

namespace Dovra {
namespace {

using test::ControlHost;
using test::Narrow;

bool Inside(LONG value) { return value >= -kMaxLayoutCoordinate && value <= kMaxLayoutCoordinate; }

// A rectangle that is not inverted and whose edges are real coordinates.
::testing::AssertionResult Sound(const RECT& rc) {
  if (Inside(rc.left) && Inside(rc.top) && Inside(rc.right) && Inside(rc.bottom) && rc.right >= rc.left &&
      rc.bottom >= rc.top) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "(" << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom << ")";
}

void ExpectSoundBar(CScrollBarUI* bar) {
  if (bar == nullptr || !bar->IsVisible()) return;
  EXPECT_GE(bar->GetScrollRange(), 0);
  EXPECT_GE(bar->GetScrollPos(), 0);
  EXPECT_LE(bar->GetScrollPos(), bar->GetScrollRange());
  const CUiRect thumb = bar->GetThumbRect();
  if (thumb.right > thumb.left || thumb.bottom > thumb.top) {
    EXPECT_TRUE(Sound(thumb));
    const CUiRect& pos = bar->GetPos();
    EXPECT_TRUE(thumb.left >= pos.left && thumb.right <= pos.right && thumb.top >= pos.top &&
                thumb.bottom <= pos.bottom)
        << "the thumb stays on its bar";
  }
}

TEST(LayoutLimits, ExtremeInsetsPaddingsAndSizesArePlacedWithoutWrapping) {
  const wchar_t* const kinds[] = {L"VerticalLayout", L"HorizontalLayout", L"TileLayout", L"GroupBox",
                                  L"ListHeader"};
  struct Values {
    const char* what;
    const wchar_t* container;  // attributes of the container
    const wchar_t* child;      // attributes of each of its children
  };
  const Values values[] = {
      {"largest", L"inset=\"2147483647,2147483647,2147483647,2147483647\" childpadding=\"2147483647\"",
       L"width=\"2147483647\" height=\"2147483647\" padding=\"2147483647,2147483647,2147483647,2147483647\""},
      {"smallest", L"inset=\"-2147483648,-2147483648,-2147483648,-2147483648\" childpadding=\"-2147483648\"",
       L"padding=\"-2147483648,-2147483648,-2147483648,-2147483648\" minwidth=\"2147483647\""},
      {"mixed",
       L"inset=\"1073741824,-2147483648,2147483647,1\" childpadding=\"1073741824\" itemsize=\"2147483647,5\"",
       L"height=\"1073741824\" padding=\"0,1073741824,0,1073741824\" maxwidth=\"2147483647\""},
      {"many tall children", L"childpadding=\"1048576\"", L"height=\"2147483647\" width=\"2147483647\""},
      {"sizes only", L"sepheight=\"2147483647\" sepwidth=\"-2147483648\" scrollstepsize=\"2147483647\"",
       L"pos=\"-2147483648,-2147483648,2147483647,2147483647\" maxheight=\"2147483647\""},
  };
  for (const wchar_t* kind : kinds) {
    for (const Values& v : values) {
      SCOPED_TRACE(Narrow(kind) + " " + v.what);
      std::wstring xml = L"<Window><";
      xml += kind;
      xml += L" name=\"box\" vscrollbar=\"true\" hscrollbar=\"true\" ";
      xml += v.container;
      xml += L">";
      for (int i = 0; i < 40; ++i) {
        xml += L"<Control ";
        xml += v.child;
        xml += L"/>";
      }
      xml += L"</";
      xml += kind;
      xml += L"></Window>";

      ControlHost host;
      CLayoutBuilder builder;
      CControlUI* built = builder.Create(xml.c_str(), nullptr, nullptr, &host.manager());
      ASSERT_NE(built, nullptr);
      auto* box = static_cast<CContainerUI*>(built->GetInterfaceByName(L"Container"));
      ASSERT_NE(box, nullptr);
      host.Add(box, 200);
      host.Show();

      // The stored values are cut to what can be placed.
      const CUiRect inset = box->GetInset();
      for (LONG edge : {inset.left, inset.top, inset.right, inset.bottom})
        EXPECT_LE(std::abs(edge), kMaxLayoutValue);
      EXPECT_LE(std::abs(box->GetChildPadding()), kMaxLayoutValue);

      // Laid out, scrolled every way, laid out again.
      for (int round = 0; round < 2; ++round) {
        host.root()->SetPos(RECT{0, 0, 300, 240});
        box->LineDown();
        box->PageDown();
        box->EndDown();
        box->LineRight();
        box->PageRight();
        box->EndRight();
        box->PageUp();
        box->HomeLeft();
        box->SetPos(RECT{0, 0, 300, 200});
      }
      for (int i = 0; i < box->GetCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(Sound(box->GetItemAt(i)->GetPos()));
      }
      ExpectSoundBar(box->GetVerticalScrollBar());
      ExpectSoundBar(box->GetHorizontalScrollBar());
    }
  }
}

// A bar given a rectangle of any size, even an inverted one, and a range
// that would have cancelled out its length keeps its parts inside it.
TEST(LayoutLimits, ScrollBarPartsOfAnyRectangle) {
  struct Case {
    RECT rc;
    int range;
    int position;
  } const cases[] = {
      {{0, INT_MIN, 16, INT_MAX}, INT_MAX, INT_MAX},
      {{0, 0, 16, -100}, 100, 50},
      {{0, INT_MAX - 10, 16, INT_MIN + 10}, 21, 7},
      {{0, -1073741824, 16, 1073741824}, INT_MAX, 1},
      {{0, 0, 16, 2147483647}, 2147483647, 2147483647},
      // 2^31 + 10 long: in 32 bits the length wraps to -2^31 + 10, which the
      // range cancels.
      {{0, -1073741829, 16, 1073741829}, 2147483638, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rc.top << ".." << c.rc.bottom << " range " << c.range);
    CScrollBarUI bar;
    bar.SetScrollRange(c.range);
    bar.SetScrollPos(c.position);
    bar.SetPos(c.rc);
    const CUiRect thumb = bar.GetThumbRect();
    EXPECT_LE(thumb.top, thumb.bottom);
    EXPECT_TRUE(Inside(thumb.top) && Inside(thumb.bottom));
  }
}

}  // namespace
}  // namespace Dovra
