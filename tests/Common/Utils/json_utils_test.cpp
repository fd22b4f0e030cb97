/*
 * Checks the conversion between IPC messages, made of a bus name and a list of arguments, and
 * VARIANT lists, as well as the reading of single integers. BuildIpcJson writes one line of JSON
 * and ParseIpcJson reads it back, appending to the caller's list and description. The two are not
 * exact opposites: text is written as UTF-8 but read through the ANSI code page. Parsing is all or
 * nothing, so a refused message must leave each output as it was.
 */
#include "Common/Utils/JsonUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <json/json.h>

#include <string>
#include <vector>

#include "tests/support/log_capture.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Owns a vector of VARIANTs and clears them.
struct Variants {
  // Also releases the strings that ParseIpcJson appends, since the tests pass it this list. An
  // object that holds a BSTR must not be copied: both copies would carry the same pointer and both
  // destructors would free it.
  ~Variants() {
    for (VARIANT& v : values) VariantClear(&v);
  }
  Variants& Int(int value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    values.push_back(v);
    return *this;
  }
  Variants& Text(const wchar_t* text) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // A null text becomes a BSTR with a null pointer, which COM treats as an empty string.
    v.bstrVal = text ? SysAllocString(text) : nullptr;
    values.push_back(v);
    return *this;
  }
  // Only VT_R8 and VT_BOOL get a value of their own; any other type keeps what VariantInit left,
  // which is enough for VT_EMPTY.
  Variants& Other(VARTYPE type) {
    VARIANT v;
    VariantInit(&v);
    v.vt = type;
    if (type == VT_R8) v.dblVal = 2.5;
    if (type == VT_BOOL) v.boolVal = VARIANT_TRUE;
    values.push_back(v);
    return *this;
  }
  std::vector<VARIANT> values;
};

std::wstring FromAnsi(const std::string& bytes) {
  // The first call only counts the characters and the second fills the string. As the byte count
  // is passed, no closing zero is converted or counted.
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  std::wstring out(n, L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &out[0], n);
  return out;
}

TEST(BuildIpcJson, WritesCompactObjectWithLineFeed) {
  struct Case {
    const char* name;
    std::string bus;
    Variants args;
    std::string expected;
  };
  Case cases[] = {
      {"no arguments", "min_page", {}, "{\"bus\":\"min_page\",\"data\":[]}\n"},
      {"int and text", "min_page", {}, "{\"bus\":\"min_page\",\"data\":[7,\"channel\"]}\n"},
      {"other types are empty strings", "b", {}, "{\"bus\":\"b\",\"data\":[\"\",\"\",\"\",\"\"]}\n"},
      {"negative and extreme ints", "b", {}, "{\"bus\":\"b\",\"data\":[-1,2147483647,-2147483648]}\n"},
      {"quotes are escaped", "a\"b", {}, "{\"bus\":\"a\\\"b\",\"data\":[\"x\\\\y\"]}\n"},
  };
  // The arguments are added in place after the table is built. The chained calls return a
  // reference, so using them in the initializer would copy the object and its strings.
  cases[1].args.Int(7).Text(L"channel");
  cases[2].args.Other(VT_R8).Other(VT_BOOL).Other(VT_EMPTY).Text(nullptr);
  // The lowest int is written as a subtraction because 2147483648 does not fit an int before the
  // minus sign is applied.
  cases[3].args.Int(-1).Int(2147483647).Int(-2147483647 - 1);
  cases[4].args.Text(L"x\\y");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ppx::BuildIpcJson(c.bus, c.args.values), c.expected);
  }
}

