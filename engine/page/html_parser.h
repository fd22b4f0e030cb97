// HTML text into the page's document tree (tidy-html5 does the parsing and
// the error recovery).
#pragma once

#include <string>

#include "engine/page/document.h"

namespace page {

// Fills the fresh document `doc` from `html` (UTF-8): the attributes of
// <html>, and the children of <head> and <body>. Comments, the doctype and
// processing instructions are left out. Never fails: what the parser cannot
// make sense of is dropped, leaving an empty head and body at worst.
void ParseHtml(const std::string& html, Document* doc);

}  // namespace page
