// HTML text into the page's document tree (tidy-html5 does the parsing and
// the error recovery).
#pragma once

#include <string>

#include "engine/page/document.h"

namespace page {

// Markup nested deeper than this is refused before parsing: the parser
// recurses once per level (and walks up the open elements at every end tag
// inside <svg> and <math>).
constexpr int kMaxParseDepth = 4000;

// An upper bound of how deep the elements of `html` nest once parsed; past
// kMaxParseDepth it stops counting. ParseHtml refuses markup above that
// bound, and whoever parses the same text otherwise should too.
int EstimateParseDepth(const std::string& html);

// Fills the fresh document `doc` from `html` (UTF-8): the attributes of
// <html>, and the children of <head> and <body>. Comments, the doctype and
// processing instructions are left out. What the parser cannot make sense of
// is dropped; elements below Document::kMaxDepth give their children to the
// deepest element allowed. False, with `doc` left empty, for markup that
// opens more than kMaxParseDepth elements without closing them.
bool ParseHtml(const std::string& html, Document* doc);

}  // namespace page
