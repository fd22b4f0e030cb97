/*
 * Checks the list and dictionary values and the byte form in which process messages carry them.
 * The container tests settle ownership: setters store copies, while getters of nested values hand
 * out views that write into the parent. The codec tests encode a message, decode it and compare
 * the two, then give the decoder damaged input, which it must refuse.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/src/process_message_impl.h"
#include "engine/src/value_codec.h"
#include "include/cef_process_message.h"
#include "include/cef_values.h"

namespace {

TEST(ListValueTest, SettingPastTheEndGrowsWithNulls) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  // Writing index 3 of an empty list makes four elements, with 0 to 2 filled by nulls. Index 4 is
  // past the end and reports the invalid type, which is different from null.
  ASSERT_TRUE(list->SetInt(3, 7));
  ASSERT_EQ(list->GetSize(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(list->GetType(i), VTYPE_NULL);
  EXPECT_EQ(list->GetInt(3), 7);
  EXPECT_EQ(list->GetType(4), VTYPE_INVALID);
  // Getters of another type give neutral values.
  EXPECT_EQ(list->GetString(3).ToString(), "");
  // Numbers are the exception to the neutral values: an integer can be read as a double.
  EXPECT_EQ(list->GetDouble(3), 7.0);
}

TEST(ListValueTest, ChildViewsWriteThroughAndSettersCopy) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetString("name", "a");
  list->SetDictionary(0, dict);
  dict->SetString("name", "changed after the set");
  EXPECT_EQ(list->GetDictionary(0)->GetString("name").ToString(), "a") << "the setter copied";

  CefRefPtr<CefDictionaryValue> view = list->GetDictionary(0);
  EXPECT_TRUE(view->IsOwned());
  view->SetInt("n", 5);
  EXPECT_EQ(list->GetDictionary(0)->GetInt("n"), 5) << "the view wrote through";
  // The generic value is a view as well, so setting a bool through it replaces the dictionary in
  // the list's slot.
  list->GetValue(0)->SetBool(true);
  EXPECT_EQ(list->GetType(0), VTYPE_BOOL);
}

// The copy is taken before the new slot exists: the outer list ends with two elements and the
// inner one with one. Storing the list itself would make it contain itself without end.
TEST(ListValueTest, AListSetIntoItselfIsCopied) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetInt(0, 1);
  ASSERT_TRUE(list->SetList(1, list));
  EXPECT_EQ(list->GetSize(), 2u);
  EXPECT_EQ(list->GetList(1)->GetSize(), 1u);
}

TEST(DictionaryValueTest, KeysInOrderAndRemoval) {
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  dict->SetInt("b", 2);
  dict->SetNull("a");
  dict->SetDouble("c", 1.5);
  CefDictionaryValue::KeyList keys;
  dict->GetKeys(keys);
  // The keys went in as b, a, c and come out sorted.
  EXPECT_EQ(keys, (CefDictionaryValue::KeyList{"a", "b", "c"}));
  EXPECT_TRUE(dict->Remove("b"));
  EXPECT_FALSE(dict->HasKey("b"));
  EXPECT_EQ(dict->GetType("missing"), VTYPE_INVALID);
  EXPECT_EQ(dict->GetValue("missing"), nullptr);
}

// A list with every type, nested.
CefRefPtr<CefListValue> EveryType() {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetNull(0);
  list->SetBool(1, true);
  // Written as a subtraction because 2147483648 does not fit an int, so the lowest int cannot be
  // written as a plain negative literal.
  list->SetInt(2, -2147483647 - 1);
  list->SetDouble(3, -0.25);
  list->SetString(4, L"\x521D\x59CB\x5316 \xD83D\xDE00");
  // Starts with a zero byte, so code that took the data for a C string would lose all of it.
  const char bytes[] = {0, 1, 2, '\xFF'};
  list->SetBinary(5, CefBinaryValue::Create(bytes, sizeof(bytes)));
  CefRefPtr<CefDictionaryValue> dict = CefDictionaryValue::Create();
  // An empty key and an empty list are edge cases of their own for the codec.
  dict->SetString("", "empty key");
  dict->SetList("inner", CefListValue::Create());
  list->SetDictionary(6, dict);
  CefRefPtr<CefListValue> inner = CefListValue::Create();
  // Leaves two nulls ahead of the 9, so a nested list carries filler elements too.
  inner->SetInt(2, 9);
  list->SetList(7, inner);
  return list;
}

TEST(ValueCodecTest, MessageRoundTripKeepsEveryType) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("JSNotifyCppFunc");
  CefRefPtr<CefListValue> arguments = EveryType();
  for (size_t i = 0; i < arguments->GetSize(); ++i)
    message->GetArgumentList()->SetValue(i, arguments->GetValue(i));

  std::string wire = engine::EncodeMessage(12, message);
  int browser_id = 0;
  CefRefPtr<CefProcessMessage> received;
  ASSERT_TRUE(engine::DecodeMessage(wire, &browser_id, &received));
  EXPECT_EQ(browser_id, 12);
  EXPECT_EQ(received->GetName().ToString(), "JSNotifyCppFunc");
  EXPECT_TRUE(received->GetArgumentList()->IsEqual(arguments));
  CefRefPtr<CefBinaryValue> binary = received->GetArgumentList()->GetBinary(5);
  ASSERT_TRUE(binary);
  // Checks the length on its own: all four bytes arrived, including those after the leading zero.
  EXPECT_EQ(binary->GetSize(), 4u);
}

// Read-only passes from the message to its argument list and on to the lists nested in it. Copy
// gives a message free of it.
TEST(ValueCodecTest, ReceivedMessagesAreReadOnly) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("m");
  message->GetArgumentList()->SetList(0, CefListValue::Create());
  int id = 0;
  CefRefPtr<CefProcessMessage> received;
  ASSERT_TRUE(engine::DecodeMessage(engine::EncodeMessage(1, message), &id, &received));
  EXPECT_TRUE(received->IsReadOnly());
  EXPECT_FALSE(received->GetArgumentList()->SetInt(0, 1));
  EXPECT_FALSE(received->GetArgumentList()->GetList(0)->SetInt(0, 1)) << "views inherit read-only";
  CefRefPtr<CefProcessMessage> copy = received->Copy();
  EXPECT_TRUE(copy->GetArgumentList()->SetInt(0, 1)) << "a copy may be changed";
}

TEST(ValueCodecTest, MalformedInputIsRefused) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("name");
  message->GetArgumentList()->SetString(0, "text");
  std::string good = engine::EncodeMessage(1, message);

  std::string deep;
  // Each round opens one more list with a single element. The explicit length 5 is needed because
  // the literal holds zero bytes, at which a plain C string would end.
  for (int i = 0; i < engine::kMaxValueDepth + 5; ++i) deep += std::string("\x08\x01\x00\x00\x00", 5);
  deep += std::string("\x01", 1);
  // A valid id and an empty name come first, so that the depth is all that is wrong with this
  // message.
  std::string nested_message = std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8) + deep;

  // Most rows cut or patch the good message, so one thing is wrong at a time. For the unknown type
  // the offsets add up to 4 + 12 + 5 = 21, and the byte there is replaced while the rest stays.
  // Rows with huge counts have nothing behind the count.
  struct Case {
    const char* name;
    std::string wire;
  } cases[] = {
      {"empty", ""},
      {"truncated", good.substr(0, good.size() - 1)},
      {"trailing bytes", good + "x"},
      {"string count beyond the input", good.substr(0, 4) + std::string("\xFF\xFF\xFF\x7F", 4)},
      // id (4), name (4 + 8), list type and count (5), then the element's type byte.
      {"unknown type", good.substr(0, 21) + std::string("\x63", 1) + good.substr(22)},
      {"nesting too deep", nested_message},
      {"list count beyond the input",
       std::string("\x01\x00\x00\x00\x00\x00\x00\x00\x08\xFF\xFF\xFF\xFF", 13)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int id = 0;
    CefRefPtr<CefProcessMessage> decoded;
    EXPECT_FALSE(engine::DecodeMessage(c.wire, &id, &decoded));
  }
}

}  // namespace
