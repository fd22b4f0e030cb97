/*
 * Checks the conversions between UTF-8 and UTF-16 wide strings. Well-formed text must survive both
 * directions; malformed input must still decode, with U+FFFD where bytes make no character.
 */
#include "engine/page/utf.h"

#include <gtest/gtest.h>

namespace page {
namespace {

TEST(Utf, Table) {
  const struct {
    const char* name;
    std::string utf8;
    std::wstring wide;
  } kCases[] = {
      {"ascii", "abc", L"abc"},
      {"two and three bytes", "\xC3\xA9\xE6\xB8\xB8", L"\u00E9\u6E38"},
      {"four bytes", "\xF0\x9F\x98\x80", L"\xD83D\xDE00"},
      {"empty", "", L""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
    EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
  }
}

TEST(Utf, LenientDecoding) {
  const struct {
    const char* name;
    std::string utf8;
    std::wstring wide;
  } kCases[] = {
      // Duktape's strings encode a surrogate pair as two three-byte halves.
      {"cesu-8 pair", "\xED\xA0\xBD\xED\xB8\x80", L"\xD83D\xDE00"},
      {"stray continuation", "a\x80z", L"a\xFFFDz"},
      {"bad lead byte", "\xFF", L"\xFFFD"},
      {"cut at the end", "ok\xE6\xB8", L"ok\xFFFD\xFFFD"},
      {"broken sequence", "\xE6x", L"\xFFFDx"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", L"\xFFFD"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Checked one way, since encoding would not give these bytes back: the six-byte pair would
    // return as the four bytes F0 9F 98 80. A cut sequence yields one U+FFFD per leftover byte.
    EXPECT_EQ(Utf8ToWide(c.utf8), c.wide);
  }
  // A lone surrogate has no UTF-8 form.
  EXPECT_EQ(WideToUtf8(std::wstring(1, L'\xD800') + L"x"), "\xEF\xBF\xBDx");
}

}  // namespace
}  // namespace page
