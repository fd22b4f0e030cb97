// Benchmark: a small page from the loopback server, from LoadURL to
// OnLoadEnd, in an off-screen browser (request through the IO hooks, the
// document to the renderer, its script, its picture back, load end).
//
// Run by hand under the page server (one line):
//   tools/wine/session.sh env VELLOMO_EMULATOR=$PWD/tools/wine/emulator.sh
//   python3 tests/engine/page_server.py build/x86_64/bench/bench_engine_load.exe [loads]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"

namespace {

// Loads a page over and over in one windowless CEF browser and prints latency percentiles and
// loads per second. CEF runs its message loop on a thread of its own and calls the client's
// handlers there; these set events that main blocks on: browser created, load ended, browser
// closed. Loads go one at a time, since main waits for each load's event before it calls LoadURL
// again. Ten warm-up loads come first and stay out of the figures.
class BenchClient : public CefClient,
                    public CefLifeSpanHandler,
                    public CefLoadHandler,
                    public CefRenderHandler {
 public:
  BenchClient()
      : created_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        loaded_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        closed_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  ~BenchClient() override {
    CloseHandle(created_);
    CloseHandle(loaded_);
    CloseHandle(closed_);
  }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }

  // The reference is stored before the event is set, because main uses browser_ as soon as its
  // wait returns.
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
    browser_ = browser;
    SetEvent(created_);
  }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { SetEvent(closed_); }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int) override { SetEvent(loaded_); }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode code, const CefString&,
                   const CefString& url) override {
    if (code != ERR_ABORTED)
      fprintf(stderr, "load error %d for %s\n", static_cast<int>(code), url.ToString().c_str());
  }
  bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    rect = CefRect(0, 0, 400, 300);
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*, int, int) override {}

  CefRefPtr<CefBrowser> browser_;
  HANDLE created_;
  HANDLE loaded_;
  HANDLE closed_;
  IMPLEMENT_REFCOUNTING(BenchClient);
};

// Picks the nearest rank, without interpolation. For 200 values, 0.5 gives 0.5 * 199 + 0.5 = 100,
// the 101st smallest, and 0.99 gives 197.51, cut to index 197. The vector is taken by value, so
// sorting leaves the caller's order alone.
double Percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  size_t index = static_cast<size_t>(fraction * (values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  CefMainArgs args(GetModuleHandleW(nullptr));
  // CEF starts its sub-processes from this same executable. In those the call returns an exit code
  // of 0 or more once their work is done; the browser process gets -1 and goes on.
  int code = CefExecuteProcess(args, nullptr, nullptr);
  if (code >= 0) return code;
  const char* server = getenv("VELLOMO_PAGE_SERVER");
  if (server == nullptr) {
    fprintf(stderr, "run under tests/engine/page_server.py (VELLOMO_PAGE_SERVER is not set)\n");
    return 2;
  }
  // Text that is not a number reads as 0 and is raised to 1, so at least one load is measured.
  int loads = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
  CefSettings settings;
  settings.no_sandbox = 1;
  settings.multi_threaded_message_loop = 1;
  settings.windowless_rendering_enabled = 1;
  settings.log_severity = LOGSEVERITY_WARNING;
  if (!CefInitialize(args, settings, nullptr, nullptr)) {
    fprintf(stderr, "CefInitialize failed\n");
    return 1;
  }
  CefRefPtr<BenchClient> client = new BenchClient();
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  CefBrowserHost::CreateBrowser(info, client.get(), "", CefBrowserSettings(), nullptr);
  if (WaitForSingleObject(client->created_, 10000) != WAIT_OBJECT_0) {
    fprintf(stderr, "no browser\n");
    return 1;
  }
  std::string base =
      std::string("http://") + server +
      "/html?b=%3Ctitle%3Ebench%3C%2Ftitle%3E%3Cp%3Ehello%3C%2Fp%3E%3Cscript%3Edocument.title%3D%27x%27%3B"
      "%3C%2Fscript%3E&i=";
  std::vector<double> times;
  const int warm_up = 10;
  auto all_start = std::chrono::steady_clock::now();
  for (int i = 0; i < loads + warm_up; ++i) {
    auto start = std::chrono::steady_clock::now();
    // The counter at the end makes every URL of the run different, so no load repeats an earlier
    // address.
    client->browser_->GetMainFrame()->LoadURL(base + std::to_string(i));
    if (WaitForSingleObject(client->loaded_, 10000) != WAIT_OBJECT_0) {
      fprintf(stderr, "load %d did not end within 10 s\n", i);
      break;
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (i >= warm_up) times.push_back(ms);
    // Restarts the throughput clock after load 9, the last warm-up, so total spans just the loads
    // counted in times.
    if (i + 1 == warm_up) all_start = std::chrono::steady_clock::now();
  }
  double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - all_start).count();
  printf("loads: %zu  p50: %.2f ms  p99: %.2f ms  max: %.2f ms  loads/s: %.1f\n", times.size(),
         Percentile(times, 0.5), Percentile(times, 0.99), Percentile(times, 1.0),
         total > 0 ? times.size() / total : 0.0);
  client->browser_->GetHost()->CloseBrowser(true);
  WaitForSingleObject(client->closed_, 10000);
  // CEF wants browser references released before CefShutdown, so this one goes once the wait for
  // the close is over.
  client->browser_ = nullptr;
  CefShutdown();
  // A load that timed out broke the loop early, which leaves fewer times than loads and gives exit
  // code 1.
  return times.size() == static_cast<size_t>(loads) ? 0 : 1;
}
