#include "ui/core/XmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "ui/core/PaintManagerUI.h"

namespace {

using Dovra::CXmlDocument;
using Dovra::CXmlNode;
using Dovra::XmlParseResult;

std::vector<std::wstring> AttributeNames(CXmlNode node) {
  std::vector<std::wstring> names;
  for (int i = 0; i < node.GetAttributeCount(); ++i) names.push_back(node.GetAttributeName(i));
  return names;
}

std::string Utf16Bytes(const std::wstring& text, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (wchar_t ch : text) {
    const char low = static_cast<char>(ch & 0xFF);
    const char high = static_cast<char>(ch >> 8);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

TEST(XmlDocument, WalksElementsAndAttributes) {
  CXmlDocument doc;
  ASSERT_TRUE(
      doc.Load(L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
               L"<!-- the main window -->\r\n"
               L"<Window size=\"400,300\" caption=\"0,0,0,30\">\r\n"
               L"  <Font id=\"0\" name=\"Tahoma\"/>\r\n"
               L"  <VerticalLayout name=\"body\">\r\n"
               L"    <Label text=\"a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;\" />\r\n"
               L"    <Text>some content</Text>\r\n"
               L"  </VerticalLayout>\r\n"
               L"</Window>\r\n"))
      << doc.GetLastErrorMessage();

  CXmlNode root = doc.GetRoot();
  ASSERT_TRUE(root.IsValid());
  EXPECT_STREQ(L"Window", root.GetName());
  EXPECT_EQ((std::vector<std::wstring>{L"size", L"caption"}), AttributeNames(root));
  EXPECT_STREQ(L"0,0,0,30", root.GetAttributeValue(1));
  EXPECT_FALSE(root.GetSibling().IsValid());

  CXmlNode font = root.GetChild();
  EXPECT_STREQ(L"Font", font.GetName());
  EXPECT_FALSE(font.HasChildren());
  EXPECT_STREQ(L"Tahoma", font.GetAttributeValue(1));

  CXmlNode body = font.GetSibling();
  EXPECT_STREQ(L"VerticalLayout", body.GetName());
  CXmlNode label = body.GetChild();
  EXPECT_STREQ(L"Label", label.GetName());
  EXPECT_STREQ(L"a & b <c> \"d\" 'e'", label.GetAttributeValue(0));
  CXmlNode text = label.GetSibling();
  EXPECT_STREQ(L"Text", text.GetName());
  EXPECT_FALSE(text.HasAttributes());
  EXPECT_FALSE(text.GetSibling().IsValid());
  EXPECT_FALSE(body.GetSibling().IsValid());
}

TEST(XmlDocument, AcceptsAndRefusesAsDocumented) {
  // A refused text names its status and the character where reading
  // stopped.
  struct Case {
    const wchar_t* text;
    const wchar_t* error;  // null: loads
    XmlParseResult::Status status;
    size_t offset;
  } cases[] = {
      {L"<Window a=\"1\"/>", nullptr, XmlParseResult::kOk, 0},
      {L"<Window a=\"1\"></Window>", nullptr, XmlParseResult::kOk, 0},
      {L"<a x=\"1\"y=\"2\" />", nullptr, XmlParseResult::kOk, 0},  // no space needed after a value
      {L"<a x = \"1\" ></a >", nullptr, XmlParseResult::kOk, 0},
      {L"<a x='1'/>", L"Expected attribute value", XmlParseResult::kExpectedAttributeValue, 5},
      {L"<a x\"1\"/>", L"Error while parsing attributes", XmlParseResult::kBadAttribute, 4},
      {L"<a x=\"1/>", L"Error while parsing attribute string", XmlParseResult::kBadAttributeString, 9},
      {L"<a x=\"1\"", L"Expected start-tag closing", XmlParseResult::kExpectedStartTagClose, 8},
      {L"<a></A>", L"Unmatched closing tag", XmlParseResult::kUnmatchedClosingTag, 5},
      {L"<a><b></a></b>", L"Unmatched closing tag", XmlParseResult::kUnmatchedClosingTag, 8},
      {L"<a></a x>", L"Unmatched closing tag", XmlParseResult::kUnmatchedClosingTag, 7},
      {L"text", L"Expected start tag", XmlParseResult::kExpectedStartTag, 0},
      {L"<a/>tail", L"Expected start tag", XmlParseResult::kExpectedStartTag, 4},
      {L"<ab", L"Error parsing element name", XmlParseResult::kBadElementName, 3},
      // A comment ends at its first "->": the rest reads as stray text.
      {L"<!-- a -> b --><a/>", L"Expected start tag", XmlParseResult::kExpectedStartTag, 10},
      {L"<a><!-- note -->text</a>", L"Expected start tag", XmlParseResult::kExpectedStartTag, 16},
      // Unclosed at the end of the text: fine for the root and its children...
      {L"<a>", nullptr, XmlParseResult::kOk, 0},
      {L"<a><b>text", nullptr, XmlParseResult::kOk, 0},
      // ...but not deeper.
      {L"<a><b><c/>", L"Expected start tag", XmlParseResult::kExpectedStartTag, 10},
      {L"<a><b><c>text", L"Expected end-tag start", XmlParseResult::kExpectedEndTagStart, 13},
      // A stray end tag at the top ends the document; the rest is ignored.
      {L"<a/></b> anything <", nullptr, XmlParseResult::kOk, 0},
      {L"<?xml version=\"1.0\"?>\r\n  ", nullptr, XmlParseResult::kOk, 0},
      {L"", nullptr, XmlParseResult::kOk, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text: " << std::wstring(c.text).c_str());
    CXmlDocument doc;
    const bool loaded = doc.Load(c.text);
    EXPECT_EQ(c.status, doc.GetLastResult().status);
    EXPECT_EQ(c.offset, doc.GetLastResult().offset);
    EXPECT_EQ(loaded, static_cast<bool>(doc.GetLastResult()));
    if (c.error == nullptr) {
      EXPECT_TRUE(loaded) << doc.GetLastErrorMessage();
      EXPECT_STREQ(L"", doc.GetLastErrorMessage());
    } else {
      EXPECT_FALSE(loaded);
      EXPECT_STREQ(c.error, doc.GetLastErrorMessage());
      EXPECT_FALSE(doc.GetRoot().IsValid()) << "a failed load leaves the document empty";
    }
  }
}

TEST(XmlDocument, ALoadStartsItsResultAfresh) {
  CXmlDocument doc;
  EXPECT_FALSE(doc.Load(L"<a></b>"));
  EXPECT_FALSE(doc.Load(nullptr));
  EXPECT_EQ(XmlParseResult::kNoText, doc.GetLastResult().status) << "not the earlier load's status";
  EXPECT_EQ(0u, doc.GetLastResult().offset);
  EXPECT_STREQ(L"", doc.GetLastErrorLocation());
  EXPECT_FALSE(doc.Load(L"<a></b>"));
  EXPECT_TRUE(doc.Load(L"<a/>"));
  EXPECT_EQ(XmlParseResult::kOk, doc.GetLastResult().status);
  EXPECT_EQ(0u, doc.GetLastResult().offset);
  EXPECT_STREQ(L"", doc.GetLastErrorLocation());
}

TEST(XmlDocument, UnclosedRootKeepsItsNameAndAttributes) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.Load(L"<Window size=\"1,2\">"));
  CXmlNode root = doc.GetRoot();
  EXPECT_STREQ(L"Window", root.GetName());
  EXPECT_EQ(1, root.GetAttributeCount());
  EXPECT_STREQ(L"1,2", root.GetAttributeValue(0));

  ASSERT_TRUE(doc.Load(L"<Window>"));
  root = doc.GetRoot();
  EXPECT_STREQ(L"Window", root.GetName());
  EXPECT_EQ(0, root.GetAttributeCount());
}

TEST(XmlDocument, OnlyDeclarationGivesNoRoot) {
  CXmlDocument doc(L"<?xml version=\"1.0\"?>");
  CXmlNode root = doc.GetRoot();
  EXPECT_FALSE(root.IsValid());
  EXPECT_EQ(nullptr, root.GetName());
  EXPECT_FALSE(root.GetChild().IsValid());
  EXPECT_EQ(0, root.GetAttributeCount());
  EXPECT_EQ(nullptr, root.GetAttributeValue(0));
}

TEST(XmlDocument, TopLevelElementsAfterTheRootAreItsSiblings) {
  CXmlDocument doc(L"<a/><b><c/></b>");
  CXmlNode root = doc.GetRoot();
  EXPECT_STREQ(L"a", root.GetName());
  CXmlNode second = root.GetSibling();
  EXPECT_STREQ(L"b", second.GetName());
  EXPECT_STREQ(L"c", second.GetChild().GetName());
}

TEST(XmlDocument, EntitiesOutsideTheFiveStayAsWritten) {
  CXmlDocument doc(L"<a v=\"&amp;&amp;&lt;x &nbsp; &amp\" w=\"z\"/>");
  CXmlNode root = doc.GetRoot();
  ASSERT_EQ(2, root.GetAttributeCount());
  EXPECT_STREQ(L"&&<x &nbsp; &amp", root.GetAttributeValue(0));
  // The space left by decoding must not disturb the next attribute.
  EXPECT_STREQ(L"w", root.GetAttributeName(1));
  EXPECT_STREQ(L"z", root.GetAttributeValue(1));
}

// The scans look at eight characters at a time: stops, entities and the
// end of the text must be found wherever they fall in a block, at every
// start alignment of the caller's text.
TEST(XmlDocument, FindsStopsAndEntitiesAnywhereInABlock) {
  for (size_t length = 0; length < 20; ++length) {
    const std::wstring filler(length, L'x');
    struct Case {
      std::wstring value;     // as written
      std::wstring expected;  // as decoded
    };
    const Case cases[] = {
        {filler, filler},
        {filler + L"&amp;" + filler, filler + L"&" + filler},
        {filler + L"&lt;&gt;&quot;&apos;" + filler + L"&nbsp;", filler + L"<>\"'" + filler + L"&nbsp;"},
        {L"&" + filler + L"&am" + filler, L"&" + filler + L"&am" + filler},
    };
    for (const Case& c : cases) {
      for (size_t shift = 0; shift < 9; ++shift) {
        SCOPED_TRACE(testing::Message() << "length " << length << " shift " << shift);
        const std::wstring xml = std::wstring(shift, L' ') + L"<a v=\"" + c.value + L"\" w=\"1\">" + c.value +
                                 L"<b" + filler + L"/></a>";
        CXmlDocument doc;
        ASSERT_TRUE(doc.Load(xml.c_str())) << doc.GetLastErrorMessage();
        CXmlNode root = doc.GetRoot();
        ASSERT_EQ(2, root.GetAttributeCount());
        EXPECT_EQ(c.expected, root.GetAttributeValue(0));
        EXPECT_STREQ(L"1", root.GetAttributeValue(1));
        EXPECT_EQ(L"b" + filler, root.GetChild().GetName());
      }
      // A value or a content (deeper than an unclosed child of the root)
      // that runs to the end of the text.
      const struct {
        const wchar_t* head;
        const wchar_t* message;
      } unfinished[] = {{L"<a v=\"", L"Error while parsing attribute string"},
                        {L"<a><b><c>", L"Expected end-tag start"}};
      for (const auto& u : unfinished) {
        CXmlDocument doc;
        EXPECT_FALSE(doc.Load((std::wstring(u.head) + c.value).c_str()));
        EXPECT_STREQ(u.message, doc.GetLastErrorMessage());
      }
    }
  }
}

// A document keeps its buffer and copies the next text into it while
// measuring it: texts shorter, as long and longer than the last one, at
// every start alignment, each load as good as into a new document.
TEST(XmlDocument, AReusedDocumentLoadsTextsOfEveryLengthAndPlace) {
  CXmlDocument reused;
  const size_t lengths[] = {40, 3, 40, 41, 47, 48, 49, 0, 200, 199, 7, 1000};
  for (size_t length : lengths) {
    for (size_t shift = 0; shift < 9; ++shift) {
      SCOPED_TRACE(testing::Message() << "length " << length << " shift " << shift);
      const std::wstring value(length, L'v');
      const std::wstring xml = std::wstring(shift, L' ') + L"<a v=\"" + value + L"\"/>";
      ASSERT_TRUE(reused.Load(xml.c_str())) << reused.GetLastErrorMessage();
      EXPECT_EQ(value, reused.GetRoot().GetAttributeValue(0));
    }
  }
  // A failed load leaves the document empty; the next one still works.
  EXPECT_FALSE(reused.Load(L"<a v='x'/>"));
  ASSERT_TRUE(reused.Load(L"<b/>"));
  EXPECT_STREQ(L"b", reused.GetRoot().GetName());
}

TEST(XmlDocument, ShowsAtMost64Attributes) {
  std::wstring text = L"<a";
  for (int i = 0; i < 70; ++i) text += L" n" + std::to_wstring(i) + L"=\"" + std::to_wstring(i) + L"\"";
  text += L"/>";
  CXmlDocument doc(text.c_str());
  CXmlNode root = doc.GetRoot();
  EXPECT_EQ(64, root.GetAttributeCount());
  EXPECT_STREQ(L"n63", root.GetAttributeName(63));
  EXPECT_STREQ(L"", root.GetAttributeName(64));
  wchar_t value[8] = {};
  EXPECT_FALSE(root.GetAttributeValue(L"n65", value, 7));
}

TEST(XmlDocument, AttributeIndexOutsideTheRangeGivesEmptyText) {
  CXmlDocument doc(L"<a x=\"1\" y=\"2\"/>");
  CXmlNode root = doc.GetRoot();
  EXPECT_STREQ(L"", root.GetAttributeValue(5));
  EXPECT_STREQ(L"", root.GetAttributeName(-1));
}

TEST(XmlDocument, AttributeValueByNameIgnoresCaseAndStaysTerminated) {
  CXmlDocument doc(L"<a Name=\"first\" name=\"second\" long=\"0123456789\"/>");
  CXmlNode root = doc.GetRoot();
  wchar_t value[16];
  wmemset(value, L'#', 16);
  ASSERT_TRUE(root.GetAttributeValue(L"NAME", value, 16));
  EXPECT_STREQ(L"first", value);

  // A value that fills the buffer is cut, never left unterminated.
  wmemset(value, L'#', 16);
  ASSERT_TRUE(root.GetAttributeValue(L"long", value, 4));
  EXPECT_STREQ(L"012", value);
  EXPECT_EQ(L'#', value[4]) << "nothing written past the given size";

  EXPECT_FALSE(root.GetAttributeValue(L"missing", value, 16));
}

TEST(XmlDocument, TooDeepNestingFails) {
  std::wstring deep;
  for (int i = 0; i <= CXmlDocument::kMaxDepth + 1; ++i) deep += L"<e>";
  CXmlDocument doc;
  EXPECT_FALSE(doc.Load(deep.c_str()));
  EXPECT_STREQ(L"Elements nested too deeply", doc.GetLastErrorMessage());
  EXPECT_EQ(XmlParseResult::kNestedTooDeeply, doc.GetLastResult().status);
  // At the start tag one level too deep: three characters per level.
  EXPECT_EQ(3u * (CXmlDocument::kMaxDepth + 1), doc.GetLastResult().offset);

  std::wstring fine;
  for (int i = 0; i < 100; ++i) fine += L"<e>";
  for (int i = 0; i < 100; ++i) fine += L"</e>";
  EXPECT_TRUE(doc.Load(fine.c_str())) << doc.GetLastErrorMessage();
}

TEST(XmlDocument, ErrorLocationShowsTheTextWhereParsingStopped) {
  CXmlDocument doc;
  std::wstring text = L"<a><b></c>" + std::wstring(100, L'x');
  EXPECT_FALSE(doc.Load(text.c_str()));
  EXPECT_EQ(std::wstring(L"c>") + std::wstring(47, L'x'), doc.GetLastErrorLocation());
}

TEST(XmlDocument, ManyElementsGrowTheTable) {
  std::wstring text = L"<r>";
  for (int i = 0; i < 3000; ++i) text += L"<i n=\"" + std::to_wstring(i) + L"\"/>";
  text += L"</r>";
  CXmlDocument doc(text.c_str());
  int count = 0;
  std::wstring last;
  for (CXmlNode node = doc.GetRoot().GetChild(); node.IsValid(); node = node.GetSibling()) {
    ++count;
    last = node.GetAttributeValue(0);
  }
  EXPECT_EQ(3000, count);
  EXPECT_EQ(L"2999", last);
}

TEST(XmlDocument, LoadsEveryEncodingToTheSameTree) {
  const std::wstring text = L"<Window title=\"\x4E2D\x6587 caf\xE9\"/>";
  struct Case {
    const char* label;
    std::string bytes;
    Dovra::XmlEncoding encoding;
  } cases[] = {
      {"utf-8", "<Window title=\"\xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9\"/>", Dovra::XmlEncodingUtf8},
      {"utf-8 with mark", "\xEF\xBB\xBF<Window title=\"\xE4\xB8\xAD\xE6\x96\x87 caf\xC3\xA9\"/>",
       Dovra::XmlEncodingUtf8},
      {"utf-16 le", Utf16Bytes(text, false), Dovra::XmlEncodingUtf16},
      {"utf-16 be", Utf16Bytes(text, true), Dovra::XmlEncodingUtf16},
      {"utf-16 le, odd last byte dropped", Utf16Bytes(text, false) + "x", Dovra::XmlEncodingUtf16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromMemory(reinterpret_cast<const BYTE*>(c.bytes.data()),
                                   static_cast<DWORD>(c.bytes.size()), c.encoding))
        << doc.GetLastErrorMessage();
    CXmlNode root = doc.GetRoot();
    EXPECT_STREQ(L"Window", root.GetName());
    EXPECT_STREQ(L"\x4E2D\x6587 caf\xE9", root.GetAttributeValue(0));
  }

  // The ANSI code page is 1252 here: é is one byte.
  const std::string ansi = "<Window title=\"caf\xE9\"/>";
  CXmlDocument doc;
  ASSERT_TRUE(doc.LoadFromMemory(reinterpret_cast<const BYTE*>(ansi.data()), static_cast<DWORD>(ansi.size()),
                                 Dovra::XmlEncodingAnsi));
  if (GetACP() == 1252) {
    EXPECT_STREQ(L"caf\xE9", doc.GetRoot().GetAttributeValue(0));
  }
}

// The loader widens ASCII itself and hands only the other bytes to
// MultiByteToWideChar: broken sequences cut by ASCII, at the end, between
// valid ones, and surrogate pairs must come out as one conversion of the
// whole text gives them.
TEST(XmlDocument, Utf8ConvertsAsTheSystemConvertsTheWholeText) {
  auto whole = [](const std::string& bytes) {
    std::wstring text(bytes.size() + 1, L'\0');
    const int units = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0],
                                          static_cast<int>(text.size()));
    text.resize(units);
    return text;
  };
  std::vector<std::string> values = {
      "caf\xC3\xA9 \xE4\xB8\xAD",              // valid two- and three-byte
      "\xF0\x9F\x98\x80x",                     // a surrogate pair
      "\xE4\xB8x\xE4",                         // cut by ASCII, cut by the end of the value
      "\xC3\xC3\xA9\x80\xBF\xFE\xFF",          // stray lead, stray continuations, never-valid bytes
      "\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80",  // overlong, lone surrogate, past U+10FFFF
  };
  // And short runs of random high and low bytes.
  unsigned seed = 12345;
  for (int i = 0; i < 200; ++i) {
    std::string value;
    for (int j = 0; j < 8; ++j) {
      seed = seed * 1103515245 + 12345;
      const unsigned byte = (seed >> 16) & 0xFF;
      if (byte < 0x60) {
        value += static_cast<char>('a' + byte % 26);
      } else if (byte < 0x80) {
        value += "\xE4\xB8\xAD\xC3\xA9";  // well-formed sequences between the broken ones
      } else {
        value += static_cast<char>(byte);
      }
    }
    values.push_back(value);
  }
  // Long ASCII runs around the broken sequences, so that they fall at
  // every place of a block of sixteen bytes.
  for (size_t run = 1; run < 20; run += 3) {
    const std::string ascii(run, 'q');
    values.push_back(ascii + "\xE4\xB8" + ascii + "\xF0\x9F\x98\x80" + ascii + "\xC3" + ascii);
  }
  for (const std::string& value : values) {
    SCOPED_TRACE(testing::PrintToString(value));
    const std::string xml = "<a v=\"" + value + "\"/>";
    CXmlDocument converted;
    CXmlDocument reference;
    const bool ok =
        converted.LoadFromMemory(reinterpret_cast<const BYTE*>(xml.data()), static_cast<DWORD>(xml.size()));
    ASSERT_EQ(reference.Load(whole(xml).c_str()), ok);
    if (ok) {
      EXPECT_EQ(std::wstring(reference.GetRoot().GetAttributeValue(0)),
                std::wstring(converted.GetRoot().GetAttributeValue(0)));
    }
  }
}

