/*
 * Supplies what the browser tests share: page addresses, a parent window, an event recorder and a
 * copy of the engine's log. A page's HTML travels inside its URL, so a test can wait for that same
 * string in later load events. OpenBrowser ties the pieces together: it creates the browser in a
 * TestFrame's holder and returns once the sink has recorded the creation. Log lines are collected
 * after InstallLogHook has run, and the functions that read or clear them share one lock with the
 * hook.
 */
#include "tests/browser/browser_test_support.h"

#include <cstdio>
#include <cstdlib>

#include "include/base/cef_logging.h"
#include "include/cef_task.h"
#include "tests/support/loopback_fetch.h"

namespace browser_test {

namespace {

// What the hook collects. Never destroyed: lines come from engine threads and
// from static destructors until the process ends.
struct HookedLog {
  std::mutex lock;
  std::vector<std::string> lines;
};

HookedLog& Log() {
  static HookedLog* log = new HookedLog;
  return *log;
}

// Set by InstallLogHook. A process that ends before that, as a renderer does in main, collects no
// lines, so the exit check must leave it alone.
std::atomic<bool> g_hooked{false};

void LogHook(int /*severity*/, const char* /*file*/, int /*line*/, const char* message) {
  HookedLog& log = Log();
  std::lock_guard<std::mutex> hold(log.lock);
  log.lines.push_back(message != nullptr ? message : "");
}

// Made before the program's entry function, so it goes at exit after
// everything made later, the library's process-wide objects among them: by
// then those must have gone (and logged so), or at exit they would log
// through a hook whose owner has gone.
struct ExitOrderCheck {
  // Runs while the process is already exiting, when a test result can no longer be changed; _Exit
  // is what still turns the exit code into a failure.
  ~ExitOrderCheck() {
    if (!g_hooked.load()) return;
    if (LogHas("ppx::easy_cef::CCefCookierCompelet::~CCefCookierCompelet")) return;
    std::printf(
        "[  FAILED  ] at exit: the library's process-wide cookie objects outlived the objects made "
        "before the library started\n");
    // _Exit need not flush stdio buffers, so without this the message could be lost.
    std::fflush(stdout);
    std::_Exit(1);
  }
} g_exit_order_check;

}  // namespace

std::string ServerUrl(const std::string& path) {
  const char* address = getenv("VELLOMO_PAGE_SERVER");
  return "http://" + std::string(address != nullptr ? address : "") + path;
}

// Percent-encodes each byte outside the unreserved set: "<p>" becomes "%3Cp%3E". The unsigned char
// matters, since a negative value is invalid for isalnum and would print as more than two hex
// digits.
std::string HtmlUrl(const std::string& html) {
  std::string escaped;
  for (unsigned char c : html) {
    if (isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      escaped += static_cast<char>(c);
    } else {
      char part[4];
      snprintf(part, sizeof(part), "%%%02X", c);
      escaped += part;
    }
  }
  return ServerUrl("/html?b=" + escaped);
}

std::vector<ServedRequest> ServerJournal() {
  return test_support::FetchServerJournal(ServerUrl("/__journal"));
}

void InstallLogHook() {
  g_hooked.store(true);
  cef_set_log_hook(LogHook);
}

std::vector<std::string> LogLines() {
  HookedLog& log = Log();
  std::lock_guard<std::mutex> hold(log.lock);
  return log.lines;
}

// Searches a copy of the lines, so the lock is free during the search. LogLines takes that lock,
// which is not recursive: never call this while holding it.
bool LogHas(const std::string& text) {
  for (const std::string& line : LogLines()) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

void ClearLog() {
  HookedLog& log = Log();
  std::lock_guard<std::mutex> hold(log.lock);
  log.lines.clear();
}

TestFrame::TestFrame(int width, int height) {
  // The outer window is larger than the holder to leave room for its borders and caption: a 400 by
  // 300 holder gets a 440 by 360 frame.
  Create(nullptr, L"browser test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 0, width + 40,
         height + 60);
  holder_ = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                            GetHWND(), nullptr, GetModuleHandleW(nullptr), nullptr);
}

TestFrame::~TestFrame() {
  // Destroying the frame destroys its child holder_ too, so that handle needs no call of its own.
  if (GetHWND() != nullptr) DestroyWindow(GetHWND());
}

std::string VariantText(const VARIANT& value) {
  char text[64];
  switch (value.vt) {
    case VT_I4:
      return "I4:" + std::to_string(value.lVal);
    case VT_R8:
      snprintf(text, sizeof(text), "R8:%g", value.dblVal);
      return text;
    case VT_BOOL:
      // Prints the stored number as it is: VARIANT_TRUE gives "BOOL:-1", a plain 1 gives "BOOL:1".
      return "BOOL:" + std::to_string(value.boolVal);
    case VT_BSTR:
      return "BSTR:" + ppx::easy_cef::VariantToString(&value);
    case VT_EMPTY:
      return "EMPTY";
    default:
      return "VT:" + std::to_string(value.vt);
  }
}

RecordingSink::RecordingSink() {}

RecordingSink::~RecordingSink() {}

int RecordingSink::browser_id() {
  for (const Event& event : Events()) {
    if (event.name == "OnBrowserCreated") return event.browser_id;
  }
  return -1;
}

void RecordingSink::OnJSNotify(int browser_id, const std::string& name, const std::vector<VARIANT>& args) {
  std::string detail = name;
  for (const VARIANT& arg : args) detail += "|" + VariantText(arg);
  // Recorded before the wait below, so a test can see the event and know that this thread is about
  // to block. The wait ends after 60 seconds even if release is never signalled.
  Record("OnJSNotify", detail, browser_id);
  if (!block_on_notify.empty() && name == block_on_notify && release != nullptr) {
    WaitForSingleObject(release, 60000);
  }
}

void RecordingSink::OnLoadEnd(int browser_id, int frame_id, const std::string& frame_url) {
  // Set before the event is recorded, so a test woken by the record finds this load's frame id.
  last_frame_id = frame_id;
  Record("OnLoadEnd", frame_url, browser_id);
}

void RecordingSink::OnLoadStart(int browser_id, int /*frame_id*/, const std::string& frame_url) {
  Record("OnLoadStart", frame_url, browser_id);
}

void RecordingSink::OnLoadError(int browser_id, int /*frame_id*/, int error_code,
                                const std::string& /*error_text*/, const std::string& failed_url) {
  Record("OnLoadError", std::to_string(error_code) + " " + failed_url, browser_id);
}

void RecordingSink::OnBrowserCreated(int browser_id) { Record("OnBrowserCreated", "", browser_id); }

void RecordingSink::OnContextCreated(int browser_id, int /*frame_id*/, const std::string& frame_url) {
  Record("OnContextCreated", frame_url, browser_id);
}

void RecordingSink::OnBrowserClosed(int browser_id) { Record("OnBrowserClosed", "", browser_id); }

void RecordingSink::OnAllBrowsersClosed() { Record("OnAllBrowsersClosed", "", 0); }

bool RecordingSink::OnBeforePopup(int browser_id, const std::string& target_url) {
  Record("OnBeforePopup", target_url, browser_id);
  return popup_answer.load();
}

bool RecordingSink::OnBeforeBrowse(int browser_id, const std::string& url) {
  Record("OnBeforeBrowse", url, browser_id);
  return false;
}

void RecordingSink::OnAddressChange(const std::string& url) { Record("OnAddressChange", url, 0); }

void RecordingSink::OnResourceLoadComplete(int browser_id, const std::string& /*frame_url*/,
                                           const ppx::easy_cef::HeaderMultimap& request_headers,
                                           const ppx::easy_cef::HeaderMultimap& response_headers) {
  std::string detail;
  auto type = response_headers.find("Content-Type");
  detail += "response:" + (type != response_headers.end() ? type->second : std::string());
  auto test = request_headers.find("X-Test");
  detail += " request:" + (test != request_headers.end() ? test->second : std::string());
  Record("OnResourceLoadComplete", detail, browser_id);
}

void RecordingSink::OnBeforeResourceLoad(int browser_id, const std::string& frame_url,
                                         std::map<std::string, std::string>& headers) {
  // Replaces the whole map: whatever the library passed in is dropped, and an empty headers_to_add
  // leaves no headers.
  headers = headers_to_add;
  Record("OnBeforeResourceLoad", frame_url, browser_id);
}

int OpenBrowser(TestFrame& frame, RecordingSink& sink, const std::string& url, int width, int height) {
  // One sink serves both interfaces, so page and window events land in a single record.
  ppx::easy_cef::CreateBrowser(frame.holder(), width, height, url, &sink, &sink, false, "", 255, 255, 255,
                               255);
  if (!sink.WaitForEvent("OnBrowserCreated")) return -1;
  return sink.browser_id();
}

}  // namespace browser_test

namespace browser_test {

RecordingSink& FirstSink() {
  static RecordingSink* sink = new RecordingSink();
  return *sink;
}

void MakeFirstSink() {
  TestFrame frame;
  int id = OpenBrowser(frame, FirstSink(), "about:blank");
  ppx::easy_cef::CloseBrowser(id);
  // Drops this browser's own events, so the tests start with an empty record.
  FirstSink().Clear();
}

}  // namespace browser_test
