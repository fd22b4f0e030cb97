// Code-page conversions, URL encoding, MD5 and the local time stamp.
#include <windows.h>

#include <gtest/gtest.h>
// MD5() is the reference here, deprecated or not.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>

#include "base/encoding.h"
#include "base/local_time_stamp.h"
#include "base/md5.h"
#include "base/url_encode.h"

namespace {

using ppx::base::StringA;
using ppx::base::StringW;

// Written as bytes, so that the test does not depend on the encoding the compiler assumes for the
// source. Each character takes three bytes here and one unit in the wide form below.
const char kChineseUtf8[] = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文
const wchar_t kChineseWide[] = L"\x4E2D\x6587";

TEST(Encoding, Utf8RoundTrip) {
  EXPECT_STREQ(ppx::base::Utf8ToWide(StringA(kChineseUtf8)).GetData(), kChineseWide);
  EXPECT_STREQ(ppx::base::WideToUtf8(StringW(kChineseWide)).GetData(), kChineseUtf8);
  // The pair D83D DE00 is one character, U+1F600, so its halves have to be converted together to
  // come back unchanged. The other characters take one, two and three bytes in UTF-8.
  const wchar_t mixed[] = L"a\x00E9\x4E2D\xD83D\xDE00z";  // Includes a surrogate pair.
  EXPECT_STREQ(ppx::base::Utf8ToWide(ppx::base::WideToUtf8(StringW(mixed))).GetData(), mixed);
}

TEST(Encoding, EmptyAndEmbeddedZero) {
  EXPECT_TRUE(ppx::base::Utf8ToWide(StringA("")).IsEmpty());
  EXPECT_TRUE(ppx::base::WideToUtf8(StringW(L"")).IsEmpty());
  EXPECT_TRUE(ppx::base::AnsiToWide(StringA("")).IsEmpty());
  EXPECT_TRUE(ppx::base::WideToMultiByte(StringW(L""), CP_ACP).IsEmpty());
  EXPECT_TRUE(ppx::base::AnsiToUtf8(StringA("")).IsEmpty());
  EXPECT_TRUE(ppx::base::Utf8ToAnsi(StringA("")).IsEmpty());
  // Only the terminated text is converted.
  const StringW wide(L"ab\0cd", 5);
  EXPECT_EQ(ppx::base::WideToUtf8(wide).ToStdString(), "ab");
  const StringA narrow("ab\0cd", 5);
  EXPECT_EQ(ppx::base::Utf8ToWide(narrow).ToStdWString(), L"ab");
}

TEST(Encoding, InvalidUtf8GivesReplacementOrNothing) {
  // The literal is split because b is a hexadecimal digit: written in one piece, the escape would
  // run on and take it in. The byte FF can occur nowhere in UTF-8.
  const StringW result =
      ppx::base::Utf8ToWide(StringA("a\xFF"
                                    "b"));
  if (result.IsEmpty()) return;  // The system may refuse the input as a whole.
  EXPECT_EQ(result.ToStdWString(), std::wstring(L"a\xFFFD"
                                                L"b"));
}

TEST(Encoding, AnsiCodePage1252) {
  // Byte E9 is é in this code page but may be something else, or part of a longer character, in
  // another.
  if (GetACP() != 1252) GTEST_SKIP() << "the expected bytes are those of code page 1252";
  EXPECT_STREQ(ppx::base::AnsiToWide(StringA("caf\xE9")).GetData(), L"caf\x00E9");
  EXPECT_STREQ(ppx::base::WideToMultiByte(StringW(L"caf\x00E9"), CP_ACP).GetData(), "caf\xE9");
  // Byte E9 stands for U+00E9, whose UTF-8 form is C3 A9, so one byte becomes two; the next line
  // goes the opposite way.
  EXPECT_STREQ(ppx::base::AnsiToUtf8(StringA("caf\xE9")).GetData(), "caf\xC3\xA9");
  EXPECT_STREQ(ppx::base::Utf8ToAnsi(StringA("caf\xC3\xA9")).GetData(), "caf\xE9");
}

// Encoding goes byte by byte: a space is 0x20 and becomes %20, not a plus sign, and a Chinese
// character becomes three escapes. Letters, digits and - . _ ~ * stay as they are. The case with a
// zero byte passes its length, since the literal alone would end at the zero.
TEST(UrlEncode, Cases) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"a b", "a%20b"},
      {kChineseUtf8, "%E4%B8%AD%E6%96%87"},
      {"A-z.0_9~*", "A-z.0_9~*"},
      {"+/=", "%2B%2F%3D"},
      {"%&", "%25%26"},
      {std::string("\0\x7F\x80", 3), "%00%7F%80"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ppx::base::UrlEncode(c.in), c.out);
  }
}

