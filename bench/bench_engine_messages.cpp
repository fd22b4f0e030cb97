// Process messages between the browser process and the renderer: the round
// trip browser -> renderer -> browser (p50, p99) one at a time, and how many
// round trips a second when many are under way; and what a resize of an
// off-screen view costs, from WasResized to the picture of the new size (one
// resize, a burst of 1000, one far beyond the view-size bound). Run by hand:
//   tools/wine/session.sh /usr/lib/wine/wine64 build/x86_64/bench/bench_engine_messages.exe
// The program is its own renderer, which echoes every message back.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "include/cef_app.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"

namespace {

// Measures message round trips and off-screen resizes in a program that is both CEF browser
// process and renderer. In the renderer, BenchApp sends each echo message back; in the browser
// process, BenchClient counts the echoes and compares picture sizes on CEF's thread. The main
// thread sets the expected count or size in atomics, starts the work and blocks on an event until
// the client sees the expectation met. The order is fixed: browser created, one untimed message,
// the message figures, the resize figures, then close and shutdown.
const char kEcho[] = "bench.echo";

class BenchApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName() != kEcho) return false;
    CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create(kEcho);
    CefRefPtr<CefListValue> in = message->GetArgumentList();
    // Copies every argument into the reply, so a binary payload crosses the process border in both
    // directions and the round trip carries it twice.
    for (size_t i = 0; i < in->GetSize(); ++i) reply->GetArgumentList()->SetValue(i, in->GetValue(i));
    browser->SendProcessMessage(PID_BROWSER, reply);
    return true;
  }
  IMPLEMENT_REFCOUNTING(BenchApp);
};

class BenchClient : public CefClient, public CefLifeSpanHandler, public CefRenderHandler {
 public:
  // created and closed are manual-reset, as each marks a state reached once. echoed and painted
  // are auto-reset: a successful wait consumes the signal, so the next measurement does not start
  // with it already set.
  BenchClient()
      : created(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        echoed(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
        closed(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
        painted(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override {
    browser = b;
    SetEvent(created);
  }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override {
    // Drops the client's reference before signalling, so that it is gone by the time main goes on
    // to CefShutdown.
    browser = nullptr;
    SetEvent(closed);
  }
  bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    rect = CefRect(0, 0, view_width, view_height);
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*, int width,
               int height) override {
    // Pictures of other sizes, such as those from the middle of a burst, are ignored; only the
    // size Resize asked for ends its wait.
    if (width == paint_width && height == paint_height) SetEvent(painted);
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName() != kEcho) return false;
    // Handles both modes: with wanted at 1 each echo signals, with 20000 the first 19999 pass
    // silently and the last one wakes Measure.
    if (++received >= wanted) SetEvent(echoed);
    return true;
  }

  CefRefPtr<CefBrowser> browser;
  HANDLE created;
  HANDLE echoed;
  HANDLE closed;
  HANDLE painted;  // a picture of paint_width x paint_height came
  std::atomic<int> view_width{16};
  std::atomic<int> view_height{16};
  std::atomic<int> paint_width{0};
  std::atomic<int> paint_height{0};
  std::atomic<int> received{0};
  std::atomic<int> wanted{1};
  IMPLEMENT_REFCOUNTING(BenchClient);
};

// Builds one echo request. A payload of 0 leaves out the fourth argument altogether, so the
// message then holds just two short strings and the index.
CefRefPtr<CefProcessMessage> Message(int index, size_t payload) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kEcho);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(0, "JSNotifyCppFunc");
  args->SetString(1, "business_name");
  args->SetInt(2, index);
  if (payload) {
    std::string bytes(payload, 'x');
    args->SetBinary(3, CefBinaryValue::Create(bytes.data(), bytes.size()));
  }
  return message;
}

// Turns counter ticks into milliseconds: at 10,000,000 ticks a second, a difference of 25,000
// gives 1000 * 25,000 / 10,000,000 = 2.5 ms.
double Ms(LARGE_INTEGER from, LARGE_INTEGER to, LARGE_INTEGER frequency) {
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Runs the latency test and then the throughput test for one payload size. The first prints its
// figures without a line end and the second completes the line; a timeout in either gives up on
// this payload.
void Measure(BenchClient* client, size_t payload) {
  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);

  // One at a time.
  const int kRoundTrips = 2000;
  std::vector<double> times;
  for (int i = 0; i < kRoundTrips; ++i) {
    client->received = 0;
    client->wanted = 1;
    QueryPerformanceCounter(&start);
    client->browser->SendProcessMessage(PID_RENDERER, Message(i, payload));
    if (WaitForSingleObject(client->echoed, 10000) != WAIT_OBJECT_0) {
      std::printf("no echo within 10 s\n");
      return;
    }
    QueryPerformanceCounter(&end);
    times.push_back(Ms(start, end, frequency));
  }
  std::sort(times.begin(), times.end());
  // With 2000 sorted times, p50 is the one at index 1000 and p99 the one at 2000 * 99 / 100 =
  // 1980.
  std::printf("payload %6zu bytes: round trip p50 %.3f ms, p99 %.3f ms", payload, times[times.size() / 2],
              times[times.size() * 99 / 100]);

  // Many under way.
  const int kPipelined = 20000;
  // Both counters are set before the first send, since echoes arrive on the other thread while the
  // loop below is still sending.
  client->received = 0;
  client->wanted = kPipelined;
  QueryPerformanceCounter(&start);
  for (int i = 0; i < kPipelined; ++i) client->browser->SendProcessMessage(PID_RENDERER, Message(i, payload));
  if (WaitForSingleObject(client->echoed, 60000) != WAIT_OBJECT_0) {
    std::printf("\nnot all echoes within 60 s\n");
    return;
  }
  QueryPerformanceCounter(&end);
  // The clock covers the sending as well as the echoes: 20000 round trips in 2500 ms print as 8000
  // per second.
  std::printf(", %.0f round trips per second\n", kPipelined / (Ms(start, end, frequency) / 1000.0));
}

