// Resolving the URLs a page names (script src, link href, location.href,
// window.open) against the page's own URL.
#pragma once

#include <string>

namespace page {

// The parts of a URL as location shows them.
struct UrlParts {
  std::string scheme;     // "http:"
  std::string authority;  // "//host:port", empty when the URL has none
  std::string path;       // "/a/b.html"
  std::string query;      // "?x=1", empty or with "?"
  std::string fragment;   // "#top", empty or with "#"
};
UrlParts SplitUrl(const std::string& url);

// `reference` resolved against the absolute URL `base`: absolute references
// stay as they are; "//host/...", "/path", "?query", "#fragment" and relative
// paths (with "." and ".." segments) take what they lack from `base`. An
// empty reference gives `base` without its fragment. With a `base` that has
// no scheme the reference is returned unchanged.
std::string ResolveUrl(const std::string& base, const std::string& reference);

}  // namespace page
