// The client handler's fixed policy: through the engine where it raises the
// event, with small fakes of the engine's callback objects where it does not
// (context menus, downloads, quota).
#include <shlobj.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "browser/src/bridge_values.h"
#include "browser/src/client_handler_std.h"
#include "browser/src/main_context.h"
#include "browser/src/ppx_cef.h"
#include "browser/src/root_window_manager.h"
#include "browser/src/root_window_win.h"
#include "tests/browser/browser_test_support.h"
#include "tests/support/loopback_fetch.h"

namespace browser_test {
namespace {

using ppx::easy_cef::ClientHandler;
using ppx::easy_cef::ClientHandlerStd;
using testing::ElementsAre;

// A missing manager counts as no windows, so waits for zero also end when there is no manager to
// ask.
size_t RootWindowCount() {
  ppx::easy_cef::RootWindowManager* manager = ppx::easy_cef::MainContext::Get()->GetRootWindowManager();
  return manager != nullptr ? manager->GetRootWindowCount() : 0;
}

// Gives the handler that the engine uses for a live browser, or null when no root window has this
// id. The cast is unchecked and relies on the root window being a RootWindowWin.
CefRefPtr<ClientHandler> HandlerOf(int browser_id) {
  CefRefPtr<ppx::easy_cef::RootWindow> root = ppx::easy_cef::RootWindow::GetForBrowser(browser_id);
  if (root.get() == nullptr) return nullptr;
  return static_cast<ppx::easy_cef::RootWindowWin*>(root.get())->browser_window()->GetClientHandler();
}

// --- Fakes of the engine's callback objects --------------------------------

class FakeMenuModel : public CefMenuModel {
 public:
  bool Clear() override {
    items_.clear();
    return true;
  }
  int GetCount() override { return static_cast<int>(items_.size()); }
  // A separator is stored as command -1 and counts as an item, so a menu left with nothing but
  // separators would not look empty.
  bool AddSeparator() override { return AddItem(-1, ""); }
  bool AddItem(int command_id, const CefString& /*label*/) override {
    items_.push_back(command_id);
    return true;
  }
  // Removal is refused and changes nothing, so the count can fall to zero only through Clear.
  bool Remove(int /*command_id*/) override { return false; }
  // The index is not checked; it must lie between 0 and GetCount() - 1.
  int GetCommandIdAt(int index) override { return items_[static_cast<size_t>(index)]; }
  CefString GetLabelAt(int /*index*/) override { return CefString(); }

 private:
  std::vector<int> items_;
  IMPLEMENT_REFCOUNTING(FakeMenuModel);
};

class FakeRequestCallback : public CefRequestCallback {
 public:
  void Continue(bool allow) override { answer = allow ? "allow" : "refuse"; }
  void Cancel() override { answer = "cancel"; }
  // The last answer given; empty means that the handler never answered.
  std::string answer;

 private:
  IMPLEMENT_REFCOUNTING(FakeRequestCallback);
};

class FakeBeforeDownloadCallback : public CefBeforeDownloadCallback {
 public:
  void Continue(const CefString& download_path, bool show_dialog) override {
    path = download_path.ToWString();
    dialog = show_dialog;
    called = true;
  }
  std::wstring path;
  bool dialog = false;
  // Tells a download that was never answered from one answered with an empty path.
  bool called = false;

 private:
  IMPLEMENT_REFCOUNTING(FakeBeforeDownloadCallback);
};

class FakeDownloadItem : public CefDownloadItem {
 public:
  // The flag drives both IsComplete and IsInProgress, which are opposites. The byte counts are 10
  // of 10 either way, so they cannot tell a finished download from a running one.
  explicit FakeDownloadItem(bool complete) : complete_(complete) {}
  bool IsValid() override { return true; }
  bool IsInProgress() override { return !complete_; }
  bool IsComplete() override { return complete_; }
  bool IsCanceled() override { return false; }
  int64 GetReceivedBytes() override { return 10; }
  int64 GetTotalBytes() override { return 10; }
  uint32 GetId() override { return 1; }
  CefString GetFullPath() override { return "C:\\docs\\file.zip"; }
  CefString GetURL() override { return "http://127.0.0.1/file.zip"; }
  CefString GetSuggestedFileName() override { return "file.zip"; }
  CefString GetMimeType() override { return "application/zip"; }

