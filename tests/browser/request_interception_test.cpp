// The client handler's requests through the engine: the host mapping and
// the HTTP-DNS rewrite (lookups at tools/fake_services.py, pages from the
// page server) and the font provider.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Common/Utils/ServiceConfig.h"
#include "base/scoped_handle.h"
#include "browser/src/http_dns_resolver.h"
#include "browser/src/main_context.h"
#include "browser/src/ppx_cef.h"
#include "browser/src/root_window_manager.h"
#include "tests/browser/browser_test_support.h"
#include "tests/support/fake_services_client.h"

namespace browser_test {
namespace {

using testing_fake::FakeServices;

// "127.0.0.1:port" of the page server.
std::string PageServer() {
  const char* address = getenv("VELLOMO_PAGE_SERVER");
  return address != nullptr ? address : "";
}

std::string PagePort() {
  const std::string server = PageServer();
  return server.substr(server.find(':') + 1);
}

// The requests the page server saw whose query holds |marker|.
std::vector<ServedRequest> ServedWith(const std::string& marker) {
  std::vector<ServedRequest> found;
  for (const ServedRequest& request : ServerJournal()) {
    if (request.query.find(marker) != std::string::npos) found.push_back(request);
  }
  return found;
}

size_t LookupsFor(const std::string& host) {
  size_t count = 0;
  for (const testing_fake::Request& request : FakeServices::Get().Journal("dns")) {
    if (request.query.find("host=" + host + "&") != std::string::npos) ++count;
  }
  return count;
}

size_t RootWindowCount() {
  ppx::easy_cef::RootWindowManager* manager = ppx::easy_cef::MainContext::Get()->GetRootWindowManager();
  return manager != nullptr ? manager->GetRootWindowCount() : 0;
}

// One browser with its window and events.
struct OpenedBrowser {
  TestFrame frame;
  RecordingSink sink;
  int id = -1;
};

class RequestInterception : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FakeServices::Get().Available()) << "run through tests/browser/with_services.py";
    FakeServices::Get().Reset();
    ppx::SetServiceAddresses(FakeServices::Get().Addresses());
  }
  void TearDown() override {
    ppx::easy_cef::HttpDnsRewriteEnabled = false;
    for (auto& browser : browsers_) {
      if (browser->id > 0) ppx::easy_cef::CloseBrowser(browser->id);
    }
    EXPECT_TRUE(PumpUntil([] { return RootWindowCount() == 0u; }, 10000));
    browsers_.clear();
  }

  OpenedBrowser& Open() {
    browsers_.emplace_back(new OpenedBrowser);
    OpenedBrowser& browser = *browsers_.back();
    const std::string start = HtmlUrl("<p>start</p>");
    browser.id = OpenBrowser(browser.frame, browser.sink, start);
    EXPECT_GT(browser.id, 0);
    EXPECT_TRUE(browser.sink.WaitForEvent("OnLoadEnd", start));
    return browser;
  }

  // Loads the page server's /html page with |marker| in its query through
  // |host| and waits until the server served it.
  static bool LoadThrough(OpenedBrowser& browser, const std::string& host, const std::string& marker,
                          const std::string& more_query = std::string()) {
    ppx::easy_cef::LoadURL(browser.id, "http://" + host + "/html?b=" + marker + more_query);
    return PumpUntil([&] { return !ServedWith(marker).empty(); });
  }

  std::vector<std::unique_ptr<OpenedBrowser>> browsers_;
};

TEST_F(RequestInterception, DomainsGoToTheirHttpDnsAddressWithTheirNameAsHost) {
  OpenedBrowser& browser = Open();
  ppx::easy_cef::HttpDnsRewriteEnabled = true;
  browser.sink.Clear();
  const std::string host = "pages.dns-a.test:" + PagePort();
  ppx::easy_cef::SetHostMapping(browser.id, "192.0.2.1", "unused.test", {host});
  FakeServices::Get().SetScenario("dns", "body", "{\"ips\":[\"" + PageServer() + "\"]}");

  // Only the first occurrence of the host is replaced: the query keeps its own.
  ASSERT_TRUE(LoadThrough(browser, host, "ri-first", "&back=http://" + host + "/"));
  const ServedRequest first = ServedWith("ri-first").front();
  EXPECT_EQ(host, first.Header("Host"));
  EXPECT_NE(std::string::npos, first.query.find("back=http://" + host + "/")) << first.query;

  // A resolved host is not asked again.
  ASSERT_TRUE(LoadThrough(browser, host, "ri-second"));
  EXPECT_EQ(host, ServedWith("ri-second").front().Header("Host"));
  EXPECT_EQ(1u, LookupsFor(host));
  // The application is not asked while the library rewrites.
  EXPECT_FALSE(browser.sink.Has("OnBeforeResourceLoad"));
}

