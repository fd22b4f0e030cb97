#include "engine/page/html_parser.h"

#include <tidy.h>
#include <tidybuffio.h>

#include <algorithm>
#include <cctype>

namespace page {
namespace {

// Owner of a tidy document and the buffer its diagnostics go to (instead of
// stderr).
class TidyDocument {
 public:
  TidyDocument() : doc_(tidyCreate()) {
    tidyBufInit(&errors_);
    tidySetErrorBuffer(doc_, &errors_);
  }
  ~TidyDocument() {
    tidyRelease(doc_);
    tidyBufFree(&errors_);
  }
  TidyDocument(const TidyDocument&) = delete;
  TidyDocument& operator=(const TidyDocument&) = delete;

  TidyDoc get() const { return doc_; }

 private:
  TidyDoc doc_;
  TidyBuffer errors_;
};

std::string Lower(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string NodeValue(TidyDoc tdoc, TidyNode tnode) {
  TidyBuffer buffer;
  tidyBufInit(&buffer);
  std::string value;
  if (tidyNodeGetValue(tdoc, tnode, &buffer) && buffer.bp) {
    value.assign(reinterpret_cast<const char*>(buffer.bp), buffer.size);
  }
  tidyBufFree(&buffer);
  return value;
}

void CopyAttributes(TidyNode from, Node* to, Document* doc) {
  for (TidyAttr attr = tidyAttrFirst(from); attr; attr = tidyAttrNext(attr)) {
    const char* name = tidyAttrName(attr);
    if (!name || !*name) continue;
    const char* value = tidyAttrValue(attr);
    doc->SetAttribute(to, name, value ? value : "");
  }
}

// Copies the children of `from` under `to`, which lies at `depth`.
void CopyChildren(TidyDoc tdoc, TidyNode from, Node* to, int depth, Document* doc) {
  for (TidyNode child = tidyGetChild(from); child; child = tidyGetNext(child)) {
    switch (tidyNodeGetType(child)) {
      case TidyNode_Start:
      case TidyNode_StartEnd: {
        const char* name = tidyNodeGetName(child);
        if (!name || !*name) break;
        if (depth + 1 >= Document::kMaxDepth) {
          // Too deep: the element gives way to its content, which keeps the
          // last level for the text.
          CopyChildren(tdoc, child, to, depth, doc);
          break;
        }
        Node* element = doc->CreateElement(Lower(name));
        CopyAttributes(child, element, doc);
        doc->AppendChild(to, element);
        CopyChildren(tdoc, child, element, depth + 1, doc);
        break;
      }
      case TidyNode_Text:
      case TidyNode_CDATA: {
        const std::string text = NodeValue(tdoc, child);
        if (!text.empty()) doc->AppendChild(to, doc->CreateText(text));
        break;
      }
      default:  // comments, doctype, processing instructions, server code
        break;
    }
  }
}

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// An upper bound of the element nesting of `html`: start tags that are
// neither void nor self-closed, less end tags. Script and style text is
// skipped.
int EstimateNesting(const std::string& html) {
  static const char* const kVoid[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                      "input", "link", "meta", "param", "source", "track", "wbr"};
  int depth = 0;
  int deepest = 0;
  size_t i = 0;
  const size_t n = html.size();
  while ((i = html.find('<', i)) != std::string::npos) {
    ++i;
    if (i < n && html[i] == '/') {
      if (i + 1 < n && IsNameStart(html[i + 1]) && depth > 0) --depth;
      continue;
    }
    if (i >= n || !IsNameStart(html[i])) continue;
    size_t end = i;
    while (end < n && (std::isalnum(static_cast<unsigned char>(html[end])) || html[end] == '-')) ++end;
    const std::string name = Lower(html.substr(i, end - i).c_str());
    const size_t close = html.find('>', end);
    if (close == std::string::npos) break;
    i = close + 1;
    if (html[close - 1] == '/') continue;
    bool is_void = false;
    for (const char* v : kVoid) is_void = is_void || name == v;
    if (is_void) continue;
    if (name == "script" || name == "style") {
      const size_t text_end = html.find("</", i);
      i = text_end == std::string::npos ? n : text_end;
      continue;
    }
    deepest = std::max(deepest, ++depth);
  }
  return deepest;
}

void ConfigureParser(TidyDoc tdoc) {
  tidySetInCharEncoding(tdoc, "utf8");
  tidyOptSetBool(tdoc, TidyQuiet, yes);
  tidyOptSetBool(tdoc, TidyShowWarnings, no);
  tidyOptSetBool(tdoc, TidyShowInfo, no);
  tidyOptSetInt(tdoc, TidyShowErrors, 0);
  tidyOptSetBool(tdoc, TidyForceOutput, yes);
  tidyOptSetBool(tdoc, TidyMark, no);
  // Keep the document as written: scripts find the elements the page has,
  // empty ones and nested divs included, with attributes untouched.
  tidyOptSetBool(tdoc, TidyDropEmptyElems, no);
  tidyOptSetBool(tdoc, TidyDropEmptyParas, no);
  tidyOptSetInt(tdoc, TidyMergeDivs, TidyNoState);
  tidyOptSetInt(tdoc, TidyMergeSpans, TidyNoState);
  tidyOptSetBool(tdoc, TidyFixUri, no);
  tidyOptSetBool(tdoc, TidyFixBackslash, no);
  tidyOptSetBool(tdoc, TidyLiteralAttribs, yes);
  tidyOptSetBool(tdoc, TidyAnchorAsName, no);
  tidyOptSetInt(tdoc, TidyUseCustomTags, TidyCustomBlocklevel);
}

}  // namespace

bool ParseHtml(const std::string& html, Document* doc) {
  if (EstimateNesting(html) > kMaxParseDepth) return false;
  TidyDocument tidy;
  ConfigureParser(tidy.get());
  // Tidy reports problems through its return value and still builds a tree;
  // only a negative value means it gave up.
  if (tidyParseString(tidy.get(), html.c_str()) < 0) return true;
  TidyNode html_node = tidyGetHtml(tidy.get());
  if (!html_node) return true;
  CopyAttributes(html_node, doc->root(), doc);
  if (TidyNode head = tidyGetHead(tidy.get())) CopyChildren(tidy.get(), head, doc->head(), 1, doc);
  if (TidyNode body = tidyGetBody(tidy.get())) {
    CopyAttributes(body, doc->body(), doc);
    CopyChildren(tidy.get(), body, doc->body(), 1, doc);
  }
  return true;
}

}  // namespace page