 private:
  bool complete_;
  IMPLEMENT_REFCOUNTING(FakeDownloadItem);
};

// Records which delegate operations the handler called.
class FakeHandlerDelegate : public ClientHandler::Delegate {
 public:
  // In the order of the calls, with the arguments that the tests compare added as text. It has no
  // lock, because the tests using this delegate call the handler directly on their own thread.
  std::vector<std::string> calls;
  void OnBrowserCreated(CefRefPtr<CefBrowser>) override { calls.push_back("OnBrowserCreated"); }
  void OnBrowserClosing(CefRefPtr<CefBrowser>) override { calls.push_back("OnBrowserClosing"); }
  void OnBrowserClosed(CefRefPtr<CefBrowser>) override { calls.push_back("OnBrowserClosed"); }
  void OnAddressChanged(const std::string& url) override { calls.push_back("OnAddressChanged " + url); }
  void OnTitleChanged(const std::string& title) override { calls.push_back("OnTitleChanged " + title); }
  void OnFullscreenChanged(bool) override { calls.push_back("OnFullscreenChanged"); }
  void OnContentSizeRequested(const CefSize&) override { calls.push_back("OnContentSizeRequested"); }
  void OnLoadingStateChanged(bool, bool, bool) override { calls.push_back("OnLoadingStateChanged"); }
  void OnDraggableRegionsChanged(const std::vector<CefDraggableRegion>&) override {
    calls.push_back("OnDraggableRegionsChanged");
  }
  // Builds one line from the id, the name and the arguments: id 0, name "n" and the string "v"
  // give "OnJSNotify 0 n|BSTR:v".
  void OnJSNotify(int browser_id, const std::string& name, const std::vector<VARIANT>& args) override {
    std::string call = "OnJSNotify " + std::to_string(browser_id) + " " + name;
    for (const VARIANT& arg : args) call += "|" + VariantText(arg);
    calls.push_back(call);
  }
  bool OnBeforePopup(int, const std::string&) override {
    calls.push_back("OnBeforePopup");
    return false;
  }
  void OnContextCreated(int browser_id, int frame_id, const std::string& frame_url) override {
    calls.push_back("OnContextCreated " + std::to_string(browser_id) + " " + std::to_string(frame_id) + " " +
                    frame_url);
  }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { calls.push_back("OnLoadEnd"); }
  void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) override { calls.push_back("OnLoadStart"); }
  bool OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>, bool) override {
    calls.push_back("OnBeforeBrowse");
    // True asks for the navigation to be stopped, which lets a test show that the handler does not
    // pass this answer on.
    return true;
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int error_code, const std::string&,
                   const std::string& failed_url) override {
    calls.push_back("OnLoadError " + std::to_string(error_code) + " " + failed_url);
  }
  void OnResourceLoadComplete(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefRequest::HeaderMap&,
                              const CefResponse::HeaderMap&) override {
    calls.push_back("OnResourceLoadComplete");
  }
  void OnBeforeResourceLoad(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>,
                            CefRefPtr<CefRequestCallback>) override {
    calls.push_back("OnBeforeResourceLoad");
  }
};

// Builds a message as the renderer would send it, with the strings in argument slots 0, 1 and so
// on. An empty vector gives a message without arguments.
CefRefPtr<CefProcessMessage> Message(const std::string& name, const std::vector<std::string>& strings) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  for (size_t i = 0; i < strings.size(); ++i) message->GetArgumentList()->SetString(i, strings[i]);
  return message;
}

// --- Without the engine's events -------------------------------------------

TEST(ClientHandlerPolicy, NoContextMenuIsEverShown) {
  CefRefPtr<ClientHandler> handler = new ClientHandlerStd(nullptr, "");
  CefRefPtr<FakeMenuModel> model = new FakeMenuModel();
  model->AddItem(1, "Back");
  model->AddItem(2, "Reload");
  // The browser, frame and parameters are null: the handler has to empty the model without looking
  // at them. An empty model is what keeps the engine from showing a menu.
  handler->OnBeforeContextMenu(nullptr, nullptr, nullptr, model.get());
  EXPECT_EQ(0, model->GetCount());
}

// The limit is inclusive: 20 * 1024 * 1024 = 20971520 bytes are allowed and one byte more is
// refused. The last size, 2 to the power 40, has zeros in its low 32 bits, so code that cut it to
// 32 bits would see 0 and allow it.
TEST(ClientHandlerPolicy, QuotaUpToTwentyMebibytes) {
  CefRefPtr<ClientHandler> handler = new ClientHandlerStd(nullptr, "");
  const struct {
    int64 size;
    const char* answer;
  } cases[] = {{0, "allow"}, {20971520, "allow"}, {20971521, "refuse"}, {int64(1) << 40, "refuse"}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.size);
    CefRefPtr<FakeRequestCallback> callback = new FakeRequestCallback();
    // True says that the handler dealt with the request, for a refusal as well; the decision
    // itself goes through the callback.
    EXPECT_TRUE(handler->OnQuotaRequest(nullptr, "http://127.0.0.1/", row.size, callback.get()));
    EXPECT_EQ(row.answer, callback->answer);
  }
}