TEST_F(RequestInterception, AFailedLookupSendsTheRequestUnchangedAndIsAskedAgain) {
  OpenedBrowser& browser = Open();
  ppx::easy_cef::HttpDnsRewriteEnabled = true;
  // A name the system resolves, so that the unchanged request arrives too.
  const std::string host = "localhost:" + PagePort();
  ppx::easy_cef::SetHostMapping(browser.id, "192.0.2.1", "unused.test", {host});
  FakeServices::Get().SetScenario("dns", "empty_ips");
  ASSERT_TRUE(LoadThrough(browser, host, "ri-unres1"));
  ASSERT_TRUE(LoadThrough(browser, host, "ri-unres2"));
  for (const char* marker : {"ri-unres1", "ri-unres2"}) {
    const std::vector<ServedRequest> served = ServedWith(marker);
    ASSERT_EQ(1u, served.size()) << marker;
    EXPECT_EQ(host, served[0].Header("Host"));
  }
  EXPECT_EQ(2u, LookupsFor(host));

  // An answer that is no address is no better.
  FakeServices::Get().SetScenario("dns", "bad_ip");
  ASSERT_TRUE(LoadThrough(browser, host, "ri-unres3"));
  EXPECT_EQ(3u, LookupsFor(host));
}

TEST_F(RequestInterception, MappedAddressesCarryTheirHostName) {
  OpenedBrowser& browser = Open();
  const std::string server = PageServer();

  // Switched off, the mapping does nothing and the application sees the
  // request.
  ppx::easy_cef::SetHostMapping(browser.id, server, "mapped.test", {});
  browser.sink.Clear();
  ASSERT_TRUE(LoadThrough(browser, server, "ri-off"));
  EXPECT_EQ(server, ServedWith("ri-off").front().Header("Host"));
  EXPECT_TRUE(browser.sink.Has("OnBeforeResourceLoad"));

  ppx::easy_cef::HttpDnsRewriteEnabled = true;
  ASSERT_TRUE(LoadThrough(browser, server, "ri-map"));
  const ServedRequest mapped = ServedWith("ri-map").front();
  EXPECT_EQ("mapped.test", mapped.Header("Host"));
  EXPECT_EQ("/html", mapped.path);

  // An address not in the map, and a name outside the domain set, pass
  // unchanged and ask nobody.
  OpenedBrowser& other = Open();
  ppx::easy_cef::SetHostMapping(other.id, "127.0.0.2:" + PagePort(), "other.test", {"elsewhere.test"});
  ASSERT_TRUE(LoadThrough(other, server, "ri-nomap"));
  EXPECT_EQ(server, ServedWith("ri-nomap").front().Header("Host"));
  ASSERT_TRUE(LoadThrough(other, "localhost:" + PagePort(), "ri-outside"));
  EXPECT_EQ("localhost:" + PagePort(), ServedWith("ri-outside").front().Header("Host"));
  EXPECT_TRUE(FakeServices::Get().Journal("dns").empty());
}

