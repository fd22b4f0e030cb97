// The request hooks: decisions now and later, changed URLs and headers, a
// resource handler serving a font in place of the network, the headers
// OnResourceLoadComplete sees, and the cookie jar.
#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "include/cef_cookie.h"
#include "include/cef_stream.h"
#include "include/wrapper/cef_resource_manager.h"
#include "include/wrapper/cef_stream_resource_handler.h"
#include "tests/engine/browser/test_client.h"

namespace engine_test {
namespace {

// Looks through what the page server has recorded since the last ResetServerJournal, so a caller
// resets the journal before the load it asks about. The path must match exactly, while the query
// need only contain |query_part|; left out, it matches any query, since an empty string is found
// in every string.
bool Served(const std::string& path, const std::string& query_part = std::string()) {
  for (const ServedRequest& request : ServerJournal()) {
    if (request.path == path && request.query.find(query_part) != std::string::npos) return true;
  }
  return false;
}

TEST(BrowserRequest, BeforeResourceLoadDecidesWhatIsSent) {
  struct Case {
    const char* name;
    // What the client is asked before a request goes out. The null one in the first row is the
    // baseline: with nothing to decide, the load must go through.
    std::function<cef_return_value_t(CefRefPtr<CefRequest>, CefRefPtr<CefRequestCallback>)> hook;
    std::string expect_event;  // "OnLoadEnd" or "OnLoadError"
    bool reaches_server;
    std::string header;  // a header the server must have seen ("" for none)
  };
  const Case cases[] = {
      {"continue", nullptr, "OnLoadEnd", true, ""},
      {"cancel", [](CefRefPtr<CefRequest>, CefRefPtr<CefRequestCallback>) { return RV_CANCEL; },
       "OnLoadError", false, ""},
      {"add header",
       [](CefRefPtr<CefRequest> request, CefRefPtr<CefRequestCallback>) {
         // GetHeaderMap fills a local copy, so the added header reaches the request only through
         // SetHeaderMap. That call replaces the whole set, which is why the present headers are
         // read first.
         CefRequest::HeaderMap headers;
         request->GetHeaderMap(headers);
         headers.emplace("X-Engine-Test", "yes");
         request->SetHeaderMap(headers);
         return RV_CONTINUE;
       },
       "OnLoadEnd", true, "X-Engine-Test"},
      {"continue later from another thread",
       [](CefRefPtr<CefRequest>, CefRefPtr<CefRequestCallback> callback) {
         // The lambda holds its own reference to the callback, which must outlive the hook's
         // return. The sleep lets the hook return RV_CONTINUE_ASYNC first, so the request is
         // really waiting when Continue arrives.
         std::thread([callback] {
           Sleep(200);
           callback->Continue(true);
         }).detach();
         return RV_CONTINUE_ASYNC;
       },
       "OnLoadEnd", true, ""},
      {"cancel later",
       [](CefRefPtr<CefRequest>, CefRefPtr<CefRequestCallback> callback) {
         // No sleep here: the cancel may come before or after the hook has returned, and the load
         // must fail either way.
         std::thread([callback] { callback->Cancel(); }).detach();
         return RV_CONTINUE_ASYNC;
       },
       "OnLoadError", false, ""},
  };
  ParentWindow parent;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    // Each row starts with an empty journal; a request left from the row before would otherwise be
    // taken for this one's.
    ResetServerJournal();
    CefRefPtr<TestClient> client = new TestClient();
    client->before_resource_load = row.hook;
    // |row| is a reference into |cases|, so the pointer difference is the row's index: "add
    // header" loads "/html?b=case&n=2". Iterating by value would break this. With fewer than ten
    // rows, looking for "n=2" cannot hit another row's number.
    std::string url = ServerUrl(std::string("/html?b=case&n=") + std::to_string(&row - cases));
    OpenWindowed(client, parent.hwnd(), url);
    ASSERT_TRUE(client->WaitForEvent(row.expect_event));
    EXPECT_EQ(row.reaches_server, Served("/html", "n=" + std::to_string(&row - cases)));
    if (row.expect_event == "OnLoadError") {
      // The event's detail is the error code, a space and the URL.
      EXPECT_TRUE(client->Has("OnLoadError", "-3 " + url));
    }
    if (!row.header.empty()) {
      std::vector<ServedRequest> journal = ServerJournal();
      ASSERT_FALSE(journal.empty());
      EXPECT_EQ("yes", journal.back().Header(row.header));
    }
    CloseAndWait(client);
  }
}

// The original path must never reach the server: the change is made before anything is sent, and
// the load and address events then carry the new URL.
TEST(BrowserRequest, ARewrittenUrlIsTheOneLoaded) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  const std::string original = ServerUrl("/pages/missing.html");
  const std::string rewritten = HtmlUrl("<title>rewritten</title>");
  client->before_resource_load = [original, rewritten](CefRefPtr<CefRequest> request,
                                                       CefRefPtr<CefRequestCallback>) {
    // The hook is not limited to the page's own request, so it compares the URL first. Changing
    // whatever it is given would turn other requests into the page as well.
    if (request->GetURL().ToString() == original) request->SetURL(rewritten);
    return RV_CONTINUE;
  };
  ResetServerJournal();
  OpenWindowed(client, parent.hwnd(), original);
  ASSERT_TRUE(client->WaitForEvent("OnTitleChange", "rewritten"));
  EXPECT_TRUE(client->WaitForEvent("OnLoadEnd", rewritten + " 200"));
  EXPECT_FALSE(Served("/pages/missing.html"));
  EXPECT_TRUE(client->Has("OnAddressChange", rewritten));
  CloseAndWait(client);
}

