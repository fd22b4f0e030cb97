/*
 * Makes, links, edits and searches the nodes of one page's tree. A new node starts unlinked; its
 * place is then held twice, in its parent pointer and in the parent's child list, so an edit has
 * to update both sides. Moves and removals go through InsertBefore and RemoveChild, text
 * replacement relinks directly, and a completed change ends in Changed, which tells the listener.
 * Tag and attribute names are lowered on the way in, and the style attribute lives apart from the
 * attribute list in parsed form.
 */
#include "engine/page/document.h"

#include <algorithm>
#include <cctype>

namespace page {
namespace {

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold for bytes above 127.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// Visits the nodes below `scope` in document order while `visit` answers
// true; false once a visit stopped the walk.
template <typename Visit>
bool ForEachDescendant(const Node* scope, Visit&& visit) {
  // This walks the live child lists, so a visitor must not add or remove children on the way: that
  // would invalidate the iterators of the loops still open above it.
  for (Node* child : scope->children) {
    if (!visit(child) || !ForEachDescendant(child, visit)) return false;
  }
  return true;
}

// Compares whole words, so "btn" does not match inside "btn-big". For " a b" and "b" the first
// pass compares "a", the second starts at the space after it and finds "b". An empty name matches
// nothing, since empty words are skipped.
bool HasClass(const std::string& class_list, const std::string& name) {
  size_t start = 0;
  while (start < class_list.size()) {
    while (start < class_list.size() && std::isspace(static_cast<unsigned char>(class_list[start]))) ++start;
    size_t end = start;
    while (end < class_list.size() && !std::isspace(static_cast<unsigned char>(class_list[end]))) ++end;
    if (end > start && class_list.compare(start, end - start, name) == 0) return true;
    start = end;
  }
  return false;
}

}  // namespace

const std::string* Node::Attribute(const std::string& name) const {
  for (const auto& attribute : attributes) {
    if (attribute.first == name) return &attribute.second;
  }
  return nullptr;
}

Document::Document() {
  root_ = NewNode(Node::kElement);
  root_->tag = "html";
  Node* head = NewNode(Node::kElement);
  head->tag = "head";
  Node* body = NewNode(Node::kElement);
  body->tag = "body";
  head->parent = root_;
  body->parent = root_;
  root_->children = {head, body};
}

Node* Document::head() const {
  for (Node* child : root_->children) {
    // Script can remove this element from the root, so callers have to expect null; SetTitle falls
    // back to the root then.
    if (child->IsElement("head")) return child;
  }
  return nullptr;
}

Node* Document::body() const {
  for (Node* child : root_->children) {
    if (child->IsElement("body")) return child;
  }
  return nullptr;
}

Node* Document::node(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= nodes_.size()) return nullptr;
  return nodes_[index].get();
}

// The table holds pointers to separately allocated nodes, so its growth does not move them and
// plain Node pointers stay valid. The index is the position just filled: the root gets 0, head 1
// and body 2.
Node* Document::NewNode(Node::Type type) {
  nodes_.push_back(std::make_unique<Node>());
  Node* node = nodes_.back().get();
  node->type = type;
  node->index = static_cast<int>(nodes_.size() - 1);
  return node;
}

Node* Document::CreateElement(const std::string& tag) {
  Node* node = NewNode(Node::kElement);
  node->tag = Lower(tag);
  return node;
}

Node* Document::CreateText(const std::string& text) {
  Node* node = NewNode(Node::kText);
  node->text = text;
  return node;
}

bool Document::IsInclusiveDescendant(const Node* node, const Node* ancestor) {
  for (const Node* n = node; n; n = n->parent) {
    if (n == ancestor) return true;
  }
  return false;
}

int Document::Depth(const Node* node) {
  int depth = 0;
  for (const Node* n = node->parent; n; n = n->parent) ++depth;
  return depth;
}

int Document::Height(const Node* node) {
  int height = 0;
  for (const Node* child : node->children) height = std::max(height, Height(child));
  return height + 1;
}

bool Document::IsConnected(const Node* node) const { return IsInclusiveDescendant(node, root_); }

bool Document::AppendChild(Node* parent, Node* child) { return InsertBefore(parent, child, nullptr); }

bool Document::InsertBefore(Node* parent, Node* child, Node* before) {
  if (!parent || !child || parent->type != Node::kElement) return false;
  // Without this test a node could become its own ancestor, and the loops that climb parent
  // pointers would not end.
  if (IsInclusiveDescendant(parent, child)) return false;
  if (before && before->parent != parent) return false;
  // A leaf has height 1, so under a parent at depth 999 the sum is 1000 and it fits; under a
  // parent at depth 1000 the sum is 1001 and it is refused. The checks come before the unlinking,
  // so a refusal leaves the tree as it was.
  if (Depth(parent) + Height(child) > kMaxDepth) return false;
  // The child already stands where it is wanted. Going on would erase it and then search for it as
  // its own successor.
  if (before == child) return true;
  if (child->parent) {
    auto& siblings = child->parent->children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), child));
  }
  auto& children = parent->children;
  // The position is looked up after the erase, because both may concern the same list. Moving a
  // before c in [a, b, c] first leaves [b, c], then gives [b, a, c].
  children.insert(before ? std::find(children.begin(), children.end(), before) : children.end(), child);
  child->parent = parent;
  Changed();
  return true;
}