// The text ends at the first zero byte, wherever it falls: in a run of
// ASCII, right after a broken sequence, or inside the bytes handed to the
// system as one piece.
TEST(XmlDocument, Utf8TextEndsAtItsFirstZeroByte) {
  for (const std::string& before : {std::string(), std::string(23, 'q'), std::string("\xE4\xB8"),
                                    std::string("q\xF0\x9F\x98"), std::string(17, 'q') + "\xC3"}) {
    SCOPED_TRACE(testing::PrintToString(before));
    // The zero ends the text inside an unclosed root: accepted, and
    // nothing after the zero is read.
    const std::string open = "<root v=\"1\">" + before + std::string(1, '\0') + "<more/></root>";
    CXmlDocument doc;
    ASSERT_TRUE(
        doc.LoadFromMemory(reinterpret_cast<const BYTE*>(open.data()), static_cast<DWORD>(open.size())));
    EXPECT_FALSE(doc.GetRoot().HasChildren());
    // Inside a value, the zero cuts it off.
    const std::string value = "<root v=\"" + before + std::string(1, '\0') + "\"/>";
    EXPECT_FALSE(
        doc.LoadFromMemory(reinterpret_cast<const BYTE*>(value.data()), static_cast<DWORD>(value.size())));
    EXPECT_STREQ(L"Error while parsing attribute string", doc.GetLastErrorMessage());
  }
}