// The client's request hooks hand every request to |manager|.
void ServeThrough(scoped_refptr<CefResourceManager> manager, CefRefPtr<TestClient> client) {
  // The two hooks work as a pair: the manager asks its providers in the first, and in the second
  // hands out the handler they came up with. Setting only one would leave a provider's answer
  // unused. Both lambdas hold a reference, so the manager lives as long as the client keeps the
  // hooks.
  client->before_resource_load = [manager](CefRefPtr<CefRequest> request,
                                           CefRefPtr<CefRequestCallback> callback) {
    return manager->OnBeforeResourceLoad(nullptr, nullptr, request, callback);
  };
  client->resource_handler = [manager](CefRefPtr<CefRequest> request) {
    return manager->GetResourceHandler(nullptr, nullptr, request);
  };
}

// Every font of the page comes from a file, through the resource manager,
// whatever its URL; other requests go to the network.
class FontProvider : public CefResourceManager::Provider {
 public:
  explicit FontProvider(const std::wstring& path) : path_(path) {}
  bool OnRequest(scoped_refptr<CefResourceManager::Request> request) override {
    // False leaves the request to the next provider, or to the network when there is none.
    if (request->request()->GetResourceType() != RT_FONT_RESOURCE) return false;
    // A local copy, so that the thread needs nothing of this provider, which the manager may
    // delete before the thread is done.
    std::wstring path = path_;
    // Answered later, from another thread, as a provider that reads files would.
    std::thread([request, path] {
      request->Continue(
          new CefStreamResourceHandler("application/octet-stream", CefStreamReader::CreateForFile(path)));
    }).detach();
    // True promises that the request will be answered through Continue or Stop, here by the thread
    // above.
    return true;
  }

 private:
  std::wstring path_;
};

