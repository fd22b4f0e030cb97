#include "engine/page/html_parser.h"

#include <tidy.h>
#include <tidybuffio.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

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

// An upper bound of the element nesting of `html`, as the parser will build
// it. Start tags that are not self-closed open an element; an end tag closes
// the innermost open element of its name and those opened inside it, and an
// end tag of no open element is ignored, as the parser drops it. HTML's void
// elements open nothing and script and style text holds no elements, except
// inside <svg> and <math>, whose content the parser takes as generic markup
// where every start tag nests, scripts included.
int EstimateNesting(const std::string& html) {
  static const char* const kVoid[] = {"area",  "base", "br",   "col",   "embed",  "hr",    "img",
                                      "input", "link", "meta", "param", "source", "track", "wbr"};
  std::vector<std::string> open;            // names of the open elements, outermost first
  std::map<std::string, int> open_by_name;  // how many of each are open
  size_t foreign_from = std::string::npos;  // index in `open` of the outermost <svg> or <math>
  size_t deepest = 0;
  size_t i = 0;
  const size_t n = html.size();
  while ((i = html.find('<', i)) != std::string::npos) {
    ++i;
    const bool end_tag = i < n && html[i] == '/';
    const size_t name_start = end_tag ? i + 1 : i;
    if (name_start >= n || !IsNameStart(html[name_start])) continue;
    size_t name_end = name_start;
    while (name_end < n &&
           (std::isalnum(static_cast<unsigned char>(html[name_end])) || html[name_end] == '-'))
      ++name_end;
    const std::string name = Lower(html.substr(name_start, name_end - name_start).c_str());
    const bool foreign = foreign_from != std::string::npos;
    if (end_tag) {
      auto count = open_by_name.find(name);
      if (count == open_by_name.end() || count->second == 0) continue;
      while (!open.empty()) {
        const std::string closed = std::move(open.back());
        open.pop_back();
        --open_by_name[closed];
        if (closed == name) break;
      }
      if (foreign && open.size() <= foreign_from) foreign_from = std::string::npos;
      continue;
    }
    const size_t close = html.find('>', name_end);
    if (close == std::string::npos) break;
    i = close + 1;
    if (html[close - 1] == '/') continue;
    if (!foreign) {
      bool is_void = false;
      for (const char* v : kVoid) is_void = is_void || name == v;
      if (is_void) continue;
      if (name == "script" || name == "style") {
        const size_t text_end = html.find("</", i);
        i = text_end == std::string::npos ? n : text_end;
        continue;
      }
      if (name == "svg" || name == "math") foreign_from = open.size();
    }
    open.push_back(name);
    ++open_by_name[name];
    deepest = std::max(deepest, open.size());
    if (deepest > static_cast<size_t>(kMaxParseDepth)) break;  // enough to refuse
  }
  return static_cast<int>(deepest);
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

int EstimateParseDepth(const std::string& html) { return EstimateNesting(html); }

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
