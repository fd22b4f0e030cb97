/*
 * Pins down the edge rules of the narrow string class: null input, counts out of range, trimming,
 * ordering and lowercasing. Each test builds small strings and compares the stored bytes.
 */
#include "base/string_a.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using ppx::base::StringA;

TEST(StringA, ConstructionAndSubstrings) {
  // A null pointer gives an empty string even with a positive length, so the length must not lead
  // to a read.
  EXPECT_TRUE(StringA(static_cast<const char*>(nullptr), 3).IsEmpty());
  EXPECT_STREQ(StringA("abcdef", 3).GetData(), "abc");
  EXPECT_STREQ(StringA("abc").Left(-1).GetData(), "");
  EXPECT_STREQ(StringA("abc").Left(2).GetData(), "ab");
  EXPECT_STREQ(StringA("abc").Right(99).GetData(), "abc");
  EXPECT_STREQ(StringA("abcdef").Mid(4, 10).GetData(), "ef");
  EXPECT_STREQ((StringA("a") + "b" + std::string("c")).GetData(), "abc");
}

TEST(StringA, FindSplitsHeaderLine) {
  const StringA line("Content-Type: text/plain");
  const int colon = line.Find(":", 0);
  ASSERT_EQ(colon, 12);
  // The colon is at index 12, so the rest starts at 13 with a space, which Trim removes.
  StringA value = line.Mid(colon + 1);
  value.Trim();
  EXPECT_STREQ(value.GetData(), "text/plain");
  EXPECT_EQ(line.Find("zz", 0), -1);
}

TEST(StringA, TrimRemovesIsspaceCharacters) {
  StringA s(" \t\r\n\v\fvalue \r\n");
  s.TrimRight();
  EXPECT_STREQ(s.GetData(), " \t\r\n\v\fvalue");
  s.Trim();
  EXPECT_STREQ(s.GetData(), "value");
  StringA blank("   ");
  blank.Trim();
  EXPECT_TRUE(blank.IsEmpty());
}

TEST(StringA, OrdersMapsByUnsignedBytes) {
  std::map<StringA, int> m{{StringA("\xC3\xA9"), 2}, {StringA("b"), 1}};
  // 0xC3 sorts after 'b' only when bytes compare unsigned.
  EXPECT_STREQ(m.begin()->first.GetData(), "b");
}

TEST(StringA, MakeLowerOnlyTouchesAscii) {
  // 0xC4 is an uppercase letter in some code pages; it must stay as it is.
  StringA s("AbZ\xC4");
  s.MakeLower();
  EXPECT_STREQ(s.GetData(), "abz\xC4");
}

}  // namespace