TEST(BrowserRequest, AResourceHandlerServesAFontInsteadOfTheNetwork) {
  // The file lies beside the cache folder, not in it.
  std::wstring font = TestCacheFolder() + L"\\..\\page_font.ttf";
  // Not a real font. Only the number of bytes delivered is checked, so any content of a known
  // length will do.
  const std::string bytes(3000, 'F');
  {
    FILE* file = _wfopen(font.c_str(), L"wb");
    ASSERT_TRUE(file != nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }
  scoped_refptr<CefResourceManager> manager = new CefResourceManager();
  // The manager takes ownership of the provider.
  manager->AddProvider(new FontProvider(font), 0, "FontProvider");
  CefRefPtr<TestClient> client = new TestClient();
  ServeThrough(manager, client);
  ResetServerJournal();
  ParentWindow parent;
  // A preload link fetches the font though no text uses it, and as="font" gives the request the
  // resource type that FontProvider looks for.
  std::string url = HtmlUrl("<link rel=\"preload\" as=\"font\" href=\"/fonts/page.ttf\"><p>text</p>");
  OpenWindowed(client, parent.hwnd(), url);
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  std::string font_url = ServerUrl("/fonts/page.ttf");
  // The byte count is the size of the file written above, which shows that the body came from
  // there whole.
  EXPECT_TRUE(client->Has("OnResourceLoadComplete", font_url + " status=1 http=200 bytes=3000 type=5"));
  // The journal holds the page but not the font: the provider took only the request of its type.
  EXPECT_FALSE(Served("/fonts/page.ttf"));
  EXPECT_TRUE(Served("/html"));
  CloseAndWait(client);
  _wremove(font.c_str());
}

// Passes every request on, counting them.
class CountingProvider : public CefResourceManager::Provider {
 public:
  explicit CountingProvider(std::atomic<int>* count) : count_(count) {}
  bool OnRequest(scoped_refptr<CefResourceManager::Request> request) override {
    // Atomic, because requests are not offered on the test's own thread. The count belongs to the
    // test, and the provider only points to it.
    ++*count_;
    request->Stop();  // to the next provider
    return true;
  }

 private:
  std::atomic<int>* count_;
};

// Four providers could see the same URL. The counter, at order 0, comes before all that answer, so
// it counts each load that passes through the manager. The first load is answered by "one", the
// second by "one again", and the third by the server; "five" never gets its turn.
TEST(BrowserRequest, TheResourceManagerOffersRequestsByOrderAndRemovesProviders) {
  scoped_refptr<CefResourceManager> manager = new CefResourceManager();
  std::atomic<int> counted{0};
  std::string url = ServerUrl("/managed/page.html");
  manager->AddContentProvider(url, "<title>five</title>", "text/html", 5, "five");
  manager->AddContentProvider(url, "<title>one</title>", "text/html", 1, "one");
  manager->AddContentProvider(url, "<title>one again</title>", "text/html", 1, "one again");
  manager->AddProvider(new CountingProvider(&counted), 0, "counter");
  CefRefPtr<TestClient> client = new TestClient();
  ServeThrough(manager, client);
  ResetServerJournal();
  ParentWindow parent;
  CefRefPtr<CefBrowser> browser = OpenWindowed(client, parent.hwnd(), url);
  // Lowest order first; of equal orders the first added.
  ASSERT_TRUE(client->WaitForEvent("OnTitleChange", "one"));
  EXPECT_EQ(1, counted.load());
  // Removal goes by the whole identifier: "one again" stays and answers the reload.
  manager->RemoveProviders("one");
  browser->Reload();
  ASSERT_TRUE(client->WaitForEvent("OnTitleChange", "one again"));
  manager->RemoveAllProviders();
  browser->Reload();
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", url + " 404"));  // on to the network now
  EXPECT_TRUE(Served("/managed/page.html"));
  // Two, not three: the counter was removed with the others before the last reload.
  EXPECT_EQ(2, counted.load());
  CloseAndWait(client);
}

TEST(BrowserRequest, LoadCompleteSeesTheHeadersSentAndReceived) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  OpenWindowed(client, parent.hwnd(), HtmlUrl("<p>headers</p>"));
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  // Looking up a name that is absent from these maps gives an empty string, so a missing header
  // fails its expectation below instead of throwing.
  std::map<std::string, std::string> sent, received;
  {
    // The client's header records are shared with the threads that fill them, so they are copied
    // under its lock and examined after it is released.
    std::lock_guard<std::mutex> hold(client->lock);
    sent.insert(client->last_request_headers.begin(), client->last_request_headers.end());
    received.insert(client->last_response_headers.begin(), client->last_response_headers.end());
  }
  EXPECT_EQ("zh-CN,en-US,en", sent["Accept-Language"]);
  EXPECT_FALSE(sent["User-Agent"].empty());
  EXPECT_EQ("text/html; charset=utf-8", received["Content-Type"]);
  EXPECT_FALSE(received["Content-Length"].empty());
  CloseAndWait(client);
}