// The scheme is compared with its case, so "Spotify:x" is not passed to the system although it
// differs only in the capital letter. An empty URL is not passed on either.
TEST(ClientHandlerPolicy, OnlySpotifyLinksGoToTheSystemAndCertificatesAreRefused) {
  CefRefPtr<ClientHandler> handler = new ClientHandlerStd(nullptr, "");
  const struct {
    const char* url;
    bool allowed;
  } cases[] = {{"spotify:track:1", true}, {"mailto:a@b.test", false}, {"Spotify:x", false}, {"", false}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.url);
    bool allow = false;
    handler->OnProtocolExecution(nullptr, row.url, allow);
    EXPECT_EQ(row.allowed, allow);
  }
  CefRefPtr<FakeRequestCallback> callback = new FakeRequestCallback();
  // False tells the engine to cancel the request at once, without waiting for the callback.
  EXPECT_FALSE(handler->OnCertificateError(nullptr, ERR_CERT_AUTHORITY_INVALID, "https://127.0.0.1/", nullptr,
                                           callback.get()));
}

// What counts is the text after the last slash, backslash or colon, less trailing dots and spaces:
// "a/b/c.txt" gives "c.txt" and "name. . " gives "name". When nothing is left, as with "..", the
// name becomes "download". The colon matters because "C:evil.txt" is a path relative to a drive,
// not a plain file name.
TEST(ClientHandlerPolicy, DownloadsGoToTheDocumentsFolderUnderTheirOwnName) {
  const struct {
    const wchar_t* suggested;
    const wchar_t* file;
  } cases[] = {
      {L"setup.zip", L"setup.zip"}, {L"..\\..\\Windows\\evil.exe", L"evil.exe"},  // never out of the folder
      {L"a/b/c.txt", L"c.txt"},     {L"C:evil.txt", L"evil.txt"},
      {L"..", L"download"},         {L"", L"download"},
      {L"name. . ", L"name"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(row.suggested)));
    EXPECT_EQ(std::wstring(L"D:\\docs\\") + row.file,
              ClientHandler::DownloadPath(L"D:\\docs", row.suggested));
  }

  CefRefPtr<ClientHandler> handler = new ClientHandlerStd(nullptr, "");
  CefRefPtr<FakeBeforeDownloadCallback> callback = new FakeBeforeDownloadCallback();
  // The same rule seen through the handler: "..\report.pdf" must end up directly in the user's
  // documents folder. The new item needs no delete, as the reference-counted parameter takes hold
  // of it.
  handler->OnBeforeDownload(nullptr, new FakeDownloadItem(false), "..\\report.pdf", callback.get());
  wchar_t documents[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents)));
  ASSERT_TRUE(callback->called);
  EXPECT_EQ(std::wstring(documents) + L"\\report.pdf", callback->path);
  // The user still gets the save dialog; the path is just its starting point.
  EXPECT_TRUE(callback->dialog);
  // The folder has to exist once the handler has answered, or the proposed path could not be
  // written to.
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(documents));

  // Lines from earlier tests are removed first, as one of them could satisfy or break the checks
  // below. The unfinished item comes first, to show that an update alone logs no completion.
  ClearLog();
  handler->OnDownloadUpdated(nullptr, new FakeDownloadItem(false), nullptr);
  EXPECT_FALSE(LogHas("download completed"));
  handler->OnDownloadUpdated(nullptr, new FakeDownloadItem(true), nullptr);
  EXPECT_TRUE(LogHas("C:\\docs\\file.zip download completed"));
}

