// One page's hogging timers against another browser's bridge: the round trip
// page -> native -> browser process -> native -> page of a quiet browser,
// while a second browser's page runs a timer that holds its thread (4.5 s of
// work at every turn, or a loop the script limit ends), against the same
// trips while that page idles. Project (hog running) and peer (hog stopped)
// alternate in rounds; each prints the median and p99 of its trips and the
// spread of the rounds' p99. Target: p99 <= 50 ms beside a hog. Two more rows:
// the same beside a third browser that loads a 10 MB page (its scan for
// resources included), closed after the trips, against the trips with no
// such browser, and one beside a silent renderer: a third browser's
// renderer frozen (it reads nothing) while the engine's UI thread has just
// handed it 8 MB (target: p99 <= 1 s beside it). Run by hand:
//   tools/wine/session.sh /usr/lib/wine/wine64 build/x86_64/bench/bench_engine_isolation.exe [rounds] [trips]
//   [scan] (the big page's row alone)
// The program is its own renderer.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/cef_task.h"
#include "include/cef_v8.h"
#include "include/wrapper/cef_closure_task.h"
#include "tests/support/process_test_support.h"

namespace {

const char kTrip[] = "bench.trip";        // renderer -> browser: the page asked
const char kBack[] = "bench.back";        // browser -> renderer: the answer
const char kRun[] = "bench.run";          // browser -> renderer: 0 trips to make
const char kSamples[] = "bench.samples";  // renderer -> browser: the trips' seconds
const char kStopped[] = "bench.stopped";  // renderer -> browser: the hog stopped
const char kWhoAmI[] = "bench.whoami";    // browser -> renderer: tell your process id
const char kPid[] = "bench.pid";          // renderer -> browser: 0 its process id
const char kBulk[] = "bench.bulk";        // browser -> renderer: 0 megabytes of text

const char kQuietPage[] =
    "<p>quiet</p><script>var left = 0;"
    "window.run = function (n) { left = n; Bench.Send(); };"
    "window.onBack = function () { Bench.Done(); if (--left > 0) Bench.Send(); else Bench.Report(); };"
    "</script>";
const char kHogPage[] =
    "<p>hog</p><script>var hog = null;"
    "window.startHog = function (endless) { hog = setInterval(endless ? function () { for (;;) {} } :"
    " function () { var end = Date.now() + 4500; while (Date.now() < end) {} }, 0); };"
    "window.stopHog = function () { clearInterval(hog); Bench.Stopped(); };"
    "</script>";

// --- Renderer -------------------------------------------------------------

double g_sent_at = 0;           // renderer thread
std::vector<double> g_samples;  // renderer thread

void SendToBrowser(const char* name) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (context) context->GetBrowser()->SendProcessMessage(PID_BROWSER, CefProcessMessage::Create(name));
}

class BenchHandler : public CefV8Handler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList&, CefRefPtr<CefV8Value>&,
               CefString&) override {
    if (name == "Send") {
      g_sent_at = bench::Now();
      SendToBrowser(kTrip);
    } else if (name == "Done") {
      g_samples.push_back(bench::Now() - g_sent_at);
    } else if (name == "Report") {
      CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kSamples);
      for (size_t i = 0; i < g_samples.size(); ++i) message->GetArgumentList()->SetDouble(i, g_samples[i]);
      g_samples.clear();
      CefV8Context::GetCurrentContext()->GetBrowser()->SendProcessMessage(PID_BROWSER, message);
    } else if (name == "Stopped") {
      SendToBrowser(kStopped);
    } else {
      return false;
    }
    return true;
  }
  IMPLEMENT_REFCOUNTING(BenchHandler);
};

// Calls the page's function |name| with |argument|.
void CallPage(CefRefPtr<CefBrowser> browser, const char* name, CefRefPtr<CefV8Value> argument) {
  CefRefPtr<CefV8Context> context = browser->GetMainFrame()->GetV8Context();
  if (!context || !context->Enter()) return;
  CefRefPtr<CefV8Value> function = context->GetGlobal()->GetValue(name);
  if (function && function->IsFunction()) {
    CefV8ValueList arguments;
    if (argument) arguments.push_back(argument);
    function->ExecuteFunction(nullptr, arguments);
  }
  context->Exit();
}

class BenchApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnWebKitInitialized() override {
    CefRegisterExtension("v8/bench",
                         "var Bench = {};(function(){"
                         " Bench.Send = function() { native function Send(); return Send(); };"
                         " Bench.Done = function() { native function Done(); return Done(); };"
                         " Bench.Report = function() { native function Report(); return Report(); };"
                         " Bench.Stopped = function() { native function Stopped(); return Stopped(); };"
                         "})();",
                         new BenchHandler());
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName() == kBack) {
      CallPage(browser, "onBack", nullptr);
    } else if (message->GetName() == kRun) {
      CallPage(browser, "run", CefV8Value::CreateInt(message->GetArgumentList()->GetInt(0)));
    } else if (message->GetName() == kWhoAmI) {
      CefRefPtr<CefProcessMessage> pid = CefProcessMessage::Create(kPid);
      pid->GetArgumentList()->SetInt(0, static_cast<int>(GetCurrentProcessId()));
      browser->SendProcessMessage(PID_BROWSER, pid);
    } else {
      return false;
    }
    return true;
  }
  IMPLEMENT_REFCOUNTING(BenchApp);
};

// --- Browser process -----------------------------------------------------------

class BenchClient : public CefClient, public CefLifeSpanHandler, public CefLoadHandler {
 public:
  BenchClient()
      : created(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        loaded(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        samples_ready(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        stopped(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        closed(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        pid_ready(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~BenchClient() override {
    for (HANDLE event : {created, loaded, samples_ready, stopped, closed, pid_ready}) CloseHandle(event);
  }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override {
    browser = b;
    SetEvent(created);
  }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override {
    browser = nullptr;
    SetEvent(closed);
  }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { SetEvent(loaded); }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> from, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    const std::string name = message->GetName().ToString();
    if (name == kTrip) {
      from->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create(kBack));
    } else if (name == kSamples) {
      std::lock_guard<std::mutex> hold(lock);
      samples.clear();
      CefRefPtr<CefListValue> args = message->GetArgumentList();
      for (size_t i = 0; i < args->GetSize(); ++i) samples.push_back(args->GetDouble(i));
      SetEvent(samples_ready);
    } else if (name == kStopped) {
      SetEvent(stopped);
    } else if (name == kPid) {
      renderer_pid = static_cast<DWORD>(message->GetArgumentList()->GetInt(0));
      SetEvent(pid_ready);
    } else {
      return false;
    }
    return true;
  }

  CefRefPtr<CefBrowser> browser;
  HANDLE created, loaded, samples_ready, stopped, closed, pid_ready;
  std::atomic<DWORD> renderer_pid{0};
  std::mutex lock;
  std::vector<double> samples;
  IMPLEMENT_REFCOUNTING(BenchClient);
};

CefRefPtr<CefBrowser> Create(CefRefPtr<BenchClient> client) {
  CefWindowInfo info;
  info.SetAsPopup(nullptr, "bench");
  info.style &= ~WS_VISIBLE;
  if (!CefBrowserHost::CreateBrowser(info, client.get(), "about:blank", CefBrowserSettings(), nullptr) ||
      WaitForSingleObject(client->created, 30000) != WAIT_OBJECT_0) {
    return nullptr;
  }
  return client->browser;
}

CefRefPtr<CefBrowser> Open(CefRefPtr<BenchClient> client, const char* html) {
  if (!Create(client)) return nullptr;
  ResetEvent(client->loaded);
  client->browser->GetMainFrame()->LoadString(html, "http://bench.local/");
  if (WaitForSingleObject(client->loaded, 30000) != WAIT_OBJECT_0) return nullptr;
  return client->browser;
}

// About 10 MB of elements and attributes, with a few scripts to find (the
// host does not exist: those loads fail fast).
std::string BigPage() {
  std::string page = "<html><head><script src=\"/a.js\"></script></head><body>";
  const std::string piece =
      "<div class=\"row\" data-a=\"1\" data-b=\"two\" title=\"a &amp; b\"><span id=s>text</span></div>\n";
  while (page.size() < 10 * 1024 * 1024) page += piece;
  return page + "<script src=\"/b.js\"></script></body></html>";
}

// |trips| round trips of the quiet page; empty when they did not come back.
std::vector<double> Trips(CefRefPtr<BenchClient> quiet, int trips) {
  CefRefPtr<CefProcessMessage> run = CefProcessMessage::Create(kRun);
  run->GetArgumentList()->SetInt(0, trips);
  quiet->browser->SendProcessMessage(PID_RENDERER, run);
  if (WaitForSingleObject(quiet->samples_ready, 120000) != WAIT_OBJECT_0) return {};
  std::lock_guard<std::mutex> hold(quiet->lock);
  return quiet->samples;
}

// Opens a browser, freezes its renderer and hands it 8 MB from the engine's
// UI thread; the renderer's process (to end after the trips), or null.
HANDLE OpenSilent(CefRefPtr<BenchClient> silent) {
  if (!Open(silent, "<p>silent</p>")) return nullptr;
  silent->browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create(kWhoAmI));
  if (WaitForSingleObject(silent->pid_ready, 30000) != WAIT_OBJECT_0) return nullptr;
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, silent->renderer_pid);
  if (process == nullptr) return nullptr;
  if (!ppx_test::FreezeProcess(silent->renderer_pid)) {
    CloseHandle(process);
    return nullptr;
  }
  CefPostTask(TID_UI, base::Bind(
                          [](CefRefPtr<CefBrowser> browser) {
                            CefRefPtr<CefProcessMessage> bulk = CefProcessMessage::Create(kBulk);
                            bulk->GetArgumentList()->SetString(0, std::string(8 << 20, 'x'));
                            browser->SendProcessMessage(PID_RENDERER, bulk);
                          },
                          silent->browser));
  return process;
}

double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(fraction * values.size()))];
}