// Resizes the view |count| times, the last to |width| x |height|, and waits
// for the picture of the size it is painted at.
bool Resize(BenchClient* client, int count, int width, int height, int painted_width, int painted_height) {
  client->paint_width = painted_width;
  client->paint_height = painted_height;
  // Clears a signal left by an earlier picture of the same size, which would otherwise end the
  // wait at once. The expected size is already in place, so a picture is judged by the new one.
  ResetEvent(client->painted);
  // Counts down so that the last pass, with i at 0, sets exactly the size asked for. For 1000
  // resizes to width 1202 the widths run from 203 to 1202; with a count of 1 there is just the
  // final size.
  for (int i = count - 1; i >= 0; --i) {
    client->view_width = width - i;
    client->view_height = height - i;
    client->browser->GetHost()->WasResized();
  }
  return WaitForSingleObject(client->painted, 60000) == WAIT_OBJECT_0;
}

void MeasureResizes(BenchClient* client) {
  client->browser->GetMainFrame()->LoadString(
      "<body style='background-color:#3366CC'><p>resize</p><div style='width:300px;height:200px;"
      "background-color:#CC3333'></div></body>",
      "http://bench.invalid/");
  // Brings the view from its initial 16x16 to the size every round starts from, so that the first
  // timed resize is a real change, and shows that pictures arrive at all.
  if (!Resize(client, 1, 1102, 682, 1102, 682)) {
    std::printf("resize: no picture within 60 s\n");
    return;
  }
  // A width or height of 0 stands for the default outward size, 1202x782. The way back goes to
  // 1102x682 in every row.
  struct Row {
    const char* what;
    int count;
    int width;
    int height;
    int painted;  // side of the picture when beyond the bound, else 0
  };
  const Row rows[] = {
      {"one resize, 1102x682 <-> 1202x782", 1, 0, 0, 0},
      {"1000 resizes in a burst, to 1202x782 and back", 1000, 0, 0, 0},
      {"one resize to 100000x100000 and back", 1, 100000, 100000, 4096},
  };
  for (const Row& row : rows) {
    const int kRounds = 20;
    std::vector<double> seconds;
    bool ok = true;
    for (int round = 0; round < kRounds && ok; ++round) {
      // Out and back: each half a resize to a new size.
      const int out_width = row.width ? row.width : 1202;
      const int out_height = row.height ? row.height : 782;
      // The picture may be smaller than the view: for the 100000x100000 row the wait is for
      // 4096x4096, while the other rows expect the size they asked for.
      const int painted_width = row.painted ? row.painted : out_width;
      const int painted_height = row.painted ? row.painted : out_height;
      double start = bench::Now();
      ok = Resize(client, row.count, out_width, out_height, painted_width, painted_height);
      seconds.push_back(bench::Now() - start);
      start = bench::Now();
      // After a failed outward resize the way back is skipped. The time pushed next is then
      // meaningless but never reported, because a failed row returns before the summary.
      ok = ok && Resize(client, row.count, 1102, 682, 1102, 682);
      seconds.push_back(bench::Now() - start);
    }
    if (!ok) {
      std::printf("%-48s no picture within 60 s\n", row.what);
      return;
    }
    // Both directions go into one list, so 20 full rounds give 40 samples. They are in seconds,
    // hence the factor 1000 in the print.
    const bench::Rounds rounds = bench::Summarise(seconds);
    std::printf("%-48s to the picture: median %.1f ms (fastest %.1f, slowest %.1f)\n", row.what,
                rounds.median * 1000, rounds.fastest * 1000, rounds.slowest * 1000);
  }
}

}  // namespace

int main() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  CefRefPtr<BenchApp> app = new BenchApp;
  // The same app object is given here and to CefInitialize. A renderer process stays inside this
  // call and gets its echo handler from the app; only the browser process, which receives -1, goes
  // on.
  int code = CefExecuteProcess(CefMainArgs(instance), app.get(), nullptr);
  if (code >= 0) return code;

  CefSettings settings;
  // CEF then pumps messages on its own thread, which lets main block on events while the client's
  // callbacks still run.
  settings.multi_threaded_message_loop = 1;
  settings.windowless_rendering_enabled = 1;
  settings.log_severity = LOGSEVERITY_ERROR;
  if (!CefInitialize(CefMainArgs(instance), settings, app.get(), nullptr)) {
    std::printf("CefInitialize failed\n");
    return 1;
  }
  CefRefPtr<BenchClient> client = new BenchClient;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  CefBrowserHost::CreateBrowser(info, client.get(), "about:blank", CefBrowserSettings(), nullptr);
  if (WaitForSingleObject(client->created, 20000) == WAIT_OBJECT_0) {
    // The first message starts the renderer; measure after it answered.
    client->wanted = 1;
    client->browser->SendProcessMessage(PID_RENDERER, Message(0, 0));
    WaitForSingleObject(client->echoed, 20000);
    for (size_t payload : {static_cast<size_t>(0), static_cast<size_t>(64 * 1024)})
      Measure(client.get(), payload);
    MeasureResizes(client.get());
    // true forces the close, so the page cannot hold it up. The close finishes later on CEF's
    // thread, where OnBeforeClose signals it.
    client->browser->GetHost()->CloseBrowser(true);
    // CefShutdown wants every browser closed.
    if (WaitForSingleObject(client->closed, 20000) != WAIT_OBJECT_0) {
      std::printf("the browser did not close within 20 s\n");
    }
  } else {
    std::printf("no browser within 20 s\n");
  }
  CefShutdown();
  return 0;
}