// In a bridge message the first string selects the native function, the second is the event's name
// and the rest are its arguments. There is no browser here, so the delegate is given browser id 0.
TEST(ClientHandlerPolicy, BridgeMessagesBecomeDelegateCalls) {
  FakeHandlerDelegate delegate;
  CefRefPtr<ClientHandler> handler = new ClientHandlerStd(&delegate, "");
  CefRefPtr<CefProcessMessage> notify =
      Message(ppx::easy_cef::kJsCallCppMessage, {"JSNotifyCppFunc", "n", "v"});
  EXPECT_TRUE(handler->OnProcessMessageReceived(nullptr, PID_RENDERER, notify));
  // Consumed without an event: another native name, the name alone, nothing.
  EXPECT_TRUE(handler->OnProcessMessageReceived(nullptr, PID_RENDERER,
                                                Message(ppx::easy_cef::kJsCallCppMessage, {"Other", "n"})));
  EXPECT_TRUE(handler->OnProcessMessageReceived(
      nullptr, PID_RENDERER, Message(ppx::easy_cef::kJsCallCppMessage, {"JSNotifyCppFunc"})));
  EXPECT_TRUE(handler->OnProcessMessageReceived(nullptr, PID_RENDERER,
                                                Message(ppx::easy_cef::kJsCallCppMessage, {})));
  CefRefPtr<CefProcessMessage> context = Message(ppx::easy_cef::kContextCreatedMessage, {"http://page/"});
  // The frame id travels as an integer in slot 1, behind the URL; a negative one shows that the
  // sign survives.
  context->GetArgumentList()->SetInt(1, -5);
  // The delegate is told, yet the handler returns false: unlike the script calls above, this
  // message is not reported as consumed.
  EXPECT_FALSE(handler->OnProcessMessageReceived(nullptr, PID_RENDERER, context));
  EXPECT_FALSE(handler->OnProcessMessageReceived(nullptr, PID_RENDERER, Message("SOMETHING_ELSE", {"x"})));
  // The list is exact, so it also proves that the three incomplete or foreign script calls and the
  // unknown message raised nothing.
  EXPECT_THAT(delegate.calls, ElementsAre("OnJSNotify 0 n|BSTR:v", "OnContextCreated 0 -5 http://page/"));

  // A detached handler raises nothing more.
  handler->DetachDelegate();
  // The handler is reference-counted and can outlive its delegate, so late engine calls must not
  // reach it. The same message that raised an event before now leaves the count at 2.
  handler->OnProcessMessageReceived(nullptr, PID_RENDERER, notify);
  handler->OnLoadError(nullptr, nullptr, ERR_FAILED, "failed", "http://x/");
  EXPECT_EQ(2u, delegate.calls.size());
}

// The engine reports ERR_ABORTED, which is -3, for a load that was cancelled or replaced, not for
// a page that failed. The other two errors must arrive in order, with their code and URL.
TEST(ClientHandlerPolicy, AbortedLoadsAreNotReported) {
  FakeHandlerDelegate delegate;
  CefRefPtr<ClientHandler> handler = new ClientHandlerStd(&delegate, "");
  handler->OnLoadError(nullptr, nullptr, ERR_ABORTED, "aborted", "http://a/");
  handler->OnLoadError(nullptr, nullptr, ERR_CONNECTION_REFUSED, "refused", "http://b/");
  // Without a frame there is no "spotify:" page to excuse an unknown scheme.
  handler->OnLoadError(nullptr, nullptr, ERR_UNKNOWN_URL_SCHEME, "scheme", "spotify:x");
  EXPECT_THAT(delegate.calls,
              ElementsAre("OnLoadError " + std::to_string(ERR_CONNECTION_REFUSED) + " http://b/",
                          "OnLoadError -302 spotify:x"));
}

TEST(ClientHandlerPolicy, NavigationProceedsWhateverTheDelegateAnswers) {
  FakeHandlerDelegate delegate;  // answers true
  CefRefPtr<ClientHandler> handler = new ClientHandlerStd(&delegate, "");
  // To the engine false means that the navigation goes on. The delegate is asked and answers true,
  // but that answer has no effect on the result.
  EXPECT_FALSE(handler->OnBeforeBrowse(nullptr, nullptr, CefRequest::Create(), false));
  EXPECT_THAT(delegate.calls, ElementsAre("OnBeforeBrowse"));
}

// --- Through the engine ----------------------------------------------------

class HandlerInEngine : public testing::Test {
 protected:
  // Returns once the page has loaded, when sink_.last_frame_id can be used to run script in it.
  // The URL is kept for the crash tests, which check whether the start page comes back.
  void Open(const std::string& url) {
    url_ = url;
    id_ = OpenBrowser(frame_, sink_, url);
    ASSERT_GT(id_, 0);
    ASSERT_TRUE(sink_.WaitForEvent("OnLoadEnd", url));
  }
  // Runs before the members are destroyed, so the browser is closed while its sink and parent
  // window still exist. The wait for zero root windows keeps one test's windows out of the next
  // one's counts.
  void TearDown() override {
    if (id_ > 0) ppx::easy_cef::CloseBrowser(id_);
    EXPECT_TRUE(PumpUntil([] { return RootWindowCount() == 0u; }));
  }

  TestFrame frame_;
  RecordingSink sink_;
  std::string url_;
  int id_ = -1;
};

