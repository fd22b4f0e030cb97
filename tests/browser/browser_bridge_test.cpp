// The page bridge both ways: WenroApp.JSNotifyCppFunc to IPageEvents and
// CallJavascript to the functions a page registered.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/scoped_variant.h"
#include "browser/src/bridge_values.h"
#include "browser/src/ppx_cef.h"
#include "browser/src/root_window.h"
#include "include/cef_process_message.h"
#include "tests/browser/browser_test_support.h"

namespace browser_test {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

// Registers "echo" (reports its arguments back as "echoed"), a second
// "echo" that must be ignored, "shape" (what a value became on the page)
// and "who" (the page's label).
std::string BridgePage(const std::string& label) {
  // The label is pasted between single quotes as it stands, so it must hold no quote or backslash.
  // In "echo", unshift puts the name before the arguments and apply spreads the array, so they
  // arrive as separate arguments again.
  return "<script>"
         "WenroApp.RegisterCppNotifyCppFunc('echo', function() {"
         "  var a = Array.prototype.slice.call(arguments); a.unshift('echoed');"
         "  WenroApp.JSNotifyCppFunc.apply(null, a); });"
         "WenroApp.RegisterCppNotifyCppFunc('echo', function() { WenroApp.JSNotifyCppFunc('second'); });"
         "WenroApp.RegisterCppNotifyCppFunc('shape', function(v) {"
         "  WenroApp.JSNotifyCppFunc('shape', typeof v, Array.isArray(v), JSON.stringify(v)); });"
         "WenroApp.RegisterCppNotifyCppFunc('who', function() { WenroApp.JSNotifyCppFunc('who', '" +
         label +
         "'); });"
         "</script><p>bridge</p>";
}

// Keeps the order of arrival. An entry is the name followed by a type and value for each argument,
// as in "a|I4:7|BSTR:text".
std::vector<std::string> Notifications(RecordingSink& sink) {
  std::vector<std::string> out;
  for (const Event& event : sink.Events()) {
    if (event.name == "OnJSNotify") out.push_back(event.detail);
  }
  return out;
}

// An integer variant owns no memory, so the result needs no clearing.
VARIANT Int(int value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = value;
  return v;
}

class PageBridge : public testing::Test {
 protected:
  void SetUp() override {
    url_ = HtmlUrl(BridgePage("one"));
    id_ = OpenBrowser(frame_, sink_, url_);
    ASSERT_GT(id_, 0);
    // The page's script registers its functions while the document loads, so calls from the host
    // make sense only after this. Clearing the sink then lets the tests count from zero and wait
    // for a later load of the same address.
    ASSERT_TRUE(sink_.WaitForEvent("OnLoadEnd", url_));
    sink_.Clear();
  }
  // Runs even when an assertion in SetUp failed, with whatever id was set by then.
  void TearDown() override { ppx::easy_cef::CloseBrowser(id_); }