TEST_F(RequestInterception, ThePageHostsNameGoesOnlyToThePagesAddress) {
  // The page on its resolved address loads a script from a second server.
  const std::string second = FakeServices::Get().Address("dns");
  const std::string page =
      HtmlUrl("<script src=\"http://" + second + "/third/script.js\"></script><p>ri-3rd</p>");
  const struct {
    const char* mode;
    bool library_rewrites;
  } cases[] = {
      // The launcher's way: its hook asks for the name on every request of
      // the page's frames.
      {"application hook", false},
      {"library rewrite", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    FakeServices::Get().Reset();
    OpenedBrowser& browser = Open();
    ppx::easy_cef::SetHostMapping(browser.id, PageServer(), "page.test", {});
    if (!c.library_rewrites) browser.sink.headers_to_add["Host"] = "page.test";
    ppx::easy_cef::HttpDnsRewriteEnabled = c.library_rewrites;
    ppx::easy_cef::LoadURL(browser.id, page);
    ASSERT_TRUE(PumpUntil([] { return !FakeServices::Get().Journal("dns").empty(); }));
    ppx::easy_cef::HttpDnsRewriteEnabled = false;
    const testing_fake::Request script = FakeServices::Get().Journal("dns").front();
    EXPECT_EQ("/third/script.js", script.path);
    EXPECT_EQ(second, script.host);
    std::vector<ServedRequest> served = ServedWith("ri-3rd");
    ASSERT_FALSE(served.empty());
    EXPECT_EQ("page.test", served.front().Header("Host"));
  }
}

TEST_F(RequestInterception, ASlowLookupDoesNotHoldUpOtherRequests) {
  OpenedBrowser& fast = Open();
  OpenedBrowser& waiting = Open();
  ppx::easy_cef::HttpDnsRewriteEnabled = true;
  const std::string fast_host = "fast.dns-b.test:" + PagePort();
  const std::string slow_host = "slow.dns-b.test:" + PagePort();
  ppx::easy_cef::SetHostMapping(fast.id, "192.0.2.1", "unused.test", {fast_host});
  ppx::easy_cef::SetHostMapping(waiting.id, "192.0.2.1", "unused.test", {slow_host});
  FakeServices::Get().SetScenario("dns", "body", "{\"ips\":[\"" + PageServer() + "\"]}");
  ASSERT_TRUE(LoadThrough(fast, fast_host, "ri-fast1"));

  // Every attempt for the slow host answers just after the time-out: the
  // lookup takes three time-outs and two pauses.
  FakeServices::Get().SetScenario("dns", "slow");
  ppx::easy_cef::LoadURL(waiting.id, "http://" + slow_host + "/html?b=ri-slow");
  ASSERT_TRUE(PumpUntil([&] { return LookupsFor(slow_host) >= 1u; }));
  ASSERT_TRUE(LoadThrough(fast, fast_host, "ri-fast2"));
  EXPECT_EQ(fast_host, ServedWith("ri-fast2").front().Header("Host"));
  // Still waiting for its lookup: not past its first attempt, nothing of it
  // loaded or failed.
  EXPECT_LT(LookupsFor(slow_host), static_cast<size_t>(ppx::easy_cef::kHttpDnsAttempts));
  EXPECT_FALSE(waiting.sink.Has("OnLoadError"));
  EXPECT_TRUE(ServedWith("ri-slow").empty());
  EXPECT_EQ(1u, LookupsFor(fast_host));

  // Joins the lookup under way, so that it is over before the next test.
  EXPECT_EQ("", ppx::easy_cef::HttpDnsResolve(slow_host));
}

TEST_F(RequestInterception, AServiceThatTricklesLetsTheRequestGoOutUnchangedWithinTheLookupsBound) {
  OpenedBrowser& browser = Open();
  ppx::easy_cef::HttpDnsRewriteEnabled = true;
  // A name the system resolves, so that the unchanged request arrives.
  const std::string host = "localhost:" + PagePort();
  ppx::easy_cef::SetHostMapping(browser.id, "192.0.2.1", "unused.test", {host});
  // Every attempt gets its headers a byte at a time, for far longer than
  // the engine waits for a request's decision.
  FakeServices::Get().SetScenario("dns", "trickle_headers");
  browser.sink.Clear();
  const ULONGLONG started = GetTickCount64();
  const std::string url = "http://" + host + "/html?b=ri-stall1";
  ppx::easy_cef::LoadURL(browser.id, url);
  ASSERT_TRUE(
      PumpUntil([] { return !ServedWith("ri-stall1").empty(); }, ppx::easy_cef::kHttpDnsWaitLimitMs + 40000));
  // The wait's bound let it go, not the trickle (which lasts far longer); the
  // room is for a loaded machine.
  EXPECT_LE(GetTickCount64() - started, static_cast<ULONGLONG>(ppx::easy_cef::kHttpDnsWaitLimitMs + 20000));
  EXPECT_EQ(host, ServedWith("ri-stall1").front().Header("Host"));
  EXPECT_TRUE(browser.sink.WaitForEvent("OnLoadEnd", url));
  EXPECT_FALSE(browser.sink.Has("OnLoadError"));
  EXPECT_EQ(static_cast<size_t>(ppx::easy_cef::kHttpDnsAttempts), LookupsFor(host));

  // The next request to the host asks again, and is heard now.
  FakeServices::Get().SetScenario("dns", "body", "{\"ips\":[\"" + PageServer() + "\"]}");
  ASSERT_TRUE(LoadThrough(browser, host, "ri-stall2"));
  EXPECT_EQ(host, ServedWith("ri-stall2").front().Header("Host"));
  EXPECT_EQ(static_cast<size_t>(ppx::easy_cef::kHttpDnsAttempts) + 1, LookupsFor(host));
}

// The launcher's font file, present or not, for one test.
class FontFile {
 public:
  FontFile() : path_(ppx::easy_cef::MainContext::Get()->GetFontPathW()) {
    CreateDirectoryW(path_.substr(0, path_.find_last_of(L'\\')).c_str(), nullptr);
  }
  ~FontFile() { DeleteFileW(path_.c_str()); }
  void Write() {
    const ppx::base::ScopedHandle file(
        CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_NE(INVALID_HANDLE_VALUE, file.Get());
    DWORD written = 0;
    WriteFile(file.Get(), "program-font", 12, &written, nullptr);
  }
  void Remove() { DeleteFileW(path_.c_str()); }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

// A page whose font the engine loads as a font request.
std::string FontPage(const std::string& marker) {
  return HtmlUrl("<link rel=\"preload\" as=\"font\" href=\"/font.ttf?" + marker + "\"><p>" + marker + "</p>");
}

bool FontServedFromNetwork(const std::string& marker) {
  for (const ServedRequest& request : ServerJournal()) {
    if (request.path == "/font.ttf" && request.query == marker) return true;
  }
  return false;
}

TEST_F(RequestInterception, FontRequestsAreAnsweredWithTheProgramsFontFile) {
  FontFile font;
  font.Write();
  OpenedBrowser& browser = Open();

  browser.sink.Clear();
  const std::string page = FontPage("provided");
  ppx::easy_cef::LoadURL(browser.id, page);
  ASSERT_TRUE(browser.sink.WaitForEvent("OnLoadEnd", page));
  // Served, and not from the network: the provider's answer carries no
  // Content-Type header (the page's and the network font's do).
  EXPECT_FALSE(FontServedFromNetwork("provided"));
  EXPECT_TRUE(browser.sink.Has("OnResourceLoadComplete", "response: request:"));
  EXPECT_TRUE(LogHas("FontProvider::OnRequest url=" + ServerUrl("/font.ttf")));

  // A file that cannot be opened leaves the request to the network.
  ppx::base::ScopedHandle locked(
      CreateFileW(font.path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_NE(INVALID_HANDLE_VALUE, locked.Get());
  const std::string locked_page = FontPage("locked");
  ppx::easy_cef::LoadURL(browser.id, locked_page);
  const bool loaded = browser.sink.WaitForEvent("OnLoadEnd", locked_page);
  locked.Close();
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(FontServedFromNetwork("locked"));

  // So does a file that has gone since the browser was made.
  font.Remove();
  const std::string gone_page = FontPage("gone");
  ppx::easy_cef::LoadURL(browser.id, gone_page);
  ASSERT_TRUE(browser.sink.WaitForEvent("OnLoadEnd", gone_page));
  EXPECT_TRUE(FontServedFromNetwork("gone"));
}

TEST_F(RequestInterception, WithoutTheFontFileFontsLoadFromTheNetwork) {
  FontFile font;
  font.Remove();
  OpenedBrowser& browser = Open();
  // A file that appears later changes nothing: no provider was added.
  font.Write();
  const std::string page = FontPage("missing");
  ppx::easy_cef::LoadURL(browser.id, page);
  ASSERT_TRUE(browser.sink.WaitForEvent("OnLoadEnd", page));
  EXPECT_TRUE(FontServedFromNetwork("missing"));
  EXPECT_TRUE(browser.sink.Has("OnResourceLoadComplete", "response:font/ttf request:"));
}

}  // namespace
}  // namespace browser_test