TEST_F(HandlerInEngine, PopupsNeverOpenAndAYesLoadsTheTargetInPlace) {
  Open(HtmlUrl("<p>opener</p>"));
  const std::string refused = HtmlUrl("<p>refused</p>");
  const std::string taken = HtmlUrl("<p>taken</p>");
  sink_.popup_answer = false;
  // The URL can stand between single quotes in the script because HtmlUrl encodes a quote as %27.
  ASSERT_TRUE(ppx::easy_cef::AppendJavascript(id_, sink_.last_frame_id, "window.open('" + refused + "');"));
  ASSERT_TRUE(sink_.WaitForEvent("OnBeforePopup", refused));
  sink_.popup_answer = true;
  ASSERT_TRUE(ppx::easy_cef::AppendJavascript(id_, sink_.last_frame_id, "window.open('" + taken + "');"));
  ASSERT_TRUE(sink_.WaitForEvent("OnLoadEnd", taken));
  // Checked after the second target has loaded, so a wrongly accepted first target would have had
  // time to start.
  EXPECT_FALSE(sink_.Has("OnLoadStart", refused));
  EXPECT_EQ(1u, RootWindowCount());
  for (const Event& event : sink_.Events()) {
    if (event.name == "OnBeforePopup") {
      // The question comes on the engine's IO thread while the test thread sets the answer, which
      // is why popup_answer is atomic.
      EXPECT_EQ("IO", event.thread);
    }
  }
}

TEST_F(HandlerInEngine, RequestsCarryTheHeadersTheApplicationAdds) {
  // Set before the browser opens: its first request reads the map on an engine thread, and the map
  // has no lock.
  sink_.headers_to_add = {{"X-Test", "yes"}};
  Open(HtmlUrl("<p>headers</p>"));
  ASSERT_TRUE(sink_.WaitForEvent("OnResourceLoadComplete"));
  EXPECT_TRUE(sink_.Has("OnResourceLoadComplete", "response:text/html; charset=utf-8 request:yes"));
  bool seen = false;
  // The journal also holds requests of other tests, so this page is picked out by the word
  // "headers" in its query. The seen flag makes the test fail when no request matched, instead of
  // passing without a check.
  for (const ServedRequest& request : ServerJournal()) {
    if (request.path == "/html" && request.query.find("headers") != std::string::npos) {
      seen = true;
      EXPECT_EQ("yes", request.Header("X-Test"));
    }
  }
  EXPECT_TRUE(seen);

  // While the library rewrites requests itself the application is not asked.
  sink_.Clear();
  ppx::easy_cef::HttpDnsRewriteEnabled = true;
  const std::string second = HtmlUrl("<p>not asked</p>");
  ppx::easy_cef::LoadURL(id_, second);
  bool loaded = sink_.WaitForEvent("OnLoadEnd", second);
  // The switch holds for the whole process, so it is turned off before the ASSERT below, which
  // would leave the test on failure and keep it on for later tests.
  ppx::easy_cef::HttpDnsRewriteEnabled = false;
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(sink_.Has("OnBeforeResourceLoad"));
}

// Overrides only what it must: the resource hooks keep their empty defaults.
class MinimalSink : public ppx::easy_cef::IPageEvents, public ppx::easy_cef::IBrowserWindowEvents {
 public:
  void OnJSNotify(int, const std::string&, const std::vector<VARIANT>&) override {}
  void OnLoadEnd(int, int, const std::string& url) override {
    // Pages load on an engine thread while the test polls the string, so both sides take the lock.
    std::lock_guard<std::mutex> hold(lock);
    loaded = url;
  }
  void OnBrowserCreated(int browser_id) override { id = browser_id; }
  void OnBrowserClosed(int) override { closed = true; }
  std::mutex lock;
  std::string loaded;
  std::atomic<int> id{-1};
  std::atomic<bool> closed{false};
};

TEST(HandlerDefaults, ASinkWithOnlyTheRequiredEventsSeesPagesLoad) {
  TestFrame frame;
  MinimalSink sink;
  const std::string url = HtmlUrl("<p>minimal</p>");
  ppx::easy_cef::CreateBrowser(frame.holder(), 200, 100, url, &sink, &sink, false, "", -1, -1, -1, -1);
  ASSERT_TRUE(PumpUntil([&] {
    std::lock_guard<std::mutex> hold(sink.lock);
    return sink.loaded == url;
  }));
  // The close event must have arrived by the time this call returns: the next line checks it
  // without waiting, and the sink lives on this function's stack.
  ppx::easy_cef::CloseBrowser(sink.id);
  EXPECT_TRUE(sink.closed);
}

