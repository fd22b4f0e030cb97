// The request pipeline's pure helpers: URL resolution, cookie matching and
// the cookie file's lines, and the sub-resources a document names.
#include <curl/curl.h>  // before windows.h: it brings winsock2.h

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "engine/page/html_parser.h"
#include "engine/src/request_fetcher.h"
#include "engine/src/request_subresources.h"
#include "engine/src/request_url.h"
#include "engine/src/subresource_scan.h"

namespace engine {
namespace {

// Every row goes through one call and one comparison. In the "../d.js" row the base's last
// segment, c.html, is dropped to leave /a/b/, and ".." then takes away b, giving /a/d.js.
TEST(RequestUrl, ResolvesReferencesAgainstABase) {
  struct Case {
    const char* base;
    const char* reference;
    const char* expected;
  };
  // The short references differ in what they keep of the base: "?r" replaces the query and drops
  // the fragment, "#g" keeps the query, and an empty reference gives the base without its
  // fragment. A reference with a scheme of its own comes back unchanged, even a non-web one such
  // as "spotify:track:1".
  const Case cases[] = {
      {"http://h:8/a/b/c.html?q#f", "d.js", "http://h:8/a/b/d.js"},
      {"http://h:8/a/b/c.html", "../d.js", "http://h:8/a/d.js"},
      {"http://h:8/a/b/c.html", "../../../d.js", "http://h:8/d.js"},  // not above the root
      {"http://h:8/a/b/c.html", "/x/./y.js?v=1", "http://h:8/x/y.js?v=1"},
      {"http://h:8/a/b/c.html", "//cdn/z.js", "http://cdn/z.js"},
      {"http://h:8/a/b/c.html?q", "?r", "http://h:8/a/b/c.html?r"},
      {"http://h:8/a/b/c.html?q#f", "#g", "http://h:8/a/b/c.html?q#g"},
      {"http://h:8/a/b/c.html#f", "", "http://h:8/a/b/c.html"},
      {"http://h:8", "x.js", "http://h:8/x.js"},
      {"http://h:8/a/", "https://other/p", "https://other/p"},
      {"http://h:8/a/", "spotify:track:1", "spotify:track:1"},
      {"about:blank", "x.js", "x.js"},  // nothing to resolve against
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(std::string(row.base) + " + " + row.reference);
    EXPECT_EQ(row.expected, ResolveUrl(row.base, row.reference));
  }
  // The scheme comes back in lower case. It is empty when there is no colon to end it, and also
  // when it would begin with a digit, as in "1x".
  EXPECT_EQ("https", UrlScheme("HTTPS://x/"));
  EXPECT_EQ("", UrlScheme("no scheme"));
  EXPECT_EQ("", UrlScheme("1x://y"));
}

// Each row starts from the same cookie for .example.com and /app and sets its flags and expiry, so
// a failing row points at one matching rule.
TEST(RequestCookies, MatchByHostPathSecurityAndAge) {
  CookieRecord cookie;
  cookie.name = "n";
  cookie.value = "v";
  cookie.domain = ".example.com";
  cookie.path = "/app";
  struct Case {
    const char* url;
    bool secure;
    bool httponly;
    bool include_http_only;
    // 0 marks a cookie without an expiry, which still matches. 1 is a moment long past, so that
    // row must not match.
    int64_t expires;
    bool matches;
  };
  // badexample.com ends with the text "example.com" but not at a dot, so comparing plain suffixes
  // would wrongly accept it. The /apple row checks the same thing for paths.
  const Case cases[] = {
      {"http://example.com/app", false, false, false, 0, true},
      {"http://www.example.com/app/x", false, false, false, 0, true},
      {"http://badexample.com/app", false, false, false, 0, false},
      {"http://example.com/apple", false, false, false, 0, false},  // "/app" is not a prefix segment of it
      {"http://example.com/", false, false, false, 0, false},
      {"http://example.com/app", true, false, false, 0, false},  // secure needs https
      {"https://example.com/app", true, false, false, 0, true},
      {"http://example.com/app", false, true, false, 0, false},  // http-only hidden when asked so
      {"http://example.com/app", false, true, true, 0, true},
      {"http://example.com/app", false, false, false, 1, false},  // expired
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.url);
    // A fresh copy for each row keeps one row's flags and expiry from leaking into the next.
    CookieRecord copy = cookie;
    copy.secure = row.secure;
    copy.httponly = row.httponly;
    copy.expires = row.expires;
    EXPECT_EQ(row.matches, CookieMatchesUrl(copy, row.url, row.include_http_only));
  }
  CookieRecord host_only = cookie;
  host_only.domain = "example.com";
  EXPECT_FALSE(CookieMatchesUrl(host_only, "http://www.example.com/app", true));
}

// The fields are given values that a fresh record is unlikely to hold, so one lost on the way
// shows up. The space in "a b" also shows that a space inside a value does not split the line.
TEST(RequestCookies, FileLinesRoundTripAndBadLinesAreRefused) {
  CookieRecord cookie;
  cookie.name = "kept";
  cookie.value = "a b";
  cookie.domain = ".example.com";
  cookie.path = "/";
  cookie.secure = true;
  cookie.httponly = true;
  cookie.expires = 1999999999;
  CookieRecord back;
  ASSERT_TRUE(CookieFromLine(CookieToLine(cookie), &back));
  EXPECT_EQ(cookie.name, back.name);
  EXPECT_EQ(cookie.value, back.value);
  EXPECT_EQ(cookie.domain, back.domain);
  EXPECT_EQ(cookie.path, back.path);
  EXPECT_TRUE(back.secure);
  EXPECT_TRUE(back.httponly);
  EXPECT_EQ(cookie.expires, back.expires);

  // An empty value ends the line with its separator.
  cookie.value.clear();
  // The record still holds "a b" from the first trip, so finding it empty afterwards proves that
  // the parser overwrites the old value and does not merely skip an empty field.
  ASSERT_TRUE(CookieFromLine(CookieToLine(cookie), &back));
  EXPECT_EQ("kept", back.name);
  EXPECT_EQ("", back.value);

  // A good line has seven fields separated by tabs: the first faulty cookie line here has five and
  // the last has eight. The others have the right number but one field that cannot be accepted.
  const char* const bad[] = {
      "",
      "# Netscape HTTP Cookie File",
      "example.com\tFALSE\t/\tFALSE\t0",                      // too few fields
      "example.com\tFALSE\t/\tFALSE\tsoon\tname\tvalue",      // expiry not a number
      "example.com\tFALSE\t/\tFALSE\t-5\tname\tvalue",        // negative expiry
      "\tFALSE\t/\tFALSE\t0\tname\tvalue",                    // no domain
      "example.com\tFALSE\t/\tFALSE\t0\t\tvalue",             // no name
      "example.com\tFALSE\t/\tFALSE\t0\tname\tvalue\textra",  // too many fields
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    CookieRecord untouched;
    // The name is filled in beforehand to check that a refused line leaves the caller's record as
    // it was.
    untouched.name = "before";
    EXPECT_FALSE(CookieFromLine(line, &untouched));
    EXPECT_EQ("before", untouched.name);
  }
}

// The markup names a.js twice, yet it is expected once, at its first place. The icon link is left
// out. The last link has no rel at all and is taken for a font by its extension, whatever the case
// and despite the query after it.
TEST(RequestSubresources, ScriptsStylesAndFontsInDocumentOrder) {
  const char html[] =
      "<html><head><script src=\"a.js\"></script><link rel=\"stylesheet\" href=\"/s.css\">"
      "<link rel=\"preload\" as=\"font\" href=\"f1\"><link rel=\"icon\" href=\"i.png\">"
      "<link href=\"fonts/f2.WOFF2?v=2\"></head><body><script>inline()</script>"
      "<script src=\"a.js\"></script><div><script src=\"//cdn/b.js\"></script></div></body></html>";
  std::vector<Subresource> found = FindSubresources(html, "http://h/dir/page.html");
  // Plain pairs of address and type let one matcher check order, count and both values together.
  // Scripts are expected with type 3, the style sheet with 2 and fonts with 5.
  std::vector<std::pair<std::string, int>> got;
  for (const Subresource& item : found) got.emplace_back(item.url, item.type);
  EXPECT_THAT(got, testing::ElementsAre(std::make_pair(std::string("http://h/dir/a.js"), 3),
                                        std::make_pair(std::string("http://h/s.css"), 2),
                                        std::make_pair(std::string("http://h/dir/f1"), 5),
                                        std::make_pair(std::string("http://h/dir/fonts/f2.WOFF2?v=2"), 5),
                                        std::make_pair(std::string("http://cdn/b.js"), 3)));
  EXPECT_TRUE(FindSubresources("", "http://h/").empty());
  EXPECT_TRUE(FindSubresources("<<<script src=>>>", "http://h/").empty());
}

TEST(RequestSubresources, APageTooDeepToShowIsNotParsedForThem) {
  // Inside an svg left open, the parser nests a script's text and every tag
  // after it: parsed here, the browser process's shared thread would go as
  // deep. The renderer refuses the page, so it needs nothing loaded.
  std::string html = "<svg></s<hr><script>var game";
  for (int i = 0; i < 20000; ++i) html += "<div>";
  html += "</script><script src='a.js'></script>";
  // The script tag at the end gives a scan something to report, so an empty list means that the
  // page was turned down as a whole.
  EXPECT_TRUE(FindSubresources(html, "http://h/").empty());
}

// Addresses called no.js, no.css or hidden.js stand where markup must not be read as tags. The
// matcher compares the whole list in order, so a single one of them slipping through fails its
// row.
TEST(RequestSubresources, TagsAreReadAsTheMarkupMeansThem) {
  struct Case {
    const char* name;
    const char* html;
    std::vector<const char*> urls;
  };
  // In the character reference row "&amp;" becomes "&", "&#50;" becomes "2" and "&#x33;" becomes
  // "3", which gives "x=1&y=23". In the row on a script's text, the "</" before the quote is not
  // an end tag, so the text runs on to the real "</script>".
  const Case cases[] = {
      {"upper case names, unquoted values",
       "<SCRIPT SRC=a.js></SCRIPT><LINK REL=STYLESHEET HREF=s.css>",
       {"http://h/a.js", "http://h/s.css"}},
      {"a comment hides its tags",
       "<!-- <script src=hidden.js></script> --><script src=a.js></script>",
       {"http://h/a.js"}},
      {"a comment left open hides the rest",
       "<script src=a.js></script><!-- <script src=b.js>",
       {"http://h/a.js"}},
      {"a script's text is not markup",
       "<script>document.write('<script src=no.js></' + 'script>')</script><script src=a.js></script>",
       {"http://h/a.js"}},
      {"nor a style's, a title's or a text area's",
       "<style><link rel=stylesheet href=no.css></style><title><script src=no.js></title>"
       "<textarea><script src=no.js></script></textarea  ><script src=a.js></script>",
       {"http://h/a.js"}},
      {"a '>' inside a quoted value",
       "<div title='a > <script src=no.js>'><script src=a.js></script></div>",
       {"http://h/a.js"}},
      {"character references in a value",
       "<script src=\"a.js?x=1&amp;y=&#50;&#x33;\"></script>",
       {"http://h/a.js?x=1&y=23"}},
      {"the first of a repeated attribute", "<script src=a.js src=b.js></script>", {"http://h/a.js"}},
      {"a tag the document ends inside", "<script src=a.js></script><script src=\"b.js", {"http://h/a.js"}},
      {"a doctype and a processing instruction",
       "<!DOCTYPE html><?xml x='<script src=no.js>'?><script src=a.js>",
       {"http://h/a.js"}},
      {"a lone '<' in text", "1 < 2 <3 </ 4 <script src=a.js></script>", {"http://h/a.js"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> got;
    for (const Subresource& item : FindSubresources(row.html, "http://h/")) got.push_back(item.url);
    EXPECT_THAT(got, testing::ElementsAreArray(row.urls));
  }
}

// Markup nested as deep as the renderer takes, in every shape whose parse
// recursed once per level: scanned on a scan's own thread, whose stack is
// the one that must hold.
TEST(RequestSubresources, MarkupAsDeepAsTheBoundIsScannedOnTheScanThread) {
  struct Case {
    const char* name;
    const char* open;
    const char* close;
  };
  const Case cases[] = {
      {"div", "<div>", "</div>"},
      {"ul", "<ul><li>", "</li></ul>"},
      {"ul without li", "<ul>", "</ul>"},
      {"dl", "<dl><dd>", "</dd></dl>"},
      {"dl without dd", "<dl>", "</dl>"},
      {"table", "<table><tr><td>", "</td></tr></table>"},
      {"p", "<p>", "</p>"},
      {"span", "<span>", "</span>"},
      {"li", "<li>", "</li>"},
      {"inline in block", "<b><div>", "</div></b>"},
      {"blockquote", "<blockquote>", "</blockquote>"},
      {"font", "<font>", "</font>"},
      {"left open", "<div>", ""},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // As many levels as fit under the bound, html and body included.
    const std::string open = row.open;
    // Each '<' in the opening text is one tag and so one level: "<table><tr><td>" counts 3, and
    // that row repeats it a third as often as the plain "<div>" row.
    const int per_level = static_cast<int>(std::count(open.begin(), open.end(), '<'));
    const int levels = (page::kMaxParseDepth - 10) / per_level;
    // The three scripts mark the way in, the deepest point and the way out. Finding tail.js shows
    // that the scan went on after the nesting.
    std::string html = "<html><head><script src=head.js></script></head><body>";
    for (int i = 0; i < levels; ++i) html += row.open;
    html += "<script src=deep.js></script>";
    for (int i = 0; i < levels; ++i) html += row.close;
    html += "<script src=tail.js></script></body></html>";
    // Markup estimated above the bound would test the refusal and not the stack, so the row stops
    // here if the levels were counted wrongly.
    ASSERT_LE(page::EstimateParseDepth(html), page::kMaxParseDepth);

    struct Answer {
      std::mutex lock;
      std::condition_variable came;
      bool done = false;
      bool ok = false;
      std::vector<std::string> urls;
    };
    // The callback holds its own reference, so the answer still exists if the scan's thread
    // reports after this row has given up waiting.
    auto answer = std::make_shared<Answer>();
    std::unique_ptr<SubresourceScan> scan =
        SubresourceScan::Start(html, "http://h/", [answer](bool ok, std::vector<Subresource> found) {
          std::lock_guard<std::mutex> hold(answer->lock);
          answer->ok = ok;
          for (const Subresource& item : found) answer->urls.push_back(item.url);
          answer->done = true;
          answer->came.notify_all();
        });
    ASSERT_TRUE(scan);
    // Declared after the scan, this lock is released before the scan is destroyed, so a callback
    // still waiting for it can finish.
    std::unique_lock<std::mutex> hold(answer->lock);
    // The condition is checked before waiting too, so an answer that came before this line is not
    // missed.
    ASSERT_TRUE(answer->came.wait_for(hold, std::chrono::seconds(60), [&] { return answer->done; }));
    EXPECT_TRUE(answer->ok) << "the scan's thread came to an end without its answer";
    EXPECT_THAT(answer->urls,
                testing::ElementsAre("http://h/head.js", "http://h/deep.js", "http://h/tail.js"));
  }
}

TEST(RequestSubresources, ACancelledScanFindsNothing) {
  // The only script tag follows 204,800 characters of plain text, which gives a scan that looks at
  // the flag just now and then room to notice it first.
  std::string html(200 * 1024, 'x');
  html += "<script src=a.js></script>";
  std::atomic<bool> cancel{true};
  EXPECT_TRUE(FindSubresources(html, "http://h/", &cancel).empty());
  // The same markup with the flag cleared yields its script, so the empty list above was due to
  // the flag.
  cancel = false;
  EXPECT_EQ(FindSubresources(html, "http://h/", &cancel).size(), 1u);
}

// The network side on its own: started and stopped around each test, with
// its cookie jar in a temporary folder.
class Fetcher : public testing::Test {
 protected:
  // The fetcher is not started here: each test calls Start itself, after writing a jar if it needs
  // one. The process id in the folder's name keeps test programs running side by side out of each
  // other's jar.
  void SetUp() override {
    curl_global_init(CURL_GLOBAL_ALL);
    wchar_t base[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, base);
    folder_ = std::wstring(base) + L"fetcher_jar_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
    jar_ = folder_ + L"\\Cookies";
  }
  void TearDown() override {
    // Stop comes first because the fetcher saves its jar when it ends, and a file written later
    // would be left behind. The jar then goes before its folder, since only an empty folder can be
    // removed. A test may already have called Stop, so a second call has to be harmless.
    RequestFetcher::Get().Stop();
    DeleteFileW(jar_.c_str());
    RemoveDirectoryW(folder_.c_str());
    curl_global_cleanup();
  }
  std::string JarUtf8() const { return std::string(jar_.begin(), jar_.end()); }  // ASCII temp path
  void WriteJar(const std::string& text) {
    // Binary mode keeps each "\n" as it is, so the fetcher reads exactly the lines the test gave.
    FILE* file = _wfopen(jar_.c_str(), L"wb");
    ASSERT_TRUE(file != nullptr);
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
  }
  std::string ReadJar() const {
    std::string text;
    // A jar that cannot be opened reads as empty text, which fails the checks for cookies that
    // must be there.
    if (FILE* file = _wfopen(jar_.c_str(), L"rb")) {
      char buffer[4096];
      size_t got;
      while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) text.append(buffer, got);
      fclose(file);
    }
    return text;
  }
  // Waits (bounded) for a fetcher callback.
  template <typename T>
  static bool Await(std::mutex& lock, std::condition_variable& done, const T& ready) {
    // The condition runs with the lock held, so it can read what the callback writes. The result
    // is false if it still does not hold after ten seconds.
    std::unique_lock<std::mutex> hold(lock);
    return done.wait_for(hold, std::chrono::seconds(10), ready);
  }

  std::wstring folder_;
  std::wstring jar_;
};

TEST_F(Fetcher, ReadsTheJarAtStartAndKeepsOnlyLastingCookiesAtTheEnd) {
  // One line for each fate: a cookie that lasts, one without an expiry, one long expired, and one
  // line that does not parse and must not stop the others from loading.
  WriteJar(
      "# Netscape HTTP Cookie File\n"
      "127.0.0.1\tFALSE\t/\tFALSE\t1999999999\tlasting\t1\n"
      "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\t2\n"
      "127.0.0.1\tFALSE\t/\tFALSE\t1000\texpired\t3\n"
      "not a cookie line\n");
  FetcherConfig config;
  config.cookie_file = JarUtf8();
  // This setting parts the two checks below: the session cookie is handed out while the fetcher
  // runs but is missing from the file after Stop.
  config.persist_session_cookies = false;
  RequestFetcher::Get().Start(config);

  std::mutex lock;
  std::condition_variable done;
  std::vector<std::string> names;
  bool got = false;
  RequestFetcher::Get().GetCookies("http://127.0.0.1/", true, [&](std::vector<CookieRecord> cookies) {
    std::lock_guard<std::mutex> hold(lock);
    for (const CookieRecord& cookie : cookies) names.push_back(cookie.name);
    got = true;
    done.notify_all();
  });
  ASSERT_TRUE(Await(lock, done, [&] { return got; }));
  EXPECT_THAT(names, testing::UnorderedElementsAre("lasting", "session"));

  CookieRecord added;
  added.name = "added";
  added.value = "4";
  added.expires = 1999999999;
  bool set = false;
  RequestFetcher::Get().SetCookie("http://127.0.0.1/", added, [&](bool ok) {
    std::lock_guard<std::mutex> hold(lock);
    // The flag takes the fetcher's own verdict, so a refused cookie shows up as a wait that runs
    // out.
    set = ok;
    done.notify_all();
  });
  ASSERT_TRUE(Await(lock, done, [&] { return set; }));
  // The file is read only after Stop, when the cookie added during the run must have reached it.
  RequestFetcher::Get().Stop();
  std::string saved = ReadJar();
  // Name and value are a line's last two fields, so searching with the tabs included matches them
  // as fields and not as part of another text.
  EXPECT_NE(std::string::npos, saved.find("\tlasting\t1"));
  EXPECT_NE(std::string::npos, saved.find("\tadded\t4"));
  EXPECT_EQ(std::string::npos, saved.find("session"));
  EXPECT_EQ(std::string::npos, saved.find("expired"));
}

// Even a transfer that cannot begin must call back, with its error and an empty body. A fetcher
// that dropped such a request silently would fail at the wait.
TEST_F(Fetcher, TransfersThatCannotHappenReportTheirError) {
  RequestFetcher::Get().Start(FetcherConfig());
  struct Case {
    const char* url;
    int error;
  };
  // The rows fail at different points: the first at connecting, the second on a scheme that is not
  // supported, and the third on an address without a host.
  const Case cases[] = {
      {"http://127.0.0.1:1/", kNetConnectionRefused},  // nothing listens on port 1
      {"ftp://127.0.0.1/file", kNetUnknownUrlScheme},
      {"http://", kNetInvalidUrl},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.url);
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    FetchResult result;
    FetchRequest request;
    request.url = row.url;
    RequestFetcher::Get().Fetch(request, [&](FetchResult answer) {
      std::lock_guard<std::mutex> hold(lock);
      // The result is stored before the flag is set, under the same lock, so it is complete once
      // the wait succeeds.
      result = std::move(answer);
      finished = true;
      done.notify_all();
    });
    ASSERT_TRUE(Await(lock, done, [&] { return finished; }));
    EXPECT_EQ(row.error, result.error) << NetErrorName(result.error);
    EXPECT_TRUE(result.body.empty());
  }
}

}  // namespace
}  // namespace engine
