// The sub-resources of a fetched document that the browser process loads
// through the request pipeline before it hands the document to the renderer:
// external scripts, style sheets and fonts, in document order.
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace engine {

struct Subresource {
  enum Type {
    kStylesheet = 2,  // the engine's resource type values
    kScript = 3,
    kFont = 5,
  };
  std::string url;  // absolute
  Type type = kScript;
};

// <script src>, <link rel="stylesheet" href>, and fonts: <link rel="preload"
// as="font" href> or any <link href> naming a .ttf, .otf, .woff or .woff2
// file. Relative URLs resolve against base_url; a URL listed twice is
// returned once. Tags inside comments and inside the text of script, style,
// title, textarea and the like are text, not tags.
//
// One pass over the markup, without recursion and without building a tree:
// time grows with the length of the document, memory with what it finds,
// whatever the nesting. A page nested deeper than the renderer shows gets
// nothing. When |cancel| is given and becomes true the scan stops soon and
// returns nothing.
std::vector<Subresource> FindSubresources(const std::string& html, const std::string& base_url,
                                          const std::atomic<bool>* cancel = nullptr);

}  // namespace engine
