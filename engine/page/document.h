// The page's document tree. The document owns every node it ever made
// (parsed or created by script) until it goes; nodes are linked by plain
// pointers and named by a stable index, which is what script objects keep.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/page/style.h"

namespace page {

struct Node {
  enum Type { kElement, kText };

  Type type = kElement;
  int index = 0;                                                // position in the document's node table
  std::string tag;                                              // elements: lower-case tag name
  std::string text;                                             // text nodes: the text (UTF-8)
  std::vector<std::pair<std::string, std::string>> attributes;  // without "style"
  StyleDeclarations style;                                      // the style attribute, parsed
  Node* parent = nullptr;
  std::vector<Node*> children;

  bool IsElement(const char* name) const { return type == kElement && tag == name; }
  const std::string* Attribute(const std::string& name) const;
};

class Document {
 public:
  // Deepest nesting of the tree (the root is at depth 0): deeper trees would
  // overflow the stack of the recursive walks of layout and script calls.
  static constexpr int kMaxDepth = 1000;

  Document();
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The <html> element; always present, with <head> and <body> children.
  Node* root() const { return root_; }
  Node* head() const;
  Node* body() const;
  Node* node(int index) const;

  Node* CreateElement(const std::string& tag);
  Node* CreateText(const std::string& text);

  // Tree changes. AppendChild moves a node that already has a parent; it
  // refuses (false) to put a node under itself or its own descendant, or
  // deeper than kMaxDepth.
  bool AppendChild(Node* parent, Node* child);
  bool InsertBefore(Node* parent, Node* child, Node* before);
  bool RemoveChild(Node* parent, Node* child);

  void SetAttribute(Node* element, const std::string& name, const std::string& value);
  std::string GetAttribute(const Node* element, const std::string& name, bool* present = nullptr) const;
  void RemoveAttribute(Node* element, const std::string& name);
  void SetStyleProperty(Node* element, const std::string& css_name, const std::string& value);
  void SetStyleText(Node* element, const std::string& text);

  // Concatenated text of the node's subtree; setting replaces the children
  // with one text node (none for empty text).
  static std::string TextContent(const Node* node);
  void SetTextContent(Node* node, const std::string& text);

  // The text of the first <title>, white space collapsed and trimmed.
  std::string Title() const;
  // Replaces the text of the first <title>, adding one to <head> if needed.
  void SetTitle(const std::string& title);

  // Lookups in document order, starting below `scope` (the root if null).
  Node* GetElementById(const std::string& id) const;
  std::vector<Node*> GetElementsByTagName(const Node* scope, const std::string& tag) const;
  std::vector<Node*> GetElementsByClassName(const Node* scope, const std::string& name) const;

  // Number of ancestors of `node`.
  static int Depth(const Node* node);
  // Levels of the subtree under `node` (1 for a leaf).
  static int Height(const Node* node);

  // True when `node` is `ancestor` or lies below it.
  static bool IsInclusiveDescendant(const Node* node, const Node* ancestor);
  // True when the node hangs under the root (is part of the rendered tree).
  bool IsConnected(const Node* node) const;

  // Called after every change of the tree, attributes, styles or text.
  void set_change_listener(std::function<void()> listener) { changed_ = std::move(listener); }

 private:
  Node* NewNode(Node::Type type);
  void Changed();

  std::vector<std::unique_ptr<Node>> nodes_;
  Node* root_ = nullptr;
  std::function<void()> changed_;
};

}  // namespace page