TEST(BrowserRequest, CertificateErrorsFailUnlessTheApplicationAccepts) {
  struct Case {
    const char* name;
    int answer;  // TestClient::certificate_answer
    bool loads;
  };
  const Case cases[] = {
      {"no answer", -1, false},
      {"cancelled later", 0, false},
      {"accepted later", 1, true},
  };
  ParentWindow parent;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    CefRefPtr<TestClient> client = new TestClient();
    client->certificate_answer = row.answer;
    std::string url = SecureServerUrl("/html?b=secure");
    OpenWindowed(client, parent.hwnd(), url);
    // The end of loading is awaited because it comes whether the load succeeds or fails; waiting
    // for OnLoadEnd would time out in the rows that are refused.
    ASSERT_TRUE(client->WaitForEvent("OnLoadingStateChange", "false"));
    EXPECT_EQ(row.loads, client->Has("OnLoadEnd", url + " 200"));
    bool asked_on_ui = false;
    for (const Event& event : client->Events()) {
      // Stays false if the question was never asked, so the expectation after the loop checks both
      // that it was asked and on which thread.
      if (event.name == "OnCertificateError") asked_on_ui = event.thread == "UI";
      if (event.name == "OnLoadError") {
        EXPECT_LE(std::stoi(event.detail), -200) << event.detail;
      }
    }
    EXPECT_TRUE(asked_on_ui);
    CloseAndWait(client);
  }
}

TEST(BrowserRequest, TheProxySwitchesAreHonoured) {
  // The test application made the page server the proxy of every host but
  // 127.0.0.1: a host that exists nowhere is served through it.
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  ResetServerJournal();
  // The .invalid domain is reserved and never resolves, so the page can only come by way of the
  // proxy. The query decodes to a page titled "proxied".
  std::string url = "http://proxied.invalid/html?b=%3Ctitle%3Eproxied%3C%2Ftitle%3E";
  OpenWindowed(client, parent.hwnd(), url);
  ASSERT_TRUE(client->WaitForEvent("OnTitleChange", "proxied"));
  std::vector<ServedRequest> journal = ServerJournal();
  ASSERT_FALSE(journal.empty());
  // The server sees the name of the host asked for, not its own address.
  EXPECT_EQ("proxied.invalid", journal.back().Header("Host"));
  CloseAndWait(client);
}

// Visits the cookies of |url| and returns "name=value;..." in visiting order.
std::string CookiesOf(const std::string& url) {
  class Collector : public CefCookieVisitor {
   public:
    // Called once for each cookie, with |count| starting at 0: of two cookies the second gives 1 +
    // 1 == 2 and sets |done|. With no cookies it is never called and |done| stays false.
    bool Visit(const CefCookie& cookie, int count, int total, bool&) override {
      std::lock_guard<std::mutex> hold(lock);
      text += CefString(&cookie.name).ToString() + "=" + CefString(&cookie.value).ToString() + ";";
      done = count + 1 == total;
      return true;
    }
    std::mutex lock;
    std::string text;
    bool done = false;
    IMPLEMENT_REFCOUNTING(Collector);
  };
  CefRefPtr<Collector> collector = new Collector();
  if (!CefCookieManager::GetGlobalManager(nullptr)->VisitUrlCookies(url, true, collector.get()))
    return "failed";
  // The result is ignored on purpose: for an empty jar the wait runs out its whole time, and the
  // empty text is then the right answer.
  PumpUntil(
      [&] {
        std::lock_guard<std::mutex> hold(collector->lock);
        return collector->done;
      },
      3000);
  std::lock_guard<std::mutex> hold(collector->lock);
  return collector->text;
}

