/*
 * Pins down the edge rules of the wide string class, mostly with small tables of input and
 * expected result. The cases cover lengths and positions out of range, assignment from its own
 * text, searching and replacing, ordering and formatted output. Callers can depend on the exact
 * return values, such as -1 for not found or the buffer size from Format, so changing one changes
 * the contract.
 */
#include "base/string_w.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using ppx::base::StringW;

TEST(StringW, ConstructionTakesLengthRule) {
  EXPECT_TRUE(StringW(static_cast<const wchar_t*>(nullptr), 5).IsEmpty());
  EXPECT_TRUE(StringW(static_cast<const wchar_t*>(nullptr), -1).IsEmpty());
  EXPECT_EQ(StringW(L"abcdef", 3), StringW(L"abc"));
  // A length of -1 means up to the terminator, while 3 in the case above cuts the text there.
  EXPECT_EQ(StringW(L"abcdef", -1).GetLength(), 6);
  EXPECT_EQ(StringW(L'x').GetLength(), 1);

  StringW s;
  s.Assign(L"abcdef", 2);
  EXPECT_STREQ(s.GetData(), L"ab");
  s.Assign(L"abcdef", -1);
  EXPECT_STREQ(s.GetData(), L"abcdef");
  // Assigning a piece of itself must not read freed memory.
  s.Assign(s.GetData() + 2, 3);
  EXPECT_STREQ(s.GetData(), L"cde");
}

TEST(StringW, CopiesAreDeepAndSelfAssignmentKeepsText) {
  StringW a(L"abc");
  StringW b(a);
  // Changing the copy must leave the original as it was, which a shared buffer would not do.
  b += L"d";
  EXPECT_STREQ(a.GetData(), L"abc");
  const StringW& alias = a;
  a = alias;
  EXPECT_STREQ(a.GetData(), L"abc");
  EXPECT_STREQ((L"\"" + a).GetData(), L"\"abc");
  EXPECT_STREQ((a + L"x" + StringW(L"y")).GetData(), L"abcxy");
}

