/*
 * Splits URLs into their parts and resolves a reference against a base by putting the parts
 * together again. ResolveUrl settles the short forms of a reference first and calls SplitUrl on
 * the reference only when a path has to be merged or cleaned of dot segments. Parts keep their
 * delimiters ("http:", "//host", "?x"), so plain concatenation rebuilds the URL.
 */
#include "engine/page/url_resolve.h"

#include <cctype>
#include <vector>

namespace page {
namespace {

// Length of "scheme:" at the start of `url`, 0 when there is none.
size_t SchemeLength(const std::string& url) {
  if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0]))) return 0;
  for (size_t i = 1; i < url.size(); ++i) {
    const char c = url[i];
    if (c == ':') return i + 1;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

}  // namespace

UrlParts SplitUrl(const std::string& url) {
  UrlParts parts;
  size_t pos = SchemeLength(url);
  parts.scheme = url.substr(0, pos);
  // At the end of the string compare sees fewer than two characters and reports a difference, so
  // "about:" simply has no authority.
  if (url.compare(pos, 2, "//") == 0) {
    const size_t end = url.find_first_of("/?#", pos + 2);
    parts.authority = url.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    pos = end == std::string::npos ? url.size() : end;
  }
  const size_t hash = url.find('#', pos);
  // The fragment is cut off before the query is looked for, because a '?' after the '#' belongs to
  // the fragment: "/a#b?c" has no query.
  const std::string before_hash = url.substr(pos, hash == std::string::npos ? std::string::npos : hash - pos);
  if (hash != std::string::npos) parts.fragment = url.substr(hash);
  const size_t q = before_hash.find('?');
  parts.path = before_hash.substr(0, q);
  if (q != std::string::npos) parts.query = before_hash.substr(q);
  return parts;
}

namespace {

// Removes "." and ".." segments of a path (RFC 3986, 5.2.4).
std::string RemoveDotSegments(std::string input) {
  std::string output;
  auto drop_last_segment = [&output] {
    const size_t slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
  };
  // For "/a/b/../d.js", "/a" and "/b" move to the output, "/../" shrinks to "/" and takes "/b"
  // back out, and "/d.js" follows, giving "/a/d.js". Each branch shortens the input, so the loop
  // ends.
  while (!input.empty()) {
    if (input.compare(0, 3, "../") == 0) {
      input.erase(0, 3);
    } else if (input.compare(0, 2, "./") == 0) {
      input.erase(0, 2);
    } else if (input.compare(0, 3, "/./") == 0) {
      input.erase(0, 2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.compare(0, 4, "/../") == 0) {
      input.erase(0, 3);
      drop_last_segment();
    } else if (input == "/..") {
      input = "/";
      drop_last_segment();
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      const size_t next = input.find('/', 1);
      output += input.substr(0, next);
      input.erase(0, next == std::string::npos ? input.size() : next);
    }
  }
  return output;
}

}  // namespace

std::string ResolveUrl(const std::string& base, const std::string& reference) {
  if (SchemeLength(reference) != 0) return reference;
  const UrlParts b = SplitUrl(base);
  if (b.scheme.empty()) return reference;
  if (reference.empty()) return b.scheme + b.authority + b.path + b.query;
  if (reference.compare(0, 2, "//") == 0) return b.scheme + reference;
  if (reference[0] == '#') return b.scheme + b.authority + b.path + b.query + reference;
  if (reference[0] == '?') return b.scheme + b.authority + b.path + reference;
  const UrlParts r = SplitUrl(reference);
  std::string path;
  if (reference[0] == '/') {
    path = r.path;
  } else {
    const size_t slash = b.path.rfind('/');
    // The base path counts up to its last slash: "/a/b.html" with "c.js" gives "/a/c.js".
    path = (slash == std::string::npos ? std::string("/") : b.path.substr(0, slash + 1)) + r.path;
  }
  return b.scheme + b.authority + RemoveDotSegments(path) + r.query + r.fragment;
}

}  // namespace page