TEST(BuildIpcJson, WritesTheBytesOfNameAndTextUnchanged) {
  // The business name's bytes (here GBK, not UTF-8) and the arguments' UTF-8
  // go into the text as they are; only quotes, backslashes and control
  // characters are escaped.
  Variants args;
  args.Text(L"\u4e2d\u6587").Text(L"tab\tline\n\x01");
  EXPECT_EQ(ppx::BuildIpcJson("\xB0\xA1", args.values),
            "{\"bus\":\"\xB0\xA1\",\"data\":[\"\xE4\xB8\xAD\xE6\x96\x87\",\"tab\\tline\\n\\u0001\"]}\n");
  // A JSON reader gets the same bytes back.
  Json::Value root;
  ASSERT_TRUE(Json::Reader().parse(ppx::BuildIpcJson("b", args.values), root, false));
  EXPECT_EQ(root["data"][0].asString(), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(root["data"][1].asString(), "tab\tline\n\x01");
}

TEST(VariantToUtf8, OnlyBstrGivesText) {
  Variants v;
  v.Text(L"\u00e9t\u00e9").Text(nullptr).Int(5).Other(VT_R8);
  // U+00E9 becomes the two bytes C3 A9. A null string, a number and a null VARIANT pointer all
  // give empty text, so a caller cannot tell them apart.
  EXPECT_EQ(ppx::VariantToUtf8(&v.values[0]), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(ppx::VariantToUtf8(&v.values[1]), "");
  EXPECT_EQ(ppx::VariantToUtf8(&v.values[2]), "");
  EXPECT_EQ(ppx::VariantToUtf8(&v.values[3]), "");
  EXPECT_EQ(ppx::VariantToUtf8(nullptr), "");
}

// A page's text may hold zeros: it crosses whole to the game core and back.
TEST(IpcJson, ZerosInsideStringsCrossWhole) {
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  // The length is given because SysAllocString would stop at the zero and keep only "a".
  text.bstrVal = SysAllocStringLen(L"a\0b", 3);
  EXPECT_EQ(ppx::VariantToUtf8(&text), std::string("a\0b", 3));
  // The list holds a copy of the VARIANT that shares its string pointer, so text is cleared only
  // after the call, and only once.
  const std::string json = ppx::BuildIpcJson("b", {text});
  VariantClear(&text);
  EXPECT_EQ(json, "{\"bus\":\"b\",\"data\":[\"a\\u0000b\"]}\n");

  std::string bus;
  Variants args;
  std::string description;
  ASSERT_TRUE(ppx::ParseIpcJson(json, &bus, &args.values, &description));
  ASSERT_EQ(args.values.size(), 1u);
  ASSERT_EQ(args.values[0].vt, VT_BSTR);
  // The length comes from SysStringLen; building the string from the pointer alone would end it at
  // the zero.
  EXPECT_EQ(std::wstring(args.values[0].bstrVal, SysStringLen(args.values[0].bstrVal)),
            std::wstring(L"a\0b", 3));
  // The label " p1: " has 5 characters and the text 3, which makes 8.
  EXPECT_EQ(description, std::string(" p1: a\0b", 8));
}

TEST(ParseIpcJson, ReadsIntsAndStringsInOrder) {
  std::string bus;
  Variants args;
  // The start value shows that the description is added to rather than replaced. Members of the
  // message other than "bus" and "data" are ignored.
  std::string description = "head";
  ASSERT_TRUE(ppx::ParseIpcJson("{\"bus\":\"min_page\",\"data\":[1,\"channel\",3.0],\"extra\":true}", &bus,
                                &args.values, &description));
  EXPECT_EQ(bus, "min_page");
  ASSERT_EQ(args.values.size(), 3u);
  EXPECT_EQ(args.values[0].vt, VT_I4);
  EXPECT_EQ(args.values[0].lVal, 1);
  EXPECT_EQ(args.values[1].vt, VT_BSTR);
  EXPECT_STREQ(args.values[1].bstrVal, L"channel");
  EXPECT_EQ(args.values[2].vt, VT_I4);  // A real without fraction is an int.
  EXPECT_EQ(args.values[2].lVal, 3);
  EXPECT_EQ(description, "head p1: 1 p2: channel p3: 3");
}

TEST(ParseIpcJson, AppendsToExistingArguments) {
  std::string bus;
  Variants args;
  // An argument already in the list has to survive. With no data in the message, neither the list
  // nor the description grows.
  args.Int(99);
  std::string description;
  ASSERT_TRUE(ppx::ParseIpcJson("{\"bus\":\"b\",\"data\":[]}", &bus, &args.values, &description));
  EXPECT_EQ(bus, "b");
  ASSERT_EQ(args.values.size(), 1u);
  EXPECT_EQ(description, "");
}

TEST(ParseIpcJson, StringsAreReadThroughAnsiCodePage) {
  // Kept as the game core relies on it: the bytes are ANSI, not UTF-8, and
  // the description shows them unconverted.
  const std::string raw = "caf\xE9";
  std::string bus;
  Variants args;
  std::string description;
  ASSERT_TRUE(
      ppx::ParseIpcJson("{\"bus\":\"b\",\"data\":[\"" + raw + "\"]}", &bus, &args.values, &description));
  ASSERT_EQ(args.values.size(), 1u);
  // FromAnsi uses the code page of the system that runs the test, so the expected text follows it
  // and the check is not tied to one language setting.
  EXPECT_EQ(std::wstring(args.values[0].bstrVal), FromAnsi(raw));
  EXPECT_EQ(description, " p1: " + raw);
}

TEST(ParseIpcJson, RejectsWholeMessageOfAnyOtherShape) {
  // One bad element spoils the message: in [1,[2]] the 1 is valid but must not be appended. The
  // numbers 2147483648 and -2147483649 lie one step outside the range of an int on either side.
  const char* texts[] = {
      "not json",
      "",
      "{\"bus\":\"min_page\"}",
      "{\"data\":[]}",
      "{\"bus\":\"min_page\",\"data\":5}",
      "{\"bus\":\"min_page\",\"data\":{\"a\":1}}",
      "[1,2]",
      "\"text\"",
      "42",
      "null",
      "{\"bus\":1,\"data\":[]}",
      "{\"bus\":[\"x\"],\"data\":[]}",
      "{\"bus\":{},\"data\":[]}",
      "{\"bus\":\"b\",\"data\":[1,[2]]}",
      "{\"bus\":\"b\",\"data\":[\"a\",{\"k\":1}]}",
      "{\"bus\":\"b\",\"data\":[true]}",
      "{\"bus\":\"b\",\"data\":[null]}",
      "{\"bus\":\"b\",\"data\":[1.5]}",
      "{\"bus\":\"b\",\"data\":[2147483648]}",
      "{\"bus\":\"b\",\"data\":[-2147483649]}",
  };
  auto& log = testing_log::LogCapture::Get();
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // The capture is shared by all tests and rows, and the check below wants exactly one matching
    // line.
    log.Clear();
    // The outputs start with recognizable values, so a parser that wrote some of them before
    // refusing would be noticed.
    std::string bus = "untouched";
    Variants args;
    args.Int(5);
    std::string description = "d";
    EXPECT_FALSE(ppx::ParseIpcJson(text, &bus, &args.values, &description));
    EXPECT_EQ(bus, "untouched");
    EXPECT_EQ(args.values.size(), 1u);
    EXPECT_EQ(description, "d");
    EXPECT_THAT(log.Matching("IPC Json Data Invalidate: "),
                ElementsAre(HasSubstr(std::string("IPC Json Data Invalidate: ") + text + "\n")));
  }
}

TEST(ParseIpcJson, DeepNestingIsRejectedNotThrown) {
  // The brackets are balanced, so the depth is not hidden behind a syntax error. An exception out
  // of the parser would fail the test instead of giving false.
  std::string deep = "{\"bus\":\"b\",\"data\":[" + std::string(100000, '[') + std::string(100000, ']') + "]}";
  std::string bus;
  Variants args;
  std::string description;
  EXPECT_FALSE(ppx::ParseIpcJson(deep, &bus, &args.values, &description));
}

TEST(GetJsonInt, OnlyExactIntsCount) {
  struct Case {
    const char* json;
    int expected;
  };
  // The result 0 covers a missing member, a wrong type and a number beyond int, so a caller cannot
  // tell these from a stored 0. The last two rows have a root that is no object, where looking up
  // a member must not throw.
  const Case cases[] = {
      {"{\"is_checking\":1}", 1},
      {"{\"is_checking\":-7}", -7},
      {"{\"is_checking\":2.0}", 2},
      {"{\"is_checking\":\"1\"}", 0},
      {"{\"is_checking\":1.5}", 0},
      {"{\"is_checking\":true}", 0},
      {"{\"is_checking\":null}", 0},
      {"{\"is_checking\":[1]}", 0},
      {"{\"is_checking\":4294967296}", 0},
      {"{\"other\":1}", 0},
      {"[1]", 0},
      {"\"is_checking\"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Json::Value root;
    // The reader's default settings accept a bare string as the root, which the last row depends
    // on.
    ASSERT_TRUE(Json::Reader().parse(c.json, root, false));
    EXPECT_EQ(ppx::GetJsonInt(root, "is_checking"), c.expected);
  }
}

}  // namespace
