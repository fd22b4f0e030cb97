// The HTML text of a subtree (innerHTML's getter).
#pragma once

#include <string>

#include "engine/page/document.h"

namespace page {

// The children of `node` as HTML: attributes double-quoted, text and
// attribute values escaped, void elements without end tags, script and
// style text as it stands.
std::string SerializeChildren(const Node* node);

// Copies the subtree under `source` (a node of another document) into `doc`
// and returns the copy (unattached).
Node* ImportNode(Document* doc, const Node* source);

}  // namespace page