TEST_F(HandlerInEngine, LoadErrorsExceptAbortsAndSpotifyPagesReachThePage) {
  Open(HtmlUrl("<p>errors</p>"));
  // A navigation that a newer one supersedes ends with -3, unreported.
  const std::string slow = ServerUrl("/hold?key=superseded&b=slow");
  const std::string quick = HtmlUrl("<p>quick</p>");
  ppx::easy_cef::LoadURL(id_, slow);
  // The slow navigation must have begun before the quick one is asked for, or there would be
  // nothing to supersede. The server holds its answer until the release at the end, so it cannot
  // finish first.
  ASSERT_TRUE(sink_.WaitForEvent("OnBeforeBrowse", slow));
  ppx::easy_cef::LoadURL(id_, quick);
  ASSERT_TRUE(sink_.WaitForEvent("OnLoadEnd", quick));
  // The system may have the "spotify:" link; the frame then shows it and
  // its -302 is not reported. Another unknown scheme is.
  ppx::easy_cef::LoadURL(id_, "spotify:track:1");
  ppx::easy_cef::LoadURL(id_, "unknownscheme:x");
  ASSERT_TRUE(sink_.WaitForEvent("OnLoadError", "-302 unknownscheme:x"));
  const std::string refused = "http://127.0.0.1:1/";
  ppx::easy_cef::LoadURL(id_, refused);
  // Matches by URL and leaves the code open, since what matters here is that the failed connection
  // is reported at all.
  ASSERT_TRUE(PumpUntil([&] {
    for (const Event& event : sink_.Events()) {
      if (event.name == "OnLoadError" && event.detail.find(refused) != std::string::npos) return true;
    }
    return false;
  }));
  std::vector<std::string> errors;
  for (const Event& event : sink_.Events()) {
    // Keeps the code in front of the first space: "-302 unknownscheme:x" gives "-302".
    if (event.name == "OnLoadError") errors.push_back(event.detail.substr(0, event.detail.find(' ')));
  }
  // Exactly two errors are expected: the unknown scheme, then the failed connection with some code
  // other than -3. A reported abort or "spotify:" failure would make the list longer.
  EXPECT_THAT(errors, ElementsAre("-302", testing::Not("-3")));
  // Uses the same key as the slow URL, so the server can let go of the request it still holds.
  test_support::LoopbackFetch(ServerUrl("/__release?key=superseded"));
}

TEST_F(HandlerInEngine, ARendererCrashAwayFromTheStartPageReloadsIt) {
  Open(HtmlUrl("<p>start</p>"));
  const std::string other = HtmlUrl("<p>other</p>");
  ppx::easy_cef::LoadURL(id_, other);
  ASSERT_TRUE(sink_.WaitForEvent("OnLoadEnd", other));
  // The start page's first OnLoadEnd is already recorded and would end the wait below before any
  // crash.
  sink_.Clear();
  ppx::easy_cef::LoadURL(id_, "chrome://crash");
  // The reload goes to the page the browser was opened with, not to the one showing at the crash.
  // Its OnLoadEnd also renews last_frame_id, which the script call needs.
  ASSERT_TRUE(sink_.WaitForEvent("OnLoadEnd", url_));
  // The page bridge works in the new renderer.
  ASSERT_TRUE(ppx::easy_cef::AppendJavascript(id_, sink_.last_frame_id, "WenroApp.JSNotifyCppFunc('back');"));
  EXPECT_TRUE(sink_.WaitForEvent("OnJSNotify", "back"));
}

TEST_F(HandlerInEngine, ARendererCrashOnTheStartPageItselfDoesNotReloadIt) {
  // It would likely die again, and again.
  Open(HtmlUrl("<p>start-crash</p>"));
  sink_.Clear();
  ClearLog();
  ppx::easy_cef::LoadURL(id_, "chrome://crash");
  // The log line proves that the handler has seen the crash, so the wait that follows measures its
  // reaction and not a crash still to come.
  ASSERT_TRUE(PumpUntil([] { return LogHas("ClientHandler::OnRenderProcessTerminated"); }));
  // A reload starts at once: three seconds show it.
  EXPECT_FALSE(sink_.WaitForEvent("OnLoadStart", url_, 3000));
  EXPECT_FALSE(sink_.Has("OnLoadEnd", url_));
}

