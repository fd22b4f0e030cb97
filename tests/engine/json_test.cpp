/*
 * Checks CEF's JSON reader and writer: the types that values get, what strict and lenient modes
 * accept, how bad input is reported, and that written text reads back equal. Each test parses its
 * own text and shares no state.
 */
#include <gtest/gtest.h>

#include "include/cef_parser.h"

namespace {

// The answer of the HTTP-DNS service, as the browser library reads it.
TEST(JsonTest, ParsesObjectsListsAndNumberKinds) {
  CefRefPtr<CefValue> value =
      CefParseJSON(R"({"host":"a.example","ips":["192.0.2.7","192.0.2.8"],"ttl":60,"big":3000000000,
                       "ratio":0.5,"ok":true,"none":null,"name":"\u521d"})",
                   JSON_PARSER_RFC);
  ASSERT_TRUE(value);
  CefRefPtr<CefDictionaryValue> dict = value->GetDictionary();
  ASSERT_TRUE(dict);
  EXPECT_EQ(dict->GetList("ips")->GetString(0).ToString(), "192.0.2.7");
  EXPECT_EQ(dict->GetType("ttl"), VTYPE_INT);
  // An int ends at 2147483647; a double holds 3000000000 exactly.
  EXPECT_EQ(dict->GetType("big"), VTYPE_DOUBLE) << "beyond the int range";
  EXPECT_EQ(dict->GetDouble("big"), 3000000000.0);
  EXPECT_EQ(dict->GetType("ratio"), VTYPE_DOUBLE);
  EXPECT_TRUE(dict->GetBool("ok"));
  EXPECT_EQ(dict->GetType("none"), VTYPE_NULL);
  EXPECT_EQ(dict->GetString("name").ToWString(), L"\x521D");
}

TEST(JsonTest, TrailingCommasOnlyWhenAllowed) {
  const char* text = R"({"ips":["192.0.2.7",],})";
  EXPECT_FALSE(CefParseJSON(text, JSON_PARSER_RFC));
  CefRefPtr<CefValue> value = CefParseJSON(text, JSON_PARSER_ALLOW_TRAILING_COMMAS);
  ASSERT_TRUE(value);
  // The comma must not add an empty second element.
  EXPECT_EQ(value->GetDictionary()->GetList("ips")->GetSize(), 1u);
}

TEST(JsonTest, MalformedInputGivesNullWithAReason) {
  const char* cases[] = {"", "{", "{\"a\":}", "[1 2]", "{\"a\":1} trailing", "'single'", "{a:1}"};
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    // Starts as no error, so the check below shows that the call set it.
    cef_json_parser_error_t code = JSON_NO_ERROR;
    CefString message;
    EXPECT_FALSE(CefParseJSONAndReturnError(text, JSON_PARSER_RFC, code, message));
    EXPECT_NE(code, JSON_NO_ERROR);
    EXPECT_FALSE(message.empty());
  }
  // Unlimited recursion could exhaust the stack here instead of returning null.
  std::string deep(100000, '[');
  EXPECT_FALSE(CefParseJSON(deep, JSON_PARSER_RFC)) << "nesting is bounded";
}

TEST(JsonTest, WritesWhatItReads) {
  CefRefPtr<CefValue> value = CefParseJSON(R"({"a":[1,2.5,"x",null,false],"b":{}})", JSON_PARSER_RFC);
  ASSERT_TRUE(value);
  CefString text = CefWriteJSON(value, JSON_WRITER_DEFAULT);
  CefRefPtr<CefValue> again = CefParseJSON(text, JSON_PARSER_RFC);
  ASSERT_TRUE(again) << text.ToString();
  // Compares the values, not the text, so spacing in the output does not matter.
  EXPECT_TRUE(again->IsEqual(value));

  CefRefPtr<CefValue> binary = CefValue::Create();
  binary->SetBinary(CefBinaryValue::Create("ab", 2));
  EXPECT_TRUE(CefWriteJSON(binary, JSON_WRITER_DEFAULT).empty()) << "JSON has no bytes";
}

}  // namespace