TEST(XmlDocument, Utf16WithoutByteOrderMarkIsRefused) {
  const std::string bytes("<\0a\0/\0>\0", 8);
  CXmlDocument doc;
  EXPECT_FALSE(doc.LoadFromMemory(reinterpret_cast<const BYTE*>(bytes.data()),
                                  static_cast<DWORD>(bytes.size()), Dovra::XmlEncodingUtf16));
  EXPECT_EQ(XmlParseResult::kMissingByteOrderMark, doc.GetLastResult().status);
  EXPECT_FALSE(doc.GetRoot().IsValid());
  EXPECT_FALSE(doc.LoadFromMemory(reinterpret_cast<const BYTE*>("\xFF"), 1, Dovra::XmlEncodingUtf16));
}

TEST(XmlDocument, NodesAreInvalidatedByANewLoadOnlyInTheirDocument) {
  CXmlDocument doc(L"<first a=\"1\"/>");
  CXmlDocument other(L"<other/>");
  CXmlNode node = other.GetRoot();
  ASSERT_TRUE(doc.Load(L"<second/>"));
  EXPECT_STREQ(L"second", doc.GetRoot().GetName());
  EXPECT_STREQ(L"other", node.GetName());
}

// Files come from the resource folder (no resource zip is set in this
// program: the zip tests run in a program of their own).
class XmlFileTest : public testing::Test {
 protected:
  void SetUp() override { Dovra::CPaintManagerUI::SetResourcePath(dir_.path().c_str()); }
  void TearDown() override { Dovra::CPaintManagerUI::SetResourcePath(L""); }
  bool Write(const wchar_t* name, const std::string& bytes) {
    return ppx_test::WriteFileBytes(dir_.File(name), bytes);
  }

