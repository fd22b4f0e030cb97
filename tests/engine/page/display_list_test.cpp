/*
 * Turns a sample display list into bytes and back, and checks that damaged bytes are refused with
 * a status that tells the kind of damage. The damage is made by cutting a good serialisation
 * short, overwriting bytes at fixed offsets or adding one at the end. Those offsets follow the
 * serialised layout, so a change to the format has to be carried over to them.
 */
#include "engine/page/display_list.h"

#include <gtest/gtest.h>

namespace page {
namespace {

// Picks values that are easy to lose: a negative x, a half-transparent colour, text beyond ASCII,
// an empty text and both kinds of region. It needs at least one item, because the bad-value cases
// overwrite fields of the first.
DisplayList SampleList() {
  DisplayList list;
  list.width = 640;
  list.height = 480;
  list.background = 0xFF102030;
  DrawItem fill;
  fill.kind = DrawKind::kFill;
  fill.rect = Rect{-5, 10, 100, 20};
  fill.background = 0x80FF0000;
  DrawItem text;
  text.kind = DrawKind::kText;
  text.rect = Rect{1, 2, 3, 4};
  text.foreground = 0xFF0000EE;
  text.font_px = 16;
  text.font_flags = kFontBold | kFontUnderline;
  text.text = "\xE6\xB8\xB8\xE6\x88\x8F game";
  DrawItem button;
  button.kind = DrawKind::kButton;
  button.rect = Rect{10, 10, 80, 26};
  button.background = 0xFFEFEFEF;
  button.foreground = 0xFF000000;
  button.font_px = 16;
  button.text = "";
  list.items = {fill, text, button};
  list.regions = {DraggableRegion{Rect{0, 0, 640, 40}, true}, DraggableRegion{Rect{600, 0, 40, 40}, false}};
  return list;
}

TEST(DisplayList, RoundTrip) {
  const DisplayList list = SampleList();
  const std::string data = SerializeDisplayList(list);
  DisplayList parsed;
  const DisplayListParseResult result = ParseDisplayList(data.data(), data.size(), &parsed);
  ASSERT_TRUE(result) << result.Description();
  EXPECT_EQ(parsed, list);

  const DisplayList empty;
  const std::string empty_data = SerializeDisplayList(empty);
  // parsed still holds the sample list here, so equality with the empty list shows that a parse
  // replaces old items and regions instead of adding to them.
  ASSERT_TRUE(ParseDisplayList(empty_data.data(), empty_data.size(), &parsed));
  EXPECT_EQ(parsed, empty);
}

TEST(DisplayList, EveryCutIsRejectedAndLeavesTheOutputAlone) {
  const std::string data = SerializeDisplayList(SampleList());
  const DisplayList untouched = SampleList();
  for (size_t size = 0; size < data.size(); ++size) {
    SCOPED_TRACE(size);
    // Starts filled, so a parser that cleared the output before failing would be noticed.
    DisplayList out = untouched;
    const DisplayListParseResult result = ParseDisplayList(data.data(), size, &out);
    EXPECT_FALSE(result);
    EXPECT_TRUE(result.status == DisplayListParseResult::kTruncated ||
                result.status == DisplayListParseResult::kBadHeader);
    EXPECT_EQ(out, untouched);
  }
}

TEST(DisplayList, BadValuesAreRejected) {
  const std::string good = SerializeDisplayList(SampleList());
  // Offsets in the serialised form: 4 magic, 4 width, 4 height, 4 background,
  // 4 item count, then the first item's kind.
  const size_t kWidth = 4;
  const size_t kItemCount = 16;
  const size_t kFirstKind = 20;
  // Skips one byte for the kind and four each for x and y: 20 + 1 + 8 = 29.
  const size_t kFirstRectWidth = kFirstKind + 1 + 8;
  // Bytes to write over a good serialisation at an offset, and the status they must cause. Numbers
  // are little-endian, so FF FF FF 7F is 2147483647 items and 00 00 00 80 is the lowest negative
  // width. The latter is built with an explicit length because its first byte is zero and would
  // end a plain literal.
  struct Case {
    const char* name;
    size_t offset;
    std::string bytes;
    DisplayListParseResult::Status status;
  } kCases[] = {
      {"magic", 0, "XDL", DisplayListParseResult::kBadHeader},
      {"version", 3, std::string(1, '\x02'), DisplayListParseResult::kBadHeader},
      {"negative width", kWidth, "\xFF\xFF\xFF\xFF", DisplayListParseResult::kBadValue},
      {"huge item count", kItemCount, "\xFF\xFF\xFF\x7F", DisplayListParseResult::kBadValue},
      {"unknown kind", kFirstKind, "\x07", DisplayListParseResult::kBadValue},
      {"negative rect width", kFirstRectWidth, std::string("\x00\x00\x00\x80", 4),
       DisplayListParseResult::kBadValue},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string data = good;
    // Replaces as many bytes as it inserts, so the later fields stay at their offsets.
    data.replace(c.offset, c.bytes.size(), c.bytes);
    DisplayList out;
    EXPECT_EQ(ParseDisplayList(data.data(), data.size(), &out).status, c.status);
  }
  DisplayList out;
  // The temporary string lives until the end of the full expression, so its pointer is valid
  // during the parse.
  EXPECT_EQ(ParseDisplayList((good + "x").data(), good.size() + 1, &out).status,
            DisplayListParseResult::kTrailingData);
  EXPECT_EQ(ParseDisplayList(nullptr, 0, &out).status, DisplayListParseResult::kBadHeader);
}

}  // namespace
}  // namespace page
