// The sub-resources of a fetched document that the browser process loads
// through the request pipeline before it hands the document to the renderer:
// external scripts, style sheets and fonts, in document order.
#pragma once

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
// returned once.
std::vector<Subresource> FindSubresources(const std::string& html, const std::string& base_url);

}  // namespace engine
