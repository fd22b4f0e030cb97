// Layout of parsed documents: flow from top to bottom, absolute boxes,
// backgrounds, links and buttons, draggable regions, hit testing.
#include "engine/page/layout.h"

#include <gmock/gmock.h>

#include "engine/page/html_parser.h"
#include "engine/page/text_metrics.h"

namespace page {
namespace {

using ::testing::ElementsAre;

constexpr Argb kDefaultBackground = 0xFFFFFFFF;

// Lay fills doc_ and result_, and the other helpers read result_. The DrawItem pointers from
// ItemsOf and Text point into result_.list.items, so a test must not use them after its next Lay.
class LayoutTest : public ::testing::Test {
 protected:
  const LayoutResult& Lay(const std::string& html, int width = 400, int height = 300) {
    ParseHtml(html, &doc_);
    result_ = LayoutDocument(doc_, width, height, kDefaultBackground, &measurer_);
    return result_;
  }

  std::vector<const DrawItem*> ItemsOf(DrawKind kind) const {
    std::vector<const DrawItem*> items;
    for (const DrawItem& item : result_.list.items) {
      if (item.kind == kind) items.push_back(&item);
    }
    return items;
  }

  // Matches the whole text of one item, so text that wrapped over several lines is not found under
  // its full wording. Button labels are skipped because only kText items are searched; null means
  // no match.
  const DrawItem* Text(const std::string& text) const {
    for (const DrawItem* item : ItemsOf(DrawKind::kText)) {
      if (item->text == text) return item;
    }
    return nullptr;
  }

  Document doc_;
  TextMeasurer measurer_;
  LayoutResult result_;
};

TEST_F(LayoutTest, BlocksStackFromTopToBottom) {
  Lay("<div>first</div><p>second line</p><div><span>third</span> <a href='x'>link</a></div>");
  const DrawItem* first = Text("first");
  const DrawItem* second = Text("second line");
  const DrawItem* third = Text("third");
  const DrawItem* link = Text("link");
  ASSERT_TRUE(first && second && third && link);
  EXPECT_EQ(first->rect.y, 0);
  EXPECT_EQ(first->rect.x, 0);
  // The paragraph starts exactly one line below the div, so a default margin on p would fail here.
  EXPECT_EQ(second->rect.y, LineHeight(16));
  EXPECT_EQ(third->rect.y, 2 * LineHeight(16));
  // Inline content shares the line, a space apart.
  EXPECT_EQ(link->rect.y, third->rect.y);
  EXPECT_GT(link->rect.x, third->rect.x + third->rect.width);
  // Nothing in the markup styles these, so the values are defaults: opaque blue and underlined for
  // a link with an href, opaque black for the rest.
  EXPECT_EQ(link->foreground, 0xFF0000EEu);
  EXPECT_EQ(link->font_flags, kFontUnderline);
  EXPECT_EQ(first->foreground, 0xFF000000u);
}

TEST_F(LayoutTest, LongTextWrapsWithinTheWidth) {
  Lay("<div>alpha beta gamma delta epsilon zeta eta theta iota kappa</div>", 120);
  const auto lines = ItemsOf(DrawKind::kText);
  // Guards the loop below, which a single unwrapped line could otherwise pass through without
  // showing any wrapping.
  ASSERT_GT(lines.size(), 2u);
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]->text);
    EXPECT_LE(lines[i]->rect.width, 120);
    // Each item is one line, so item i sits i line heights down. Two items sharing a line, or a
    // gap between lines, would fail.
    EXPECT_EQ(lines[i]->rect.y, static_cast<int>(i) * LineHeight(16));
  }
  // Chinese text has no spaces and still breaks.
  Lay("<div>\xE6\xAC\xA2\xE8\xBF\x8E\xE6\x9D\xA5\xE5\x88\xB0\xE6\xB8\xB8\xE6\x88\x8F\xE5\xB9\xB3\xE5\x8F\xB0<"
      "/div>",
      40);
  // Only the number of lines is checked, since where the breaks fall depends on the widths of the
  // font.
  EXPECT_GT(ItemsOf(DrawKind::kText).size(), 1u);
}

TEST_F(LayoutTest, AbsoluteBoxesArePlacedAndPaintedOnTop) {
  Lay("<body style='background:#102030'>"
      "<div id='flow' style='height: 50px; background-color: rgb(255, 0, 0)'>text</div>"
      "<div style='position:absolute; left:10px; top:20px; width:30px; height:40px; "
      "background:#00ff00'></div>"
      "<div style='position:absolute; right:0px; top:10px; width:60px; height:50px; "
      "background:#0000ff'></div>"
      "<div style='position:absolute; left:0; bottom:0; width:50%; height:10%; background:#ffff00'></div>"
      "</body>");
  // The body's colour becomes the background of the list rather than a fill, which is why four
  // fills are expected from five coloured elements.
  EXPECT_EQ(result_.list.background, 0xFF102030u);
  const auto fills = ItemsOf(DrawKind::kFill);
  ASSERT_EQ(fills.size(), 4u);
  // The flow box has no width of its own and takes the full 400.
  EXPECT_EQ(fills[0]->rect, (Rect{0, 0, 400, 50}));
  EXPECT_EQ(fills[0]->background, 0xFFFF0000u);
  EXPECT_EQ(fills[1]->rect, (Rect{10, 20, 30, 40}));
  // Placed from the right edge: 400 - 0 - 60 gives x = 340.
  EXPECT_EQ(fills[2]->rect, (Rect{340, 10, 60, 50}));
  // Percentages refer to the view: 50% of 400 is 200 wide, 10% of 300 is 30 high, and bottom:0
  // puts the top at 300 - 30 = 270.
  EXPECT_EQ(fills[3]->rect, (Rect{0, 270, 200, 30}));
  // The flow's text comes before the boxes that cover it.
  const DrawItem* text = Text("text");
  ASSERT_TRUE(text);
  // Both pointers lead into the same vector, so comparing addresses compares the order of
  // painting.
  EXPECT_LT(text, fills[1]);
}