// On a windowed browser Hide only takes the size away; the root window sets
// the bounds again after Show.
TEST_F(HandlerInEngine, HidingAWindowedBrowserLeavesItVisibleWithZeroSizeUntilItsBoundsAreSet) {
  Open(HtmlUrl("<p>hide</p>"));
  CefRefPtr<ppx::easy_cef::RootWindow> root = ppx::easy_cef::RootWindow::GetForBrowser(id_);
  ASSERT_TRUE(root.get() != nullptr);
  ppx::easy_cef::BrowserWindow* window =
      static_cast<ppx::easy_cef::RootWindowWin*>(root.get())->browser_window();
  ASSERT_NE(nullptr, window);
  HWND hwnd = window->GetWindowHandle();
  ASSERT_NE(nullptr, hwnd);
  // Measures width and height alone, because GetWindowRect gives screen coordinates that depend on
  // where the parent stands.
  auto size = [hwnd] {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    return std::make_pair(rect.right - rect.left, rect.bottom - rect.top);
  };
  const std::pair<LONG, LONG> placed = size();
  // If the browser had no size to begin with, the zero sizes expected below would prove nothing.
  ASSERT_NE(std::make_pair(0L, 0L), placed);

  window->Hide();
  EXPECT_EQ(std::make_pair(0L, 0L), size());
  EXPECT_TRUE(IsWindowVisible(hwnd));
  window->Show();
  // Show does not remember the earlier size; the caller has to set the bounds again, as done
  // below.
  EXPECT_EQ(std::make_pair(0L, 0L), size());
  EXPECT_TRUE(IsWindowVisible(hwnd));
  window->SetBounds(0, 0, placed.first, placed.second);
  EXPECT_EQ(placed, size());

  // Shown again after something else hid it.
  ShowWindow(hwnd, SW_HIDE);
  // SW_HIDE took away the visibility but not the size, so here Show is enough and no SetBounds is
  // needed.
  window->Show();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_EQ(placed, size());
}

TEST_F(HandlerInEngine, UrlsTravelAsUtf8) {
  Open(HtmlUrl("<p>utf8</p>"));
  const std::string url = HtmlUrl("<script>WenroApp.JSNotifyCppFunc('href', location.href);</script>") +
                          "&x=\xE4\xB8\xAD\xE6\x96\x87";
  // HtmlUrl has encoded the script, but the x value is appended as raw UTF-8 bytes, so the library
  // itself has to carry them through to the engine.
  ppx::easy_cef::LoadURL(id_, url);
  ASSERT_TRUE(sink_.WaitForEvent("OnJSNotify"));
  std::string href;
  for (const Event& event : sink_.Events()) {
    if (event.name == "OnJSNotify") href = event.detail;
  }
  // The engine may show the bytes raw or percent-encoded; both are accepted. A conversion through
  // another code page would change the bytes and match neither.
  const bool raw = href.find("x=\xE4\xB8\xAD\xE6\x96\x87") != std::string::npos;
  const bool escaped = href.find("x=%E4%B8%AD%E6%96%87") != std::string::npos;
  EXPECT_TRUE(raw || escaped) << href;
}