bool Document::RemoveChild(Node* parent, Node* child) {
  if (!parent || !child || child->parent != parent) return false;
  auto& siblings = parent->children;
  siblings.erase(std::find(siblings.begin(), siblings.end(), child));
  child->parent = nullptr;
  Changed();
  return true;
}

void Document::SetAttribute(Node* element, const std::string& name, const std::string& value) {
  const std::string key = Lower(name);
  // Style is diverted to the parsed declarations, so style edits made property by property and
  // this text form share one source.
  if (key == "style") {
    SetStyleText(element, value);
    return;
  }
  for (auto& attribute : element->attributes) {
    if (attribute.first == key) {
      attribute.second = value;
      Changed();
      return;
    }
  }
  element->attributes.emplace_back(key, value);
  Changed();
}

std::string Document::GetAttribute(const Node* element, const std::string& name, bool* present) const {
  const std::string key = Lower(name);
  if (key == "style") {
    // Presence means at least one parsed declaration, not that the attribute was once set.
    if (present) *present = !element->style.empty();
    return SerializeStyle(element->style);
  }
  const std::string* value = element->Attribute(key);
  if (present) *present = value != nullptr;
  return value ? *value : std::string();
}

void Document::RemoveAttribute(Node* element, const std::string& name) {
  const std::string key = Lower(name);
  if (key == "style") {
    SetStyleText(element, std::string());
    return;
  }
  auto& attributes = element->attributes;
  const auto it = std::find_if(attributes.begin(), attributes.end(),
                               [&key](const auto& attribute) { return attribute.first == key; });
  if (it == attributes.end()) return;
  attributes.erase(it);
  Changed();
}

void Document::SetStyleProperty(Node* element, const std::string& css_name, const std::string& value) {
  // The namespace is spelled out because the member of the same name hides the free function here.
  page::SetStyleProperty(&element->style, css_name, value);
  Changed();
}

void Document::SetStyleText(Node* element, const std::string& text) {
  element->style = ParseStyleAttribute(text);
  Changed();
}

std::string Document::TextContent(const Node* node) {
  if (node->type == Node::kText) return node->text;
  std::string text;
  ForEachDescendant(node, [&text](const Node* n) {
    if (n->type == Node::kText) text += n->text;
    return true;
  });
  return text;
}

void Document::SetTextContent(Node* node, const std::string& text) {
  if (node->type == Node::kText) {
    node->text = text;
    Changed();
    return;
  }
  // Dropped children stay in the node table and script may still hold them. Clearing their parent
  // makes them detached; otherwise they would still count as connected and could not be linked
  // elsewhere properly.
  for (Node* child : node->children) child->parent = nullptr;
  node->children.clear();
  if (!text.empty()) {
    Node* child = CreateText(text);
    child->parent = node;
    node->children.push_back(child);
  }
  Changed();
}

std::string Document::Title() const {
  const std::vector<Node*> titles = GetElementsByTagName(root_, "title");
  if (titles.empty()) return std::string();
  std::string title;
  bool space = false;
  for (char c : TextContent(titles.front())) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      // A run of white space is only remembered, and written as one blank when another character
      // follows. Leading runs are dropped because the title is still empty, trailing ones because
      // nothing follows: "  a \n b " gives "a b".
      space = !title.empty();
      continue;
    }
    if (space) title.push_back(' ');
    space = false;
    title.push_back(c);
  }
  return title;
}

void Document::SetTitle(const std::string& title) {
  const std::vector<Node*> titles = GetElementsByTagName(root_, "title");
  Node* element = titles.empty() ? nullptr : titles.front();
  if (!element) {
    element = CreateElement("title");
    AppendChild(head() ? head() : root_, element);
  }
  SetTextContent(element, title);
}

Node* Document::GetElementById(const std::string& id) const {
  if (id.empty()) return nullptr;
  Node* found = nullptr;
  ForEachDescendant(root_, [&](Node* n) {
    const std::string* value = n->type == Node::kElement ? n->Attribute("id") : nullptr;
    if (value && *value == id) found = n;
    // Stops at the first match, so with duplicate ids the earliest element in document order wins.
    return found == nullptr;
  });
  return found;
}

std::vector<Node*> Document::GetElementsByTagName(const Node* scope, const std::string& tag) const {
  const std::string name = Lower(tag);
  std::vector<Node*> found;
  ForEachDescendant(scope ? scope : root_, [&](Node* n) {
    if (n->type == Node::kElement && (name == "*" || n->tag == name)) found.push_back(n);
    return true;
  });
  // The root itself matches too when the lookup starts at the document.
  if (!scope && (name == "*" || name == "html")) found.insert(found.begin(), root_);
  return found;
}

std::vector<Node*> Document::GetElementsByClassName(const Node* scope, const std::string& name) const {
  std::vector<Node*> found;
  ForEachDescendant(scope ? scope : root_, [&](Node* n) {
    const std::string* value = n->type == Node::kElement ? n->Attribute("class") : nullptr;
    if (value && HasClass(*value, name)) found.push_back(n);
    return true;
  });
  return found;
}

void Document::Changed() {
  // Calling an empty std::function would throw, and a document may have no listener, such as one
  // used just to parse a fragment.
  if (changed_) changed_();
}

}  // namespace page