TEST_F(LayoutTest, AbsoluteBoxesInsideAPositionedBox) {
  Lay("<div style='height:100px'></div>"
      "<div style='position:relative; height:100px'>"
      "<div style='position:absolute; left:5px; top:5px; width:10px; height:10px; background:#000000'></div>"
      "</div>");
  const auto fills = ItemsOf(DrawKind::kFill);
  ASSERT_EQ(fills.size(), 1u);
  // The spacer puts the relative box at y = 100, and top:5px counts from there, giving 105.
  // Measured from the page it would be 5.
  EXPECT_EQ(fills[0]->rect, (Rect{5, 105, 10, 10}));
}

TEST_F(LayoutTest, HiddenElementsTakeNoSpace) {
  Lay("<head><title>t</title><style>p { }</style></head>"
      "<div style='display:none'>gone<div style='-webkit-app-region: drag'>x</div></div>"
      "<script>var x = 1;</script><div>shown</div>");
  ASSERT_EQ(ItemsOf(DrawKind::kText).size(), 1u);
  EXPECT_EQ(Text("shown")->rect.y, 0);
  // The drag region is nested in a display:none parent, so hiding has to reach descendants as
  // well.
  EXPECT_TRUE(result_.list.regions.empty());
}

TEST_F(LayoutTest, ButtonsAndLineBreaks) {
  Lay("<button style='background-color:#3366ff; color:white'>Play</button> after<br><br>below<div>"
      "<input type='button' value='Input'><input type='text' value='hidden'></div>");
  const auto buttons = ItemsOf(DrawKind::kButton);
  // The text input yields no button item; only the button element and the input of type button do.
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0]->text, "Play");
  EXPECT_EQ(buttons[0]->background, 0xFF3366FFu);
  EXPECT_EQ(buttons[0]->foreground, 0xFFFFFFFFu);
  EXPECT_EQ(buttons[0]->rect.x, 0);
  EXPECT_GT(buttons[0]->rect.height, LineHeight(16));
  EXPECT_EQ(buttons[1]->text, "Input");
  // The empty line between the two <br> still takes a line.
  const DrawItem* below = Text("below");
  ASSERT_TRUE(below);
  // The first line is as tall as the button in it. The first br ends that line and the second
  // leaves an empty one of LineHeight(16), so "below" starts after both.
  EXPECT_EQ(below->rect.y, buttons[0]->rect.height + LineHeight(16));
}

TEST_F(LayoutTest, DraggableRegionsInDocumentOrder) {
  Lay("<div style='height:40px; -webkit-app-region: drag'>"
      "<div style='position:absolute; left:300px; top:0; width:100px; height:40px; "
      "-webkit-app-region:no-drag'>"
      "</div></div>"
      "<div style='height:20px'></div>"
      "<div style='-webkit-app-region:drag; width:50px; height:10px'></div>"
      "<div style='-webkit-app-region:other; height:10px'></div>");
  // The nested no-drag box follows its parent and adds nothing to the flow, so the third region
  // starts at 40 + 20 = 60. A value other than drag or no-drag gives no region.
  EXPECT_THAT(result_.list.regions, ElementsAre(DraggableRegion{Rect{0, 0, 400, 40}, true},
                                                DraggableRegion{Rect{300, 0, 100, 40}, false},
                                                DraggableRegion{Rect{0, 60, 50, 10}, true}));
}

TEST_F(LayoutTest, HitTestFindsTheTopmostBox) {
  Lay("<div id='under'>some text here</div>"
      "<div id='over' style='position:absolute; left:0; top:0; width:20px; height:20px'></div>"
      "<a id='link' href='#'>link <b id='bold'>bold</b></a>");
  // Gives the id of the element hit, its tag when it has no id, or "none" when nothing was hit.
  auto id_at = [this](int x, int y) -> std::string {
    const Node* node = HitTest(result_, doc_, x, y);
    if (!node) return "none";
    const std::string* id = node->Attribute("id");
    return id ? *id : node->tag;
  };
  EXPECT_EQ(id_at(5, 5), "over");
  // x = 100 is past the 20 px box on top, and the div below spans the whole width, even where its
  // text has ended.
  EXPECT_EQ(id_at(100, 5), "under");
  EXPECT_EQ(id_at(2, 25), "link");
  const DrawItem* bold = Text("bold");
  ASSERT_TRUE(bold);
  // One pixel in from the corner of the word. The innermost element wins, so the answer is the b
  // and not the link around it.
  EXPECT_EQ(id_at(bold->rect.x + 1, bold->rect.y + 1), "bold");
  EXPECT_EQ(id_at(200, 250), "body");  // below the content
  // The view covers x from 0 to 399, so 400 is the first column outside.
  EXPECT_EQ(id_at(400, 10), "none");   // outside the view
}

}  // namespace
}  // namespace page