  TestFrame frame_;
  RecordingSink sink_;
  std::string url_;
  int id_ = -1;
};

TEST_F(PageBridge, PageCallsArriveAsVariants) {
  // Whole numbers that fit in 32 bits arrive as I4, others as R8: 4294967296 is 2 to the power of
  // 32 and comes as a double. Null, undefined, objects and arrays arrive as EMPTY but keep their
  // place among the arguments.
  const char* script =
      "WenroApp.JSNotifyCppFunc('a', 7, 'text');"
      "WenroApp.JSNotifyCppFunc('b', 1.5, true, null, {});"
      "WenroApp.JSNotifyCppFunc('c');"
      "WenroApp.JSNotifyCppFunc();"
      "WenroApp.JSNotifyCppFunc('d', false, -3, '\xE4\xB8\xAD\xE6\x96\x87', undefined, [1], 4294967296);"
      "WenroApp.JSNotifyCppFunc('end');";
  ASSERT_TRUE(ppx::easy_cef::AppendJavascript(id_, sink_.last_frame_id, script));
  // The closing call serves as a marker: calls arrive in the order made, so once it is there the
  // earlier ones are too.
  ASSERT_TRUE(sink_.WaitForEvent("OnJSNotify", "end"));
  // The call without any argument is dropped by the browser side.
  EXPECT_THAT(Notifications(sink_),
              ElementsAre("a|I4:7|BSTR:text", "b|R8:1.5|BOOL:1|EMPTY|EMPTY", "c",
                          "d|BOOL:0|I4:-3|BSTR:\xE4\xB8\xAD\xE6\x96\x87|EMPTY|EMPTY|R8:4.29497e+09", "end"));
  for (const Event& event : sink_.Events()) EXPECT_EQ("UI", event.thread);
}

// A page's text may hold zeros: it arrives whole, and goes back whole.
TEST_F(PageBridge, TextsCrossWholeZerosIncluded) {
  // The doubled backslash leaves the escape to the page's script, so the zero arises there and not
  // in the C++ literal.
  ASSERT_TRUE(ppx::easy_cef::AppendJavascript(
      id_, sink_.last_frame_id,
      "WenroApp.JSNotifyCppFunc('zero', 'a\\u0000b'); WenroApp.JSNotifyCppFunc('end');"));
  ASSERT_TRUE(sink_.WaitForEvent("OnJSNotify", "end"));
  ppx::base::ScopedVariant text;
  text->vt = VT_BSTR;
  // The explicit length keeps the zero inside; SysAllocString would stop at it and copy "c" alone.
  text->bstrVal = SysAllocStringLen(L"c\0d", 3);
  // The variant is copied with its string pointer, not its text. The ScopedVariant stays the owner
  // and has to outlive the call.
  EXPECT_TRUE(ppx::easy_cef::CallJavascript(id_, "shape", {*text.Get()}));
  ASSERT_TRUE(PumpUntil([&] { return Notifications(sink_).size() >= 3; }));
  // The expected text needs its length of 13, ten characters up to the colon and three of text, or
  // it would end at the zero. JSON.stringify shows the zero as an escape, which proves that it
  // reached the page.
  EXPECT_THAT(Notifications(sink_), ElementsAre(std::string("zero|BSTR:a\0b", 13), "end",
                                                "shape|BSTR:string|BOOL:0|BSTR:\"c\\u0000d\""));
}

// A call named by anything but a string has no business name: it is
// dropped with a log line, never passed on under an empty name.
TEST_F(PageBridge, CallsWhoseNameIsNotAStringAreDropped) {
  // Empties the log first, so that the line looked for below can only come from this test.
  ClearLog();
  // A number, null, an object and a boolean stand in the name's place; the last call is proper and
  // shows that the bridge still works after them.
  const char* script =
      "WenroApp.JSNotifyCppFunc(5, 'x');"
      "WenroApp.JSNotifyCppFunc(null, 'x');"
      "WenroApp.JSNotifyCppFunc({}, 'x');"
      "WenroApp.JSNotifyCppFunc(true);"
      "WenroApp.JSNotifyCppFunc('end');";
  ASSERT_TRUE(ppx::easy_cef::AppendJavascript(id_, sink_.last_frame_id, script));
  ASSERT_TRUE(sink_.WaitForEvent("OnJSNotify", "end"));
  EXPECT_THAT(Notifications(sink_), ElementsAre("end"));
  EXPECT_TRUE(LogHas("a page call whose name is not a string"));
}

TEST_F(PageBridge, NativeCallsReachTheFirstRegisteredFunction) {
  ppx::base::ScopedVariant text;
  text->vt = VT_BSTR;
  text->bstrVal = SysAllocString(L"hi");
  VARIANT unsupported;
  VariantInit(&unsupported);
  // Stands for a type the bridge does not carry. The null pointer means there is nothing to
  // release.
  unsupported.vt = VT_DISPATCH;
  unsupported.pdispVal = nullptr;
  VARIANT flag;
  VariantInit(&flag);
  flag.vt = VT_BOOL;
  flag.boolVal = VARIANT_TRUE;
  VARIANT real;
  VariantInit(&real);
  real.vt = VT_R8;
  real.dblVal = 2.5;

  EXPECT_TRUE(ppx::easy_cef::CallJavascript(id_, "echo", {Int(5), *text.Get(), unsupported, flag, real}));
  // An unsupported type between values arrives as null; as the last one it
  // is missing.
  EXPECT_TRUE(ppx::easy_cef::CallJavascript(id_, "echo", {Int(1), unsupported}));
  // Sent, though nobody registered the name.
  EXPECT_TRUE(ppx::easy_cef::CallJavascript(id_, "nobody", {Int(2)}));
  // With no arguments, the page's function still runs and reports its bare name.
  EXPECT_TRUE(ppx::easy_cef::CallJavascript(id_, "echo", {}));
  ASSERT_TRUE(PumpUntil([&] { return Notifications(sink_).size() >= 3; }));
  // The condition never holds, so this pumps messages for the full time given. A stray
  // notification, say "second" from the ignored registration, gets the chance to arrive and fail
  // the comparison.
  PumpUntil([] { return false; }, 300);
  EXPECT_THAT(Notifications(sink_),
              ElementsAre("echoed|I4:5|BSTR:hi|EMPTY|BOOL:1|R8:2.5", "echoed|I4:1", "echoed"));
}

TEST_F(PageBridge, DictionariesAndListsBecomeObjectsAndArrays) {
  CefRefPtr<ppx::easy_cef::RootWindow> root = ppx::easy_cef::RootWindow::GetForBrowser(id_);
  ASSERT_TRUE(root.get() != nullptr);
  CefRefPtr<CefBrowser> browser = root->GetBrowser();
  ASSERT_TRUE(browser.get() != nullptr);

  // The message is built by hand, because the test needs a dictionary and a list as arguments.
  // Slot 0 holds the function's name and the arguments start at slot 1.
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(ppx::easy_cef::kCppCallJsMessage);
  CefRefPtr<CefDictionaryValue> dictionary = CefDictionaryValue::Create();
  dictionary->SetInt("a", 1);
  dictionary->SetString("b", "x");
  message->GetArgumentList()->SetString(0, "shape");
  message->GetArgumentList()->SetDictionary(1, dictionary);
  ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, message));

  // A new message for the second call, since one that has been sent is not to be used again.
  message = CefProcessMessage::Create(ppx::easy_cef::kCppCallJsMessage);
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetInt(0, 1);
  list->SetBool(1, false);
  message->GetArgumentList()->SetString(0, "shape");
  message->GetArgumentList()->SetList(1, list);
  ASSERT_TRUE(browser->SendProcessMessage(PID_RENDERER, message));

  // In JavaScript typeof gives "object" for arrays as well, so the second field, from
  // Array.isArray, is what tells the two results apart.
  ASSERT_TRUE(PumpUntil([&] { return Notifications(sink_).size() >= 2; }));
  EXPECT_THAT(Notifications(sink_), ElementsAre("shape|BSTR:object|BOOL:0|BSTR:{\"a\":1,\"b\":\"x\"}",
                                                "shape|BSTR:object|BOOL:1|BSTR:[1,false]"));
}

