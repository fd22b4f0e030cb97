/*
 * Resolves a link against its document's address by plain string work, without decoding or
 * validating. ResolveUrl tries the special forms of a reference in turn and returns at the first
 * that fits; only an ordinary path reaches the merge with the base's directory and the removal of
 * dot segments. UrlScheme decides whether a text is absolute, and StripFragment drops the base's
 * fragment.
 */
#include "engine/src/request_url.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace engine {
namespace {

// Removes "." and ".." segments from an absolute path.
std::string RemoveDotSegments(const std::string& path) {
  std::vector<std::string> out;
  size_t pos = 0;
  bool trailing_slash = false;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    std::string segment = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    bool last = slash == std::string::npos;
    if (segment == ".") {
      trailing_slash = last;
    } else if (segment == "..") {
      // The first entry is the empty segment before the leading slash and stays, so ".." cannot
      // climb above the root: "/../x" gives "/x".
      if (out.size() > 1) out.pop_back();
      trailing_slash = last;
    } else {
      out.push_back(segment);
      trailing_slash = false;
    }
    if (last) break;
    pos = slash + 1;
  }
  std::string result;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i > 0) result += '/';
    result += out[i];
  }
  // "/a/b/.." leaves "/a" but names a directory, so the slash is put back: "/a/".
  if (trailing_slash) result += '/';
  if (result.empty() || result[0] != '/') result.insert(0, "/");
  return result;
}

}  // namespace

std::string UrlScheme(const std::string& url) {
  size_t colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return std::string();
  for (size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::string();
  }
  std::string scheme = url.substr(0, colon);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

std::string StripFragment(const std::string& url) {
  size_t hash = url.find('#');
  return hash == std::string::npos ? url : url.substr(0, hash);
}

std::string ResolveUrl(const std::string& base, const std::string& reference) {
  if (reference.empty()) return StripFragment(base);
  if (!UrlScheme(reference).empty()) return reference;
  std::string scheme = UrlScheme(base);
  if (scheme.empty()) return reference;
  size_t authority_begin = base.find("://");
  if (authority_begin == std::string::npos) return reference;  // "about:blank" and the like
  authority_begin += 3;
  // npos when the base is only a scheme and host; substr then takes the whole base as the origin.
  size_t path_begin = base.find_first_of("/?#", authority_begin);
  std::string origin = base.substr(0, path_begin);
  if (reference.compare(0, 2, "//") == 0) return scheme + ":" + reference;
  std::string base_no_fragment = StripFragment(base);
  if (reference[0] == '#') return base_no_fragment + reference;
  std::string base_path = path_begin == std::string::npos ? "/" : base.substr(path_begin);
  size_t query = base_path.find_first_of("?#");
  if (query != std::string::npos) base_path = base_path.substr(0, query);
  if (base_path.empty()) base_path = "/";
  if (reference[0] == '?') return origin + base_path + reference;
  std::string rest;
  std::string path = reference;
  size_t tail = path.find_first_of("?#");
  if (tail != std::string::npos) {
    // Set aside so that dots in a query are not taken for path segments: "x?p=../y" keeps its
    // query untouched.
    rest = path.substr(tail);
    path = path.substr(0, tail);
  }
  // With the base path "/a/b.html", "c.js" becomes "/a/c.js". The base path begins with a slash by
  // now, so rfind finds one.
  if (path.empty() || path[0] != '/') path = base_path.substr(0, base_path.rfind('/') + 1) + path;
  return origin + RemoveDotSegments(path) + rest;
}

}  // namespace engine
