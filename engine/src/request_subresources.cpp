#include "engine/src/request_subresources.h"

#include <tidy.h>
#include <tidybuffio.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "engine/page/html_parser.h"
#include "engine/src/request_url.h"

namespace engine {
namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool IsFontFile(const std::string& url) {
  std::string path = Lower(url.substr(0, url.find_first_of("?#")));
  return EndsWith(path, ".ttf") || EndsWith(path, ".otf") || EndsWith(path, ".woff") ||
         EndsWith(path, ".woff2");
}

std::map<std::string, std::string> Attributes(TidyNode node) {
  std::map<std::string, std::string> attributes;
  for (TidyAttr attr = tidyAttrFirst(node); attr != nullptr; attr = tidyAttrNext(attr)) {
    const char* name = tidyAttrName(attr);
    const char* value = tidyAttrValue(attr);
    if (name != nullptr) attributes[Lower(name)] = value != nullptr ? value : "";
  }
  return attributes;
}

void Walk(TidyNode node, const std::string& base, std::vector<Subresource>* out) {
  for (TidyNode child = tidyGetChild(node); child != nullptr; child = tidyGetNext(child)) {
    const char* raw_name = tidyNodeGetName(child);
    std::string name = raw_name != nullptr ? Lower(raw_name) : std::string();
    if (name == "script" || name == "link") {
      std::map<std::string, std::string> attributes = Attributes(child);
      if (name == "script" && !attributes["src"].empty()) {
        out->push_back({ResolveUrl(base, attributes["src"]), Subresource::kScript});
      } else if (name == "link" && !attributes["href"].empty()) {
        std::string rel = Lower(attributes["rel"]);
        std::string url = ResolveUrl(base, attributes["href"]);
        if ((rel == "preload" && Lower(attributes["as"]) == "font") || IsFontFile(url)) {
          out->push_back({url, Subresource::kFont});
        } else if (rel == "stylesheet") {
          out->push_back({url, Subresource::kStylesheet});
        }
      }
    }
    Walk(child, base, out);
  }
}

}  // namespace

std::vector<Subresource> FindSubresources(const std::string& html, const std::string& base_url) {
  std::vector<Subresource> found;
  // The renderer refuses a page nested this deep; parsing it here would
  // recurse once per level (and inside svg walk back up at every end tag)
  // on the thread every browser shares.
  if (page::EstimateParseDepth(html) > page::kMaxParseDepth) return found;
  TidyDoc doc = tidyCreate();
  TidyBuffer errors;
  tidyBufInit(&errors);
  tidySetErrorBuffer(doc, &errors);  // keeps the parser's complaints off stderr
  tidyOptSetBool(doc, TidyQuiet, yes);
  tidyOptSetBool(doc, TidyShowWarnings, no);
  tidyOptSetBool(doc, TidyForceOutput, yes);
  tidySetCharEncoding(doc, "utf8");
  if (tidyParseString(doc, html.c_str()) >= 0) Walk(tidyGetRoot(doc), base_url, &found);
  tidyBufFree(&errors);
  tidyRelease(doc);
  std::vector<Subresource> unique;
  std::set<std::string> seen;
  for (const Subresource& item : found) {
    if (seen.insert(item.url).second) unique.push_back(item);
  }
  return unique;
}

}  // namespace engine