void PrintSide(const char* label, const std::vector<double>& all, const std::vector<double>& round_p99) {
  const bench::Rounds spread = bench::Summarise(round_p99);
  std::printf("  %-12s median %.2f ms, p99 %.2f ms (rounds' p99 %.2f-%.2f ms), %zu trips\n", label,
              Percentile(all, 0.5) * 1000, Percentile(all, 0.99) * 1000, spread.fastest * 1000,
              spread.slowest * 1000, all.size());
}

}  // namespace

int main(int argc, char** argv) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  CefRefPtr<BenchApp> app = new BenchApp;
  int code = CefExecuteProcess(CefMainArgs(instance), app.get(), nullptr);
  if (code >= 0) return code;
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const int trips = argc > 2 ? std::max(10, atoi(argv[2])) : 200;

  CefSettings settings;
  settings.multi_threaded_message_loop = 1;
  settings.log_severity = LOGSEVERITY_ERROR;
  if (!CefInitialize(CefMainArgs(instance), settings, app.get(), nullptr)) {
    std::printf("CefInitialize failed\n");
    return 1;
  }
  CefRefPtr<BenchClient> quiet = new BenchClient;
  CefRefPtr<BenchClient> hog = new BenchClient;
  if (!Open(quiet, kQuietPage) || !Open(hog, kHogPage)) {
    std::printf("the pages did not load within 30 s\n");
    CefShutdown();
    return 1;
  }
  Trips(quiet, trips);  // warm-up
  bool met = true;
  const bool scan_only = argc > 3 && std::string(argv[3]) == "scan";
  for (int endless = 0; endless < 2 && !scan_only; ++endless) {
    std::printf("%s:\n", endless ? "hog: a timer the script limit ends (5 s a turn)"
                                 : "hog: a timer busy 4.5 s at every turn");
    std::vector<double> with_hog, without_hog, p99_with, p99_without;
    for (int round = 0; round < rounds; ++round) {
      hog->browser->GetMainFrame()->ExecuteJavaScript(endless ? "startHog(true);" : "startHog(false);", "",
                                                      0);
      Sleep(100);  // let its first turn begin
      std::vector<double> project = Trips(quiet, trips);
      hog->browser->GetMainFrame()->ExecuteJavaScript("stopHog();", "", 0);
      if (WaitForSingleObject(hog->stopped, 30000) != WAIT_OBJECT_0) std::printf("  the hog did not stop\n");
      std::vector<double> peer = Trips(quiet, trips);
      if (project.empty() || peer.empty()) {
        std::printf("  round trips did not come back within 120 s\n");
        met = false;
        break;
      }
      with_hog.insert(with_hog.end(), project.begin(), project.end());
      without_hog.insert(without_hog.end(), peer.begin(), peer.end());
      p99_with.push_back(Percentile(project, 0.99));
      p99_without.push_back(Percentile(peer, 0.99));
    }
    PrintSide("beside hog", with_hog, p99_with);
    PrintSide("hog stopped", without_hog, p99_without);
    const bool ok = !with_hog.empty() && Percentile(with_hog, 0.99) <= 0.050;
    std::printf("  target p99 <= 50 ms beside the hog: %s\n", ok ? "met" : "missed");
    met = met && ok;
  }
  {
    // A big page's load beside the quiet one, in a browser opened for the
    // round and closed after the trips (which cancels a scan under way).
    std::printf("beside a browser loading a 10 MB page:\n");
    const std::string big = BigPage();
    std::vector<double> with_scan, without_scan, p99_with, p99_without;
    for (int round = 0; round < rounds; ++round) {
      CefRefPtr<BenchClient> scanner = new BenchClient;
      if (!Create(scanner)) {
        std::printf("  the big page's browser was not created within 30 s\n");
        met = false;
        break;
      }
      scanner->browser->GetMainFrame()->LoadString(big, "http://bench.local/big");
      std::vector<double> project = Trips(quiet, trips);
      scanner->browser->GetHost()->CloseBrowser(true);
      if (WaitForSingleObject(scanner->closed, 30000) != WAIT_OBJECT_0)
        std::printf("  the big page's browser did not close within 30 s\n");
      std::vector<double> peer = Trips(quiet, trips);
      if (project.empty() || peer.empty()) {
        std::printf("  round trips did not come back within 120 s\n");
        met = false;
        break;
      }
      with_scan.insert(with_scan.end(), project.begin(), project.end());
      without_scan.insert(without_scan.end(), peer.begin(), peer.end());
      p99_with.push_back(Percentile(project, 0.99));
      p99_without.push_back(Percentile(peer, 0.99));
    }
    PrintSide("beside scan", with_scan, p99_with);
    PrintSide("no big page", without_scan, p99_without);
    const bool ok = !with_scan.empty() && Percentile(with_scan, 0.99) <= 0.050;
    std::printf("  target p99 <= 50 ms beside the big page: %s\n", ok ? "met" : "missed");
    met = met && ok;
  }
  if (!scan_only) {
    std::printf("beside a silent renderer (frozen, 8 MB handed to it):\n");
    std::vector<double> beside, alone, p99_beside, p99_alone;
    for (int round = 0; round < rounds; ++round) {
      CefRefPtr<BenchClient> silent = new BenchClient;
      HANDLE process = OpenSilent(silent);
      if (process == nullptr) {
        std::printf("  the silent browser could not be set up\n");
        met = false;
        break;
      }
      std::vector<double> project = Trips(quiet, trips);
      TerminateProcess(process, 1);
      WaitForSingleObject(process, 30000);
      CloseHandle(process);
      silent->browser->GetHost()->CloseBrowser(true);
      if (WaitForSingleObject(silent->closed, 30000) != WAIT_OBJECT_0)
        std::printf("  the silent browser did not close\n");
      std::vector<double> peer = Trips(quiet, trips);
      if (project.empty() || peer.empty()) {
        std::printf("  round trips did not come back within 120 s\n");
        met = false;
        break;
      }
      beside.insert(beside.end(), project.begin(), project.end());
      alone.insert(alone.end(), peer.begin(), peer.end());
      p99_beside.push_back(Percentile(project, 0.99));
      p99_alone.push_back(Percentile(peer, 0.99));
    }
    PrintSide("beside it", beside, p99_beside);
    PrintSide("alone", alone, p99_alone);
    const bool ok = !beside.empty() && Percentile(beside, 0.99) <= 1.0;
    std::printf("  target p99 <= 1 s beside the silent renderer: %s\n", ok ? "met" : "missed");
    met = met && ok;
  }
  hog->browser->GetHost()->CloseBrowser(true);
  quiet->browser->GetHost()->CloseBrowser(true);
  // CefShutdown wants every browser closed.
  const HANDLE closed[] = {hog->closed, quiet->closed};
  if (WaitForMultipleObjects(2, closed, TRUE, 20000) != WAIT_OBJECT_0) {
    std::printf("the browsers did not close within 20 s\n");
  }
  CefShutdown();
  return met ? 0 : 2;
}