TEST_F(HandlerInEngine, F12OpensTheDeveloperToolsOnKeyDownOnly) {
  Open(HtmlUrl("<p>tools</p>"));
  // The browser's window is the holder's child, and the key messages go to the child inside that
  // one.
  HWND view = GetWindow(GetWindow(frame_.holder(), GW_CHILD), GW_CHILD);
  ASSERT_NE(nullptr, view);
  PostMessageW(view, WM_KEYDOWN, VK_F12, 0x00580001);
  // A key release sets the two top bits, so 0x00580001 becomes 0xC0580001. If the release counted
  // as well, a second tools request would follow the first.
  PostMessageW(view, WM_KEYUP, VK_F12, static_cast<LPARAM>(0xC0580001u));
  ASSERT_TRUE(PumpUntil([] { return RootWindowCount() == 2u; }));
  HWND tools = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    tools = FindWindowW(L"CEF Root Window Class", nullptr);
    return tools != nullptr && IsWindowVisible(tools);
  }));
  // The title may be set after the window appears, so it is polled, not read once.
  EXPECT_TRUE(PumpUntil([&] {
    wchar_t title[64] = {};
    GetWindowTextW(tools, title, 64);
    return std::wstring(title) == L"DevTools";
  }));
  // Keys handed to the handler directly: only a plain or Num Lock press of
  // the F12 virtual key counts.
  CefRefPtr<ClientHandler> handler = HandlerOf(id_);
  ASSERT_TRUE(handler.get() != nullptr);
  CefRefPtr<CefBrowser> browser = ppx::easy_cef::RootWindow::GetForBrowser(id_)->GetBrowser();
  // An added Ctrl or Shift turns the key into another shortcut, even together with Num Lock. The
  // last row has 'A' as its virtual key and 123, the value of VK_F12, as its native code: it must
  // be refused, so the handler has to compare the virtual key.
  const struct {
    cef_key_event_type_t type;
    int windows_key;
    int native_key;
    uint32 modifiers;
    bool handled;
  } keys[] = {
      {KEYEVENT_RAWKEYDOWN, VK_F12, 0x00580001, EVENTFLAG_NONE, true},
      {KEYEVENT_KEYDOWN, VK_F12, 0x00580001, EVENTFLAG_NUM_LOCK_ON, true},
      {KEYEVENT_KEYUP, VK_F12, static_cast<int>(0xC0580001u), EVENTFLAG_NONE, false},
      {KEYEVENT_RAWKEYDOWN, VK_F12, 0x00580001, EVENTFLAG_CONTROL_DOWN, false},
      {KEYEVENT_RAWKEYDOWN, VK_F12, 0x00580001, EVENTFLAG_NUM_LOCK_ON | EVENTFLAG_SHIFT_DOWN, false},
      {KEYEVENT_RAWKEYDOWN, 'A', 123, EVENTFLAG_NONE, false},
  };
  for (const auto& key : keys) {
    SCOPED_TRACE(testing::Message() << key.type << " " << key.windows_key << " " << key.modifiers);
    CefKeyEvent event;
    event.type = key.type;
    event.windows_key_code = key.windows_key;
    event.native_key_code = key.native_key;
    event.modifiers = key.modifiers;
    EXPECT_EQ(key.handled, handler->OnKeyEvent(browser, event, nullptr));
  }
  // The tools are open already: the engine only focuses them, and the root
  // windows asked for meanwhile never get a browser and are dropped.
  PumpUntil([] { return false; }, 500);
  // The two handled presses each ask for a window, so the count may rise above 2 for a while. The
  // half second before this gives them time to appear; without it the count could be 2 simply
  // because they were not made yet.
  EXPECT_TRUE(PumpUntil([] { return RootWindowCount() == 2u; }));

  ppx::easy_cef::CloseDevTools(id_);
  EXPECT_TRUE(PumpUntil([] { return RootWindowCount() == 1u; }));
  EXPECT_FALSE(IsWindow(tools));

  // Open again, then close the page's browser: its tools go with it, and the
  // last browser's going is told.
  ppx::easy_cef::ShowDevTools(id_);
  ASSERT_TRUE(PumpUntil([] { return RootWindowCount() == 2u; }));
  // Earlier tests have left events in this sink, so the count is taken before closing and must
  // then grow by exactly one. That one event covers the page and its tools together.
  const int all_closed = FirstSink().Count("OnAllBrowsersClosed");
  ppx::easy_cef::CloseBrowser(id_);
  // Tells TearDown that this browser is already closed.
  id_ = -1;
  EXPECT_TRUE(PumpUntil([] { return RootWindowCount() == 0u; }));
  EXPECT_TRUE(PumpUntil([&] { return FirstSink().Count("OnAllBrowsersClosed") == all_closed + 1; }));
}

TEST_F(HandlerInEngine, WithoutTheResourcesPackNoToolsOpen) {
  Open(HtmlUrl("<p>no pack</p>"));
  wchar_t exe[MAX_PATH];
  // The pack is looked for next to libcef.dll, so the path is that of the library, not of the test
  // program.
  GetModuleFileNameW(GetModuleHandleW(L"libcef.dll"), exe, MAX_PATH);
  std::wstring folder(exe);
  // The + 1 keeps the final backslash, so the file names can be appended directly.
  folder = folder.substr(0, folder.find_last_of(L'\\') + 1);
  const std::wstring pack = folder + L"devtools_resources.pak";
  const std::wstring aside = folder + L"devtools_resources.pak.aside";
  ASSERT_TRUE(MoveFileW(pack.c_str(), aside.c_str()));
  EXPECT_FALSE(ppx::easy_cef::HasDevToolsResources());
  ppx::easy_cef::ShowDevTools(id_);
  // A tools window would appear with some delay, so messages run for half a second before the
  // count is trusted.
  PumpUntil([] { return false; }, 500);
  EXPECT_EQ(1u, RootWindowCount());
  // The checks between the two moves are EXPECTs, so a failed one still reaches this line and the
  // pack is put back for later tests.
  ASSERT_TRUE(MoveFileW(aside.c_str(), pack.c_str()));
  // The answer changes within one process, so it must come from the disk at the time of the call
  // and not from a value kept since start-up.
  EXPECT_TRUE(ppx::easy_cef::HasDevToolsResources());
}

}  // namespace
}  // namespace browser_test