TEST_F(PageBridge, RegistrationsAreKeptPerBrowser) {
  TestFrame other_frame;
  RecordingSink other_sink;
  const std::string other_url = HtmlUrl(BridgePage("two"));
  const int other = OpenBrowser(other_frame, other_sink, other_url);
  ASSERT_GT(other, 0);
  ASSERT_TRUE(other_sink.WaitForEvent("OnLoadEnd", other_url));
  // Both pages register the same name, so a shared table would let one page answer for the other.
  // The labels and the separate sinks show which page replied.
  EXPECT_TRUE(ppx::easy_cef::CallJavascript(id_, "who", {}));
  EXPECT_TRUE(ppx::easy_cef::CallJavascript(other, "who", {}));
  ASSERT_TRUE(sink_.WaitForEvent("OnJSNotify", "who|BSTR:one"));
  ASSERT_TRUE(other_sink.WaitForEvent("OnJSNotify", "who|BSTR:two"));
  EXPECT_EQ(1, sink_.Count("OnJSNotify"));
  // TearDown closes the fixture's browser alone; this one has to go before its frame and sink do.
  ppx::easy_cef::CloseBrowser(other);
}

TEST_F(PageBridge, ANewDocumentRegistersAfresh) {
  const std::string plain = HtmlUrl("<p>no functions</p>");
  ppx::easy_cef::LoadURL(id_, plain);
  ASSERT_TRUE(sink_.WaitForEvent("OnLoadEnd", plain));
  // The call still counts as sent, but the new document has no such function, and the call is not
  // kept for a later page.
  EXPECT_TRUE(ppx::easy_cef::CallJavascript(id_, "who", {}));
  ppx::easy_cef::LoadURL(id_, url_);
  // SetUp cleared the sink after the first load of this address, so this waits for the second one.
  ASSERT_TRUE(sink_.WaitForEvent("OnLoadEnd", url_));
  EXPECT_TRUE(ppx::easy_cef::CallJavascript(id_, "who", {}));
  ASSERT_TRUE(sink_.WaitForEvent("OnJSNotify", "who|BSTR:one"));
  // The call made while the plain page showed went nowhere.
  EXPECT_EQ(1, sink_.Count("OnJSNotify"));
}

