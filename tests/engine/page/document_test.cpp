// HTML into the document tree, and the tree's own rules.
#include "engine/page/document.h"

#include <gmock/gmock.h>

#include "engine/page/html_parser.h"
#include "engine/page/html_writer.h"

namespace page {
namespace {

using ::testing::ElementsAre;

// Reduces nodes to their tag names in the same order, for comparison with ElementsAre. The
// pointers must not be null.
std::vector<std::string> Tags(const std::vector<Node*>& nodes) {
  std::vector<std::string> tags;
  for (const Node* node : nodes) tags.push_back(node->tag);
  return tags;
}

TEST(ParseHtml, KeepsTheDocumentAsWritten) {
  Document doc;
  ParseHtml(
      "<!DOCTYPE html><html lang='zh'><head><title>T</title><script src='a.js'></script></head>"
      "<body class='main'><!-- comment --><div id='outer'><div id='inner' style='color: red'></div></div>"
      "<p></p><a href='a b\\c.html?x=1&amp;y=2'>&lt;b&gt; &amp; &#20320;</a><custom-box>c</custom-box>"
      "</body></html>",
      &doc);
  EXPECT_EQ(doc.GetAttribute(doc.root(), "lang"), "zh");
  EXPECT_THAT(Tags(doc.head()->children), ElementsAre("title", "script"));
  EXPECT_EQ(doc.GetAttribute(doc.body(), "class"), "main");
  // Empty and nested elements stay: pages look for them by id.
  EXPECT_THAT(Tags(doc.body()->children), ElementsAre("div", "p", "a", "custom-box"));
  Node* inner = doc.GetElementById("inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->parent, doc.GetElementById("outer"));
  // The style attribute is also kept as parsed declarations, which can be asked for by property
  // name.
  EXPECT_EQ(GetStyleProperty(inner->style, "color"), "red");
  const Node* link = doc.body()->children[2];
  // The entity is decoded but the space and the backslash stay: an attribute is stored as written
  // and not tidied up as an address.
  EXPECT_EQ(*link->Attribute("href"), "a b\\c.html?x=1&y=2");
  // The text of the link is decoded too; character 20320 is U+4F60, which is E4 BD A0 in UTF-8.
  EXPECT_EQ(Document::TextContent(link), "<b> & \xE4\xBD\xA0");
}

TEST(ParseHtml, RecoversFromBrokenMarkup) {
  const struct {
    const char* name;
    std::string html;
  } kCases[] = {
      {"unclosed", "<div id='a'><p>one<div id='b'>two"},
      {"stray end tags", "</div></span>text</body></html><p id='a'>after"},
      {"not utf-8", "<p id='a'>\xFF\xFE\xC3 bad bytes</p>"},
      {"no markup", "just text"},
      {"empty", ""},
  };
  // The cases ask just for a head and a body, which the other code can then rely on whatever the
  // input; how the broken parts are arranged is left open.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Document doc;
    ParseHtml(c.html, &doc);
    ASSERT_NE(doc.body(), nullptr);
    ASSERT_NE(doc.head(), nullptr);
  }
}

TEST(ParseHtml, DeepNestingIsBounded) {
  // Leaves the elements open, so the text ends up at the innermost level.
  auto nested = [](int levels) {
    std::string html;
    for (int i = 0; i < levels; ++i) html += "<div>";
    return html + "bottom";
  };
  {
    Document doc;
    // Two limits are at work. 3000 levels are within what the parser accepts but more than the
    // tree keeps, so the page is parsed, its height stops at the tree's limit and the text from
    // the bottom survives.
    ASSERT_TRUE(ParseHtml(nested(3000), &doc));
    EXPECT_EQ(Document::TextContent(doc.body()), "bottom");
    EXPECT_EQ(Document::Height(doc.root()), Document::kMaxDepth + 1);
  }
  {
    // Void and self-closed elements do not count as nesting.
    Document doc;
    std::string flat;
    for (int i = 0; i < 5000; ++i) flat += "<br><img src='x'><i/>";
    EXPECT_TRUE(ParseHtml(flat, &doc));
  }
  Document doc;
  // One level over the parser's own limit refuses the whole page. The document still has its body,
  // but an empty one.
  EXPECT_FALSE(ParseHtml(nested(kMaxParseDepth + 1), &doc));
  EXPECT_TRUE(doc.body()->children.empty());
}

TEST(ParseHtml, NestingInsideSvgAndMathIsBoundedToo) {
  // Inside <svg> and <math> the parser nests every start tag, a script's
  // and a void element's too; a stray end tag closes nothing.
  auto levels = [](const char* tag, int count) {
    std::string html;
    for (int i = 0; i < count; ++i) html += tag;
    return html;
  };
  struct Case {
    const char* name;
    std::string html;
    bool parsed;
  };
  // The second row has just kMaxParseDepth divs and is still refused, because the svg and the
  // script around them are open as well. In the last row the script stands outside the svg, so the
  // 5000 tags in its string are plain text, and the br elements lie side by side.
  const Case cases[] = {
      {"a script in an svg hides elements",
       "<svg><script>var x" + levels("<div>", kMaxParseDepth + 1) + "</script></svg>", false},
      {"a broken end tag keeps the svg open",
       "<svg></s<hr><pre> pre </pre><script>var game" + levels("<div>", kMaxParseDepth) + "</script>", false},
      {"void elements nest in math", "<math>" + levels("<br>", kMaxParseDepth + 1) + "</math>", false},
      {"closed again, deep", "<svg>" + levels("<g>", 3000) + levels("</g>", 3000) + "</svg>", true},
      {"script text and void elements outside them",
       "<svg><path d='M0 0'/><circle r='1'></circle></svg><script>var s = '" + levels("<div>", 5000) +
           "';</script>" + levels("<br>", 5000),
       true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    Document doc;
    EXPECT_EQ(ParseHtml(row.html, &doc), row.parsed);
    // Holds for refused pages too, so code that walks the tree recursively can count on the limit.
    EXPECT_LE(Document::Height(doc.root()), Document::kMaxDepth + 1);
  }
}

TEST(Document, TreeChanges) {
  Document doc;
  int changes = 0;
  doc.set_change_listener([&changes] { ++changes; });
  // The name is given in capitals and stored in lower case, the form that tag comparisons use.
  Node* a = doc.CreateElement("DIV");
  Node* b = doc.CreateElement("span");
  EXPECT_EQ(a->tag, "div");
  EXPECT_TRUE(doc.AppendChild(doc.body(), a));
  EXPECT_TRUE(doc.AppendChild(a, b));
  EXPECT_FALSE(doc.AppendChild(b, a)) << "a node cannot go under its own descendant";
  EXPECT_FALSE(doc.AppendChild(a, a));
  // Appending a node that has a parent moves it.
  EXPECT_TRUE(doc.AppendChild(doc.body(), b));
  EXPECT_TRUE(a->children.empty());
  EXPECT_EQ(doc.body()->children.back(), b);
  // Moves b in front of a under the same parent, so b must leave its old position and not appear
  // twice.
  EXPECT_TRUE(doc.InsertBefore(doc.body(), b, a));
  EXPECT_THAT(doc.body()->children, ElementsAre(b, a));
  // Refused because b is no longer a child of a; it was moved to the body above.
  EXPECT_FALSE(doc.RemoveChild(a, b));
  EXPECT_TRUE(doc.RemoveChild(doc.body(), b));
  EXPECT_FALSE(doc.IsConnected(b));
  // Two appends, the move by append, the insertion and the removal make five. A move counts once,
  // and neither the refused calls nor CreateElement count at all.
  EXPECT_EQ(changes, 5);
}

TEST(Document, LookupsAndAttributes) {
  Document doc;
  ParseHtml("<div class='x  banner__a'>1</div><div class='banner__'>2</div><i class='X'>3</i>", &doc);
  // A class matches as a whole word: banner__a does not count as banner__. Passing null searches
  // the whole document.
  EXPECT_EQ(Document::TextContent(doc.GetElementsByClassName(nullptr, "banner__")[0]), "2");
  // Class names keep their case, so the element with class X is not found, while the double space
  // in the first div does no harm.
  EXPECT_EQ(doc.GetElementsByClassName(nullptr, "x").size(), 1u);
  // The parser supplies the <title> a document lacks.
  EXPECT_THAT(Tags(doc.GetElementsByTagName(nullptr, "*")),
              ElementsAre("html", "head", "title", "body", "div", "div", "i"));
  // Tag names, unlike classes, are matched without regard to case.
  Node* i = doc.GetElementsByTagName(nullptr, "I")[0];
  doc.SetAttribute(i, "Data-X", "1");
  doc.SetAttribute(i, "style", "display: none");
  EXPECT_EQ(doc.GetAttribute(i, "data-x"), "1");
  EXPECT_EQ(GetStyleProperty(i->style, "display"), "none");
  // Starts true, so the false below can only come from the call.
  bool present = true;
  EXPECT_EQ(doc.GetAttribute(i, "missing", &present), "");
  EXPECT_FALSE(present);
  // The style is written out from its declarations, hence the semicolon that was not in the value
  // set above. The class keeps its double space.
  EXPECT_EQ(SerializeChildren(doc.body()),
            "<div class=\"x  banner__a\">1</div><div class=\"banner__\">2</div>"
            "<i class=\"X\" data-x=\"1\" style=\"display: none;\">3</i>");
}

}  // namespace
}  // namespace page
