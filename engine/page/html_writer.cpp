/*
 * Turns a subtree back into HTML text and copies subtrees between documents. Both jobs walk the
 * tree by recursion, one call per level of nesting, so their stack use grows with the depth of the
 * tree. Serializing appends to one shared output string, from start tag through children to end
 * tag, and escapes text according to where it stands.
 */
#include "engine/page/html_writer.h"

#include <algorithm>
#include <iterator>

namespace page {
namespace {

constexpr const char* kVoidTags[] = {"area",  "base", "br",   "col",    "embed", "hr", "img",
                                     "input", "link", "meta", "source", "track", "wbr"};

// A double quote is replaced only in attribute values, where it would otherwise end the value; in
// text it stays as it is.
void Escape(const std::string& text, bool attribute, std::string* out) {
  for (char c : text) {
    switch (c) {
      case '&':
        *out += "&amp;";
        break;
      case '<':
        *out += "&lt;";
        break;
      case '>':
        *out += "&gt;";
        break;
      case '"':
        if (attribute) {
          *out += "&quot;";
          break;
        }
        [[fallthrough]];
      default:
        out->push_back(c);
    }
  }
}

void Serialize(const Node* node, std::string* out) {
  if (node->type == Node::kText) {
    const bool raw = node->parent && (node->parent->tag == "script" || node->parent->tag == "style");
    if (raw) {
      *out += node->text;
    } else {
      Escape(node->text, false, out);
    }
    return;
  }
  *out += "<" + node->tag;
  for (const auto& attribute : node->attributes) {
    *out += " " + attribute.first + "=\"";
    Escape(attribute.second, true, out);
    *out += "\"";
  }
  // Inline style is held outside the attributes, so it is written separately.
  if (!node->style.empty()) {
    *out += " style=\"";
    Escape(SerializeStyle(node->style), true, out);
    *out += "\"";
  }
  *out += ">";
  if (std::any_of(std::begin(kVoidTags), std::end(kVoidTags),
                  [node](const char* t) { return node->tag == t; })) {
    return;
  }
  for (const Node* child : node->children) Serialize(child, out);
  *out += "</" + node->tag + ">";
}

}  // namespace

std::string SerializeChildren(const Node* node) {
  std::string out;
  for (const Node* child : node->children) Serialize(child, &out);
  return out;
}

Node* ImportNode(Document* doc, const Node* source) {
  if (source->type == Node::kText) return doc->CreateText(source->text);
  Node* copy = doc->CreateElement(source->tag);
  copy->attributes = source->attributes;
  copy->style = source->style;
  // Each child's whole subtree is copied before it is attached to the copy.
  for (const Node* child : source->children) doc->AppendChild(copy, ImportNode(doc, child));
  return copy;
}

}  // namespace page