// Argument n, counted from 0, goes to index n + 1. The last of the five would be index 5, but an
// unsupported type sets no entry, so the size stays 5; the one at index 3 appears as null because
// a later entry lies beyond it.
TEST(BridgeValues, VariantsBecomeListEntriesFromIndexOne) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = nullptr;  // a null BSTR is an empty string
  VARIANT uint_value;
  VariantInit(&uint_value);
  uint_value.vt = VT_UINT;
  // The list holds signed 32-bit integers, so this bit pattern reads back as -1.
  uint_value.uintVal = 0xFFFFFFFFu;
  VARIANT unknown;
  VariantInit(&unknown);
  unknown.vt = VT_UNKNOWN;
  ppx::easy_cef::VariantsToListValue({Int(3), text, unknown, uint_value, unknown}, list);
  ASSERT_EQ(5u, list->GetSize());
  EXPECT_EQ(VTYPE_NULL, list->GetType(0));  // the caller puts the name there
  EXPECT_EQ(3, list->GetInt(1));
  EXPECT_EQ(VTYPE_STRING, list->GetType(2));
  EXPECT_EQ("", list->GetString(2).ToString());
  EXPECT_EQ(VTYPE_NULL, list->GetType(3));
  EXPECT_EQ(-1, list->GetInt(4));
}