// MD5 works on blocks of 64 bytes and appends at least 9 bytes of padding and length. The
// 62-character text therefore spills into a second block through its padding, the 80-character one
// through its own bytes.
TEST(Md5Hex, Rfc1321Suite) {
  const struct {
    const char* in;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ppx::base::Md5Hex(c.in), c.digest);
  }
}

std::string OpenSslMd5Hex(const std::string& data) {
  unsigned char digest[MD5_DIGEST_LENGTH];
  MD5(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : digest) {
    // The high half comes first, so byte 0xD4 gives "d4" and 0x0C keeps its leading zero as "0c".
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

TEST(Md5Hex, MatchesOpenSslAcrossBlockBoundaries) {
  std::string data;
  for (int i = 0; i < 300; ++i) data.push_back(static_cast<char>(i * 37 + 11));
  data.push_back('\0');  // Bytes after a zero count too.
  // Runs from 0 to 301 bytes and so passes each padding edge on the way: 55 bytes plus 9 just fill
  // one block, 56 need a second, and the same recurs 64 bytes later.
  for (size_t length = 0; length <= data.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(ppx::base::Md5Hex(data.substr(0, length)), OpenSslMd5Hex(data.substr(0, length)));
  }
}

TEST(Md5, PiecesGiveTheSameDigest) {
  std::string data(1000, 'x');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  // Pieces below, at and above the block size of 64 leave the internal buffer partly filled,
  // exactly filled or overrun between calls.
  const size_t splits[] = {1, 55, 63, 64, 65, 129};
  for (size_t split : splits) {
    SCOPED_TRACE(split);
    // A new object for each split, because Update adds to the state of the calls before it.
    ppx::base::Md5 md5;
    for (size_t at = 0; at < data.size(); at += split) {
      // The last piece is shorter when the split does not divide 1000: with 129, seven pieces
      // cover 903 bytes and 97 remain.
      md5.Update(data.data() + at, std::min(split, data.size() - at));
    }
    uint8_t digest[16];
    md5.Final(digest);
    uint8_t expected[16];
    MD5(reinterpret_cast<const unsigned char*>(data.data()), data.size(), expected);
    EXPECT_EQ(0, memcmp(digest, expected, sizeof(digest)));
  }
}

TEST(LocalTimeStamp, PadsEveryField) {
  // The milliseconds are padded to three digits, the month to the seconds to two: 7 becomes 007
  // and 9 becomes 09.
  EXPECT_EQ(ppx::base::LocalTimeStamp(2021, 2, 3, 9, 5, 3, 7).ToString(), "2021/02/03 09:05:03:007");
  EXPECT_EQ(ppx::base::LocalTimeStamp(2021, 8, 13, 18, 41, 38, 999).ToString(), "2021/08/13 18:41:38:999");
}

TEST(LocalTimeStamp, ReadsTheLocalClock) {
  SYSTEMTIME before;
  GetLocalTime(&before);
  const ppx::base::LocalTimeStamp now;
  EXPECT_TRUE(std::regex_match(now.ToString(), std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d:\d{3})")))
      << now.ToString();
  // The clock was read before the stamp was made, so its year is a lower bound even across New
  // Year. The month may wrap from 12 to 1 there and is checked for its range only.
  EXPECT_GE(now.year, before.wYear);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_LE(now.millisecond, 999);
}

}  // namespace
