// What one page does cannot reach another browser's page: each browser has a
// renderer of its own, so a page whose work never ends (inside a built-in,
// in its parsing and layout, or in timers that hog their thread) costs its
// own browser alone, and the others' pages keep answering their bridge.
#include <windows.h>

#include <tlhelp32.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "include/cef_browser.h"
#include "include/wrapper/cef_closure_task.h"
#include "tests/engine/browser/test_client.h"

namespace engine_test {
namespace {

// Every call is answered: a round trip that does not come within this is
// held by another page (one that never returns holds for ever). Not a
// measure of speed, which bench_engine_isolation takes: the bound leaves a
// loaded 2-core machine, with every hog's renderer on it, room to spare.
constexpr DWORD kAnswerWithinMs = 30000;
// Long enough for the renderer's watch (its bound lowered for the tests) to
// end a renderer that stopped answering, and for a hog's callbacks to come
// round a few times, on a loaded machine; a quiet one ends well before.
constexpr DWORD kRunawayWindowMs = 120000;

// The running processes this program started from its own executable: its
// renderers.
std::vector<DWORD> RendererProcesses() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  const wchar_t* slash = wcsrchr(path, L'\\');
  const std::wstring own = slash ? slash + 1 : path;
  std::vector<DWORD> found;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return found;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
    if (entry.th32ParentProcessID == GetCurrentProcessId() && _wcsicmp(entry.szExeFile, own.c_str()) == 0)
      found.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return found;
}

// A page that answers the bridge: native -> page -> native.
const char kQuietPage[] =
    "<p>quiet</p><script>window.onCall = function (n) { EngineTest.Ping('answer', n); };</script>";

// One round trip through |browser|'s page; false when it never came (within
// kAnswerWithinMs).
bool RoundTrip(CefRefPtr<TestClient> client, CefRefPtr<CefBrowser> browser, int n, DWORD* took) {
  const std::string tag = std::to_string(n);
  CefRefPtr<CefProcessMessage> call = CefProcessMessage::Create("call");
  call->GetArgumentList()->SetString(0, tag);
  const ULONGLONG start = GetTickCount64();
  if (!browser->SendProcessMessage(PID_RENDERER, call)) return false;
  const bool answered = client->WaitForEvent("message:ping", "answer," + tag, kAnswerWithinMs);
  *took = static_cast<DWORD>(GetTickCount64() - start);
  return answered;
}

TEST(BrowserIsolation, ARunawayPageEndsAloneAndTheOtherPagesKeepAnswering) {
  enum class End {
    // Its renderer stops answering and is ended, or, on a machine fast
    // enough, the work ends first (the regular expression engine has a step
    // limit; a big page's parse and layout may end within the watch) and the
    // load ends.
    kRendererEndedOrLoads,
    kKeepsHogging,  // its timers hog its renderer's thread for as long as it lives
    kLoads,         // its load ends (the page shown or refused)
  };
  struct Case {
    const char* name;
    std::string url;
    End end;
  };
  // The first shape's joined string is small: its twenty million missing
  // elements take the time. The big page stands for any page whose parse and
  // layout outlast the watch; the browser process looks through it for its
  // resources too, and the script after its body must still be fetched. The mutated page nests twenty
  // thousand elements where only the parser sees them; it is refused, quickly.
  const Case cases[] = {
      {"a built-in that runs on", HtmlUrl("<script>new Array(20000001).join('x');</script>"),
       End::kRendererEndedOrLoads},
      {"a regular expression that backtracks",
       HtmlUrl("<script>/(a+)+$/.test(new Array(41).join('a') + 'b');</script>"), End::kRendererEndedOrLoads},
      {"a timer busy 4.5 s at every turn",
       HtmlUrl("<script>setInterval(function () { var end = Date.now() + 4500; while (Date.now() < end) {} },"
               " 0);</script>"),
       End::kKeepsHogging},
      {"a timer that never returns", HtmlUrl("<script>setInterval(function () { for (;;) {} }, 0);</script>"),
       End::kKeepsHogging},
      {"a 20 MB page",
       ServerUrl("/repeat?b=%3Cdiv%3Ea%20few%20words%3C/div%3E&n=800000"
                 "&tail=%3Cscript%20src=%22/html?b=big-page-tail%22%3E%3C/script%3E"),
       End::kRendererEndedOrLoads},
      {"a mutated launcher page", ServerUrl("/pages/mutated-launcher-page.html"), End::kLoads},
  };

  ParentWindow parent;
  CefRefPtr<TestClient> quiet = new TestClient();
  const std::string quiet_url = HtmlUrl(kQuietPage);
  CefRefPtr<CefBrowser> quiet_browser = OpenWindowed(quiet, parent.hwnd(), quiet_url);
  ASSERT_TRUE(quiet->WaitForEvent("OnLoadEnd", quiet_url + " 200"));

  // Every shape at once, each in a browser of its own.
  std::vector<CefRefPtr<TestClient>> runaways;
  for (const Case& row : cases) {
    CefRefPtr<TestClient> client = new TestClient();
    OpenWindowed(client, parent.hwnd(), row.url);
    runaways.push_back(client);
  }
  auto all_ended = [&] {
    for (size_t i = 0; i < runaways.size(); ++i) {
      const bool loaded = runaways[i]->Has("OnLoadEnd");
      const bool ended = runaways[i]->Has("OnRenderProcessTerminated");
      switch (cases[i].end) {
        case End::kRendererEndedOrLoads:
          if (!ended && !loaded) return false;
          break;
        case End::kKeepsHogging:
        case End::kLoads:
          if (!loaded) return false;
          break;
      }
    }
    return true;
  };

  // The quiet page answers every call in time while the others run away,
  // until the last runaway renderer has been ended.
  const ULONGLONG start = GetTickCount64();
  int n = 0;
  while (!all_ended() && GetTickCount64() - start < kRunawayWindowMs) {
    DWORD took = 0;
    ASSERT_TRUE(RoundTrip(quiet, quiet_browser, ++n, &took))
        << "round trip " << n << " after " << (GetTickCount64() - start) << " ms took " << took << " ms";
  }
  EXPECT_TRUE(all_ended()) << "every runaway page ended as expected within " << kRunawayWindowMs << " ms";

  for (size_t i = 0; i < runaways.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const int ended = runaways[i]->Count("OnRenderProcessTerminated");
    switch (cases[i].end) {
      case End::kRendererEndedOrLoads:
        if (ended == 0) break;  // it gave up by itself
        EXPECT_EQ(ended, 1) << "its owner hears of it once";
        EXPECT_TRUE(runaways[i]->Has("OnRenderProcessTerminated",
                                     std::to_string(static_cast<int>(TS_PROCESS_WAS_KILLED))));
        break;
      case End::kKeepsHogging:
      case End::kLoads:
        EXPECT_EQ(ended, 0) << "its renderer still answers the watch between callbacks";
        break;
    }
  }

  // Afterwards too; and the quiet page was never touched.
  for (int i = 0; i < 3; ++i) {
    DWORD took = 0;
    EXPECT_TRUE(RoundTrip(quiet, quiet_browser, ++n, &took));
  }
  EXPECT_FALSE(quiet->Has("OnRenderProcessTerminated"));
  bool tail_fetched = false;
  for (const ServedRequest& request : ServerJournal())
    tail_fetched =
        tail_fetched || (request.path == "/html" && request.query.find("big-page-tail") != std::string::npos);
  EXPECT_TRUE(tail_fetched) << "the script after the big page's body was fetched";
  EXPECT_EQ(quiet->Count("OnLoadEnd"), 1);

  // Each renderer ends with its browser, a hog's too, busy as it is.
  for (CefRefPtr<TestClient>& client : runaways) CloseAndWait(client);
  CloseAndWait(quiet);
  EXPECT_TRUE(PumpUntil([] { return RendererProcesses().empty(); }, 20000))
      << RendererProcesses().size() << " renderers left behind";
}

// A page's scan for its resources never waits for a thread every browser
// shares: with the engine's file thread held (another browser's long scan
// once queued there, and a slow file read still does), a page that names a
// script loads, script and all.
TEST(BrowserIsolation, APageLoadsWhileTheSharedFileThreadIsHeld) {
  struct Hold {
    HANDLE holding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Hold() {
      CloseHandle(holding);
      CloseHandle(release);
    }
  };
  auto hold = std::make_shared<Hold>();
  ASSERT_TRUE(CefPostTask(TID_FILE, base::Bind(
                                        [](std::shared_ptr<Hold> held) {
                                          SetEvent(held->holding);
                                          WaitForSingleObject(held->release, 120000);
                                        },
                                        hold)));
  ASSERT_EQ(WaitForSingleObject(hold->holding, 30000), WAIT_OBJECT_0);

  ResetServerJournal();
  ParentWindow parent;
  CefRefPtr<TestClient> client = new TestClient();
  const std::string url = HtmlUrl("<p>small</p><script src=\"/html?b=file-thread-held\"></script>");
  OpenWindowed(client, parent.hwnd(), url);
  const bool loaded = client->WaitForEvent("OnLoadEnd", url + " 200", 60000);
  SetEvent(hold->release);
  EXPECT_TRUE(loaded) << "the load waited for the file thread";
  bool script_fetched = false;
  for (const ServedRequest& request : ServerJournal())
    script_fetched = script_fetched || request.query.find("file-thread-held") != std::string::npos;
  EXPECT_TRUE(script_fetched);
  CloseAndWait(client);
}

}  // namespace
}  // namespace engine_test
