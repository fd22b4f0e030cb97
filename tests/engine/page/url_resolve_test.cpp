/*
 * Checks how a reference is resolved against a page's address and how an address is split into its
 * parts. The table keeps one base and varies the reference, from complete addresses down to an
 * empty one.
 */
#include "engine/page/url_resolve.h"

#include <gtest/gtest.h>

namespace page {
namespace {

TEST(ResolveUrl, Table) {
  // The base has a file name, a query and a fragment, so the rows show what survives: "?q=2"
  // replaces the query, "#part" keeps it, and an empty reference drops just the fragment.
  const std::string base = "http://127.0.0.1:8080/app/index.html?ver=1#top";
  const struct {
    const char* reference;
    const char* expected;
  } kCases[] = {
      {"https://other.example/x.js", "https://other.example/x.js"},
      {"//cdn.example/a.js", "http://cdn.example/a.js"},
      {"/root.js", "http://127.0.0.1:8080/root.js"},
      {"main.js", "http://127.0.0.1:8080/app/main.js"},
      {"./js/main.js?x=1#f", "http://127.0.0.1:8080/app/js/main.js?x=1#f"},
      {"../up.js", "http://127.0.0.1:8080/up.js"},
      {"../../../../too/far.js", "http://127.0.0.1:8080/too/far.js"},
      {"a/./b/../c.js", "http://127.0.0.1:8080/app/a/c.js"},
      {"sub/", "http://127.0.0.1:8080/app/sub/"},
      {"..", "http://127.0.0.1:8080/"},
      {"?q=2", "http://127.0.0.1:8080/app/index.html?q=2"},
      {"#part", "http://127.0.0.1:8080/app/index.html?ver=1#part"},
      {"", "http://127.0.0.1:8080/app/index.html?ver=1"},
      {"javascript:void(0)", "javascript:void(0)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.reference);
    EXPECT_EQ(ResolveUrl(base, c.reference), c.expected);
  }
}

TEST(ResolveUrl, BaseWithoutPathOrScheme) {
  EXPECT_EQ(ResolveUrl("http://host", "a.js"), "http://host/a.js");
  // No scheme to resolve against: the reference stays as it is.
  EXPECT_EQ(ResolveUrl("", "a.js"), "a.js");
}

TEST(SplitUrl, Parts) {
  // The delimiters stay with their parts, so the five parts joined in order give the address back.
  const UrlParts parts = SplitUrl("http://user@host:81/p/q.html?a=1&b=2#frag");
  EXPECT_EQ(parts.scheme, "http:");
  EXPECT_EQ(parts.authority, "//user@host:81");
  EXPECT_EQ(parts.path, "/p/q.html");
  EXPECT_EQ(parts.query, "?a=1&b=2");
  EXPECT_EQ(parts.fragment, "#frag");
}

}  // namespace
}  // namespace page