  ppx_test::TempDir dir_;
};

TEST_F(XmlFileTest, ReadsFromTheResourceFolder) {
  const std::string xml = "<Window size=\"1,2\"><Label/></Window>";
  ASSERT_TRUE(Write(L"plain.xml", xml));
  ASSERT_TRUE(Write(L"marked.xml", "\xEF\xBB\xBF" + xml));
  for (const wchar_t* name : {L"plain.xml", L"marked.xml"}) {
    SCOPED_TRACE(testing::Message() << std::wstring(name).c_str());
    CXmlDocument doc;
    ASSERT_TRUE(doc.LoadFromFile(name)) << doc.GetLastErrorMessage();
    EXPECT_STREQ(L"Window", doc.GetRoot().GetName());
    EXPECT_STREQ(L"1,2", doc.GetRoot().GetAttributeValue(0));
    EXPECT_STREQ(L"Label", doc.GetRoot().GetChild().GetName());
  }
}

TEST_F(XmlFileTest, FileErrors) {
  std::string limit = "<a/>";
  limit.resize(CXmlDocument::kMaxFileSize, ' ');
  ASSERT_TRUE(Write(L"limit.xml", limit));
  ASSERT_TRUE(Write(L"over.xml", limit + " "));
  ASSERT_TRUE(Write(L"empty.xml", ""));
  ASSERT_TRUE(Write(L"broken.xml",
                    "<a>"
                    "<b></a>"));

  CXmlDocument doc;
  EXPECT_TRUE(doc.LoadFromFile(L"limit.xml")) << "exactly 4 MiB is accepted: " << doc.GetLastErrorMessage();
  struct Case {
    const wchar_t* file;
    const wchar_t* error;
    XmlParseResult::Status status;
    size_t offset;
  } cases[] = {
      {L"over.xml", L"File too large", XmlParseResult::kFileTooLarge, 0},
      {L"empty.xml", L"File is empty", XmlParseResult::kFileEmpty, 0},
      {L"missing.xml", L"Error opening file", XmlParseResult::kFileOpenError, 0},
      {L"broken.xml", L"Unmatched closing tag", XmlParseResult::kUnmatchedClosingTag, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::wstring(c.file).c_str());
    EXPECT_FALSE(doc.LoadFromFile(c.file));
    EXPECT_STREQ(c.error, doc.GetLastErrorMessage());
    EXPECT_EQ(c.status, doc.GetLastResult().status);
    EXPECT_EQ(c.offset, doc.GetLastResult().offset);
    EXPECT_FALSE(doc.GetRoot().IsValid());
  }
}

}  // namespace
