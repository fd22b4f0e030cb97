/*
 * Pins how CSS text is read: colours, backgrounds, style attributes, property names and lengths.
 * The table tests name the current row through SCOPED_TRACE, so a failure shows the input that
 * caused it. The style attribute test parses one string, writes it back, then edits a copy, which
 * holds parser, setter, getter and serializer to one order of declarations.
 */
#include "engine/page/style.h"

#include <gtest/gtest.h>

namespace page {
namespace {

TEST(ParseColor, Table) {
  // Channels are clamped and 100% means 255, so rgb(100%, 0%, 300) gives 0xFFFF00FF; an alpha of
  // 0.5 becomes 0x80.
  const struct {
    const char* text;
    bool ok;
    Argb color;
  } kCases[] = {
      {"#fff", true, 0xFFFFFFFF},
      {"#1A2b3C", true, 0xFF1A2B3C},
      {"#11223380", true, 0x80112233},
      {" rgb(255, 0, 10) ", true, 0xFFFF000A},
      {"rgb(100%, 0%, 300)", true, 0xFFFF00FF},
      {"rgba(0, 0, 255, 0.5)", true, 0x800000FF},
      {"RED", true, 0xFFFF0000},
      {"transparent", true, 0x00000000},
      {"#12", false, 0},
      {"#ggg", false, 0},
      {"rgb(1, 2)", false, 0},
      {"rgb(1, 2, x)", false, 0},
      {"reddish", false, 0},
      {"", false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // A start value that no row expects: a parser that returns true without writing is caught.
    Argb color = 0x12345678;
    EXPECT_EQ(ParseColor(c.text, &color), c.ok);
    if (c.ok) {
      EXPECT_EQ(color, c.color);
    }
  }
  Argb color = 0;
  EXPECT_TRUE(ParseBackgroundColor("url(a b.png) no-repeat #00ff00 center", &color));
  EXPECT_EQ(color, 0xFF00FF00u);
  // The "red" inside url(...) is part of an address and must not be taken for a colour.
  EXPECT_FALSE(ParseBackgroundColor("url(red.png) no-repeat", &color));
}

TEST(ParseStyleAttribute, DeclarationsInOrder) {
  // The semicolon inside url(...) does not end a declaration. Parts without a colon or a name are
  // dropped and the two colors merge, so six parts give three entries.
  const StyleDeclarations style = ParseStyleAttribute(
      " Color : red ;background:url(data:image/png;base64,AAA) #fff; broken; :novalue; width: 10px "
      "!important;"
      "color: blue");
  ASSERT_EQ(style.size(), 3u);
  EXPECT_EQ(style[0].name, "color");
  EXPECT_EQ(style[0].value, "blue");  // the later value, at the first place
  EXPECT_EQ(style[1].value, "url(data:image/png;base64,AAA) #fff");
  EXPECT_EQ(style[2].name, "width");
  EXPECT_EQ(style[2].value, "10px");
  EXPECT_EQ(SerializeStyle(style),
            "color: blue; background: url(data:image/png;base64,AAA) #fff; width: 10px;");

  StyleDeclarations edited = style;
  // A blank value removes the property, and a name not yet present goes to the end.
  SetStyleProperty(&edited, "background", " ");
  SetStyleProperty(&edited, "left", "5px");
  EXPECT_EQ(SerializeStyle(edited), "color: blue; width: 10px; left: 5px;");
  EXPECT_EQ(GetStyleProperty(edited, "height"), "");
}

TEST(CssPropertyName, Table) {
  const struct {
    const char* script;
    const char* css;
  } kCases[] = {
      {"display", "display"},
      {"backgroundColor", "background-color"},
      {"webkitAppRegion", "-webkit-app-region"},
      {"WebkitAppRegion", "-webkit-app-region"},
      {"-webkit-app-region", "-webkit-app-region"},
      {"border-Radius", "border-radius"},
      {"cssFloat", "float"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(CssPropertyName(c.script), c.css);
  }
}

TEST(ParseLength, Table) {
  const struct {
    const char* text;
    int resolved;  // against 200, auto gives -1
  } kCases[] = {
      {"10px", 10}, {"10.7px", 10}, {"0", 0},    {"25", 25}, {"50%", 100},
      {"-4px", -4}, {"auto", -1},   {"2em", -1}, {"px", -1}, {"", -1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // Fractions are cut (10.7px gives 10), and unsupported units such as 2em take the fallback.
    EXPECT_EQ(ParseLength(c.text).Resolve(200, -1), c.resolved);
  }
  // A percentage of an unknown length falls back.
  EXPECT_EQ(ParseLength("50%").Resolve(-1, 7), 7);
}

}  // namespace
}  // namespace page