// The first two entries are the bridge function and the business name, so list index 2 becomes
// variant 0 and index 7 becomes variant 5. Null and a nested list both become EMPTY, which keeps
// the later arguments in place.
TEST(BridgeValues, ListEntriesFromIndexTwoBecomeVariants) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  list->SetString(0, "JSNotifyCppFunc");
  list->SetString(1, "name");
  list->SetBool(2, true);
  list->SetInt(3, -4);
  list->SetDouble(4, 0.25);
  list->SetString(5, "\xE4\xB8\xAD");
  list->SetNull(6);
  list->SetList(7, CefListValue::Create());
  std::vector<VARIANT> variants;
  ppx::easy_cef::ListValueToVariants(list, &variants);
  std::vector<std::string> texts;
  // The texts are taken before the variants are cleared, because clearing frees their strings.
  for (const VARIANT& v : variants) texts.push_back(VariantText(v));
  EXPECT_THAT(texts, ElementsAreArray({"BOOL:1", "I4:-4", "R8:0.25", "BSTR:\xE4\xB8\xAD", "EMPTY", "EMPTY"}));
  // A plain vector of VARIANT frees no strings on its own, so they have to be released here before
  // the vector is used again.
  ppx::base::ScopedVariantVector::ClearVariants(&variants);
  EXPECT_TRUE(variants.empty());

  CefRefPtr<CefListValue> short_list = CefListValue::Create();
  short_list->SetString(0, "JSNotifyCppFunc");
  short_list->SetString(1, "name");
  // Two entries mean a name without arguments, and the result is an empty vector.
  ppx::easy_cef::ListValueToVariants(short_list, &variants);
  EXPECT_TRUE(variants.empty());
}

// Text crosses the bridge alike both ways: a surrogate without its other
// half becomes U+FFFD, from the host and from the page.
TEST(BridgeValues, LoneSurrogatesBecomeTheReplacementCharacterBothWays) {
  // A high half counts only with a low half right after it. In D83D D83D DE00 the first is
  // followed by another high half and becomes U+FFFD, while the second forms a pair with DE00 and
  // stays.
  const struct {
    const char* what;
    std::wstring text;
    std::wstring arrives;
  } cases[] = {
      {"a pair", L"a\xD83D\xDE00z", L"a\xD83D\xDE00z"},
      {"a lone high half", L"a\xD83Dz", L"a\xFFFDz"},
      {"a lone low half", L"a\xDE00z", L"a\xFFFDz"},
      {"a high half at the end", L"az\xD83D", L"az\xFFFD"},
      {"halves the wrong way round", L"\xDE00\xD83D", L"\xFFFD\xFFFD"},
      {"two high halves, then a pair", L"\xD83D\xD83D\xDE00", L"\xFFFD\xD83D\xDE00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CefRefPtr<CefListValue> list = CefListValue::Create();
    {
      // The variant goes at the end of this block, before the list is read, so the list must hold
      // its own copy of the text.
      ppx::base::ScopedVariant text;
      text->vt = VT_BSTR;
      text->bstrVal = SysAllocStringLen(c.text.data(), static_cast<UINT>(c.text.size()));
      ppx::easy_cef::VariantsToListValue({*text.Get()}, list);
    }
    EXPECT_EQ(c.arrives, list->GetString(1).ToWString()) << "from the host";

    // Converts a script string directly, without a page or a browser, and must give the same text
    // as the host's way above.
    CefRefPtr<CefValue> from_page = ppx::easy_cef::V8ValueToCefValue(CefV8Value::CreateString(c.text));
    ASSERT_EQ(VTYPE_STRING, from_page->GetType());
    EXPECT_EQ(c.arrives, from_page->GetString().ToWString()) << "from the page";
  }
}

TEST(BridgeValues, VariantToStringReadsOnlyStrings) {
  ppx::base::ScopedVariant text;
  text->vt = VT_BSTR;
  text->bstrVal = SysAllocString(L"\x4E2D\x6587");
  VARIANT null_text;
  VariantInit(&null_text);
  null_text.vt = VT_BSTR;
  EXPECT_EQ("\xE4\xB8\xAD\xE6\x96\x87", ppx::easy_cef::VariantToString(text.Get()));
  EXPECT_EQ("", ppx::easy_cef::VariantToString(&null_text));
  // A number is not turned into text: 7 gives an empty string, not "7". A null pointer gives the
  // same, so callers cannot tell these cases from an empty text.
  VARIANT number = Int(7);
  EXPECT_EQ("", ppx::easy_cef::VariantToString(&number));
  EXPECT_EQ("", ppx::easy_cef::VariantToString(nullptr));
}

}  // namespace
}  // namespace browser_test
