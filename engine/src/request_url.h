// Small URL helpers of the request pipeline: resolving a reference against a
// base, and the pieces of a URL the engine looks at.
#pragma once

#include <string>

namespace engine {

// The scheme in lower case ("http"), empty when the text has none.
std::string UrlScheme(const std::string& url);

// `reference` resolved against `base` (an absolute URL): absolute references
// stand as they are; "//host/x", "/x", "x", "?q" and "#f" are joined and
// "." and ".." path segments removed. An empty reference gives base without
// its fragment.
std::string ResolveUrl(const std::string& base, const std::string& reference);

// The URL without its "#fragment".
std::string StripFragment(const std::string& url);

}  // namespace engine