TEST(StringW, Substrings) {
  struct Case {
    const char* what;
    StringW got;
    const wchar_t* want;
  };
  const StringW abc(L"abc");
  const StringW abcdef(L"abcdef");
  // A negative start counts as 0, so Mid(-2, 1) is "a". A count that is -1 or too large runs to
  // the end, and a start at or behind the end gives an empty text.
  const Case cases[] = {
      {"Left(-3)", abc.Left(-3), L""},
      {"Left(99)", abc.Left(99), L"abc"},
      {"Right(99)", abc.Right(99), L"abc"},
      {"Right(2)", abc.Right(2), L"bc"},
      {"Mid(1,-1)", abcdef.Mid(1, -1), L"bcdef"},
      {"Mid(4,10)", abcdef.Mid(4, 10), L"ef"},
      {"Mid(6,2)", abcdef.Mid(6, 2), L""},
      {"Mid(9,1)", abcdef.Mid(9, 1), L""},
      {"Mid(-2,1)", abcdef.Mid(-2, 1), L"a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_STREQ(c.got.GetData(), c.want);
  }
}

TEST(StringW, Searches) {
  const StringW s(L"abcabc");
  struct Case {
    int start;
    int want;
  };
  // The search includes the start position. A start equal to the length 6, behind it or negative
  // finds nothing.
  const Case cases[] = {{0, 2}, {3, 5}, {6, -1}, {7, -1}, {-1, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    EXPECT_EQ(s.Find(L'c', c.start), c.want);
    EXPECT_EQ(s.Find(StringW(L"c"), c.start), c.want);
  }
  EXPECT_EQ(s.Find(StringW(L"ca"), 0), 2);
  EXPECT_EQ(s.Find(StringW(), 4), 4);  // The empty text is found at start.
  EXPECT_EQ(StringW(L"a.b.png").ReverseFind(L'.', 0), 3);
  // The second argument is the number of characters skipped at the end, not an index. Skipping 4
  // of 7 leaves "a.b", whose last dot is at 1; with 0 the dot at 3 is found. Skipping more than
  // the length finds nothing.
  EXPECT_EQ(StringW(L"a.b.png").ReverseFind(L'.', 4), 1);
  EXPECT_EQ(StringW(L"abc").ReverseFind(L'.', 0), -1);
  EXPECT_EQ(StringW(L"abc").ReverseFind(L'a', 9), -1);
}

TEST(StringW, ReplaceDoesNotSearchInsertedText) {
  StringW s(L"xab");
  // The search goes on behind the inserted text; starting again inside it would find "ab" without
  // end.
  EXPECT_EQ(s.Replace(L"ab", L"abab"), 1);
  EXPECT_STREQ(s.GetData(), L"xabab");

  StringW many(L"a-b-c-");
  EXPECT_EQ(many.Replace(L"-", L""), 3);
  EXPECT_STREQ(many.GetData(), L"abc");

  StringW none(L"abc");
  EXPECT_EQ(none.Replace(L"z", L"y"), 0);
  // An empty search text would match at every position, so it replaces nothing.
  EXPECT_EQ(none.Replace(L"", L"y"), 0);
  EXPECT_STREQ(none.GetData(), L"abc");
}

TEST(StringW, Comparisons) {
  EXPECT_EQ(StringW(L"a").Compare(L"ab"), -1);
  EXPECT_EQ(StringW(L"b").Compare(L"ab"), 1);
  EXPECT_EQ(StringW(L"ABC").CompareNoCase(L"abc"), 0);
  // Code units compare unsigned: U+FFFF sorts after 'a'.
  EXPECT_EQ(StringW(L"\xFFFF").Compare(L"a"), 1);
  // Text behind an embedded zero is not compared.
  EXPECT_EQ(StringW(std::wstring(L"ab\0x", 4)).Compare(L"ab"), 0);
  EXPECT_TRUE(StringW(L"a") < StringW(L"b"));
  // Equal strings must not be less than each other, as ordered containers require.
  EXPECT_FALSE(StringW(L"b") < StringW(L"b"));
}

TEST(StringW, MakeLowerOnlyTouchesAscii) {
  StringW s(L"AbZ\x00C4\x0416");
  s.MakeLower();
  EXPECT_STREQ(s.GetData(), L"abz\x00C4\x0416");
}

TEST(StringW, FormatGrowsInChunksOf512) {
  StringW s;
  // The result is the buffer size in characters, not the length of the text: 512 for the four
  // characters of "x-42", and 1024 for the 600 below.
  EXPECT_EQ(s.Format(L"%s-%d", L"x", 42), 512);
  EXPECT_STREQ(s.GetData(), L"x-42");

  const std::wstring long_text(600, L'q');
  EXPECT_EQ(s.Format(L"%s", long_text.c_str()), 1024);
  EXPECT_EQ(s.GetLength(), 600);

  // Exactly 511 characters plus the terminator fit the first buffer.
  EXPECT_EQ(s.Format(L"%s", std::wstring(511, L'a').c_str()), 512);
  // 512 characters and the terminator need 513, one more than the first buffer holds.
  EXPECT_EQ(s.Format(L"%s", std::wstring(512, L'a').c_str()), 1024);
}

TEST(StringW, FormatOfNullLeavesTextAndFormatAllocReportsNothing) {
  StringW s(L"kept");
  EXPECT_EQ(s.Format(nullptr), 0);
  EXPECT_STREQ(s.GetData(), L"kept");

  // Starts as 7 so the check below shows that the size is really set to 0.
  int size = 7;
  va_list none{};
  EXPECT_EQ(ppx::base::FormatAllocW(&size, nullptr, none), nullptr);
  EXPECT_EQ(size, 0);
}

}  // namespace