TEST(BrowserRequest, CookiesAreKeptSentAndSavedUnderTheCachePath) {
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  // The server is asked to set "session=1", which has no lifetime and so is a session cookie, and
  // "kept=2; Max-Age=3600", which is to last an hour.
  OpenWindowed(client, parent.hwnd(), ServerUrl("/set-cookie?c=session%3D1&c=kept%3D2%3B%20Max-Age%3D3600"));
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd"));
  std::string cookies = CookiesOf(ServerUrl("/"));
  EXPECT_NE(std::string::npos, cookies.find("session=1;"));
  EXPECT_NE(std::string::npos, cookies.find("kept=2;"));

  CefCookie added;
  // CefString here wraps the struct's own string, so the assignment writes into |added|. No expiry
  // is set, which makes this a session cookie too.
  CefString(&added.name) = "added";
  CefString(&added.value) = "3";
  EXPECT_TRUE(CefCookieManager::GetGlobalManager(nullptr)->SetCookie(ServerUrl("/"), added, nullptr));
  ResetServerJournal();
  client->browser()->GetMainFrame()->LoadURL(HtmlUrl("<p>again</p>"));
  // The URL is part of the wait because the first page's OnLoadEnd is still on record and would
  // satisfy a wait for the name alone.
  ASSERT_TRUE(client->WaitForEvent("OnLoadEnd", HtmlUrl("<p>again</p>") + " 200"));
  std::vector<ServedRequest> journal = ServerJournal();
  ASSERT_FALSE(journal.empty());
  std::string sent = journal.back().Header("Cookie");
  EXPECT_NE(std::string::npos, sent.find("session=1"));
  EXPECT_NE(std::string::npos, sent.find("kept=2"));
  EXPECT_NE(std::string::npos, sent.find("added=3"));

  // Saved: the persistent cookie only (session cookies are not kept here).
  std::atomic<bool> flushed{false};
  class Done : public CefCompletionCallback {
   public:
    explicit Done(std::atomic<bool>* flag) : flag_(flag) {}
    void OnComplete() override { *flag_ = true; }
    std::atomic<bool>* flag_;
    IMPLEMENT_REFCOUNTING(Done);
  };
  // Flushing is asynchronous. The file is read only after OnComplete has set the flag, since
  // before that the cookie might not be written yet.
  EXPECT_TRUE(CefCookieManager::GetGlobalManager(nullptr)->FlushStore(new Done(&flushed)));
  ASSERT_TRUE(PumpUntil([&] { return flushed.load(); }));
  std::string saved;
  // If the file cannot be opened, |saved| stays empty and the expectation for "kept" fails.
  if (FILE* file = _wfopen((TestCacheFolder() + L"\\Cookies").c_str(), L"rb")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), file)) > 0) saved.append(buffer, got);
    fclose(file);
  }
  EXPECT_NE(std::string::npos, saved.find("kept\t2"));
  EXPECT_EQ(std::string::npos, saved.find("session\t1"));

  // session, kept and added make three; a cookie left in the jar by another test would change the
  // count.
  EXPECT_EQ(3, DeleteCookies("", ""));
  EXPECT_EQ("", CookiesOf(ServerUrl("/")));
  CloseAndWait(client);
}

// The jar keeps a cookie as a line of tab-separated text and the network
// reads it up to a NUL: a cookie that cannot be kept whole is refused at
// once, not accepted and then cut or dropped.
TEST(BrowserRequest, SetCookieRefusesTextTheJarCannotKeep) {
  using namespace std::string_literals;
  // The rows with a NUL need the s suffix: as a plain literal "before\0after" would end at the NUL
  // and arrive as the acceptable "before". The first row is the control, showing that ordinary
  // text is not refused.
  struct Case {
    const char* what;
    std::string name;
    std::string value;
    bool accepted;
  } cases[] = {
      {"plain", "plain", "v1", true},
      {"NUL in the value", "nul", "before\0after"s, false},
      {"tab in the value", "tab", "a\tb", false},
      {"line feed in the value", "lf", "a\nb", false},
      {"carriage return in the value", "cr", "a\rb", false},
      {"';' in the value", "semi", "a;b", false},
      {"tab in the name", "ta\tb", "v", false},
      {"line feed in the name", "li\nne", "v", false},
      {"NUL in the name", "nu\0l"s, "v", false},
      {"'=' in the name", "a=b", "v", false},
  };
  const std::string url = ServerUrl("/cookie-text/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CefCookie cookie;
    CefString(&cookie.name) = c.name;
    CefString(&cookie.value) = c.value;
    // The refusal has to show in the return value itself, as no callback is passed that could
    // report it later.
    EXPECT_EQ(c.accepted, CefCookieManager::GetGlobalManager(nullptr)->SetCookie(url, cookie, nullptr));
    // Only what was accepted is in the jar (and goes again).
    EXPECT_EQ(c.accepted ? 1 : 0, DeleteCookies(url, c.name));
  }
}

}  // namespace
}  // namespace engine_test
