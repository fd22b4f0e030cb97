/*
 * Runs the host program's part in both processes. In the browser process HostApp records its
 * callbacks for the tests; in the renderer it sends a ready message, echoes arguments or holds its
 * thread on request. The Run functions serve child runs of the program: they start an engine of
 * their own and answer through an exit code, two of them also through a report file written by a
 * client. EngineEnvironment starts the engine for the tests themselves and stores each start's
 * result in StartupRecord.
 */
#include "tests/engine/runtime_host/runtime_host.h"

#include <string>
#include <utility>

#include "include/base/cef_logging.h"
#include "include/cef_browser.h"
#include "include/cef_client.h"
#include "include/wrapper/cef_closure_task.h"

namespace runtime_host {
namespace {

// Set by EngineEnvironment's constructor. Runs that main sends to one of the Run functions return
// before that, so TheApp() is null in them.
CefRefPtr<HostApp> g_app;

// A task without effect, for checks that look just at whether CefPostTask accepts it.
void Nothing() {}

}  // namespace

// A manual-reset event: once set it stays set, so a test that starts waiting after the callback
// still gets through.
HostApp::HostApp() : context_initialized_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
HostApp::~HostApp() { CloseHandle(context_initialized_event); }

void HostApp::OnBeforeCommandLineProcessing(const CefString& process_type,
                                            CefRefPtr<CefCommandLine> command_line) {
  // An empty type means the browser process; a renderer has "renderer" here and must leave the
  // records and switches alone.
  if (process_type.empty()) {
    ++command_line_calls;
    browser_process_type_empty = true;
    command_line->AppendSwitchWithValue("host-test-switch", "appended");
    // The flag is read here, inside CefInitialize, and is not cleared; SetUp resets it before the
    // start that should succeed.
    if (fail_next_start) command_line->AppendSwitch("engine-fail-initialize");
  }
}

void HostApp::OnContextInitialized() {
  context_initialized_on_ui = CefCurrentlyOn(TID_UI);
  ++context_initialized;
  // Set last, so that a thread released by the event finds both values written.
  SetEvent(context_initialized_event);
}

// Fills the list in the browser process; the renderer receives it in OnRenderThreadCreated and
// sends it back in the ready message, where the test compares both values.
void HostApp::OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) {
  extra_info->SetString(0, "from the browser process");
  extra_info->SetInt(1, 2623);
}

void HostApp::OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) { extra_info_ = extra_info->Copy(); }

void HostApp::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  // The test searches the browser process's log file for this very text with the renderer's
  // process id, so the wording has to match there.
  LOG(INFO) << "renderer " << GetCurrentProcessId() << " says hello";
  CefRefPtr<CefProcessMessage> ready = CefProcessMessage::Create(kReadyMessage);
  CefRefPtr<CefListValue> args = ready->GetArgumentList();
  // An empty list stands in when no extra info came, so slot 0 holds a list either way.
  args->SetList(0, extra_info_ ? extra_info_ : CefListValue::Create());
  args->SetInt(1, static_cast<int>(GetCurrentProcessId()));
  args->SetBool(2, CefCurrentlyOn(TID_RENDERER));
  args->SetString(3, CefCommandLine::GetGlobalCommandLine()->GetSwitchValue("type"));
  browser->SendProcessMessage(PID_BROWSER, ready);
}

bool HostApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                       CefRefPtr<CefProcessMessage> message) {
  if (source_process == PID_BROWSER && message->GetName() == kBlockMessage) {
    // A child of the renderer, such as a crash reporter would be: it must
    // outlive the renderer's end.
    wchar_t program[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The path is quoted because it may contain spaces. The line is a std::wstring of its own
    // because CreateProcessW may write into the buffer it is given.
    std::wstring line = L"\"" + std::wstring(program) + L"\" --" + CefString(kLingerSwitch).ToWString();
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION child = {};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
      return false;
    // Closing the handles does not end the child; it goes on running without being tied to this
    // process.
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    CefRefPtr<CefProcessMessage> blocking = CefProcessMessage::Create(kBlockingMessage);
    blocking->GetArgumentList()->SetInt(0, static_cast<int>(GetCurrentProcessId()));
    blocking->GetArgumentList()->SetInt(1, static_cast<int>(child.dwProcessId));
    // Has to be sent before the sleep, since this thread does nothing else for the next minute.
    // The test learns both process ids from it.
    browser->SendProcessMessage(PID_BROWSER, blocking);
    Sleep(60000);  // as a page's endless work would
    return true;
  }
  if (source_process != PID_BROWSER || message->GetName() != kEchoMessage) return false;
  CefRefPtr<CefProcessMessage> reply = CefProcessMessage::Create(kEchoedMessage);
  CefRefPtr<CefListValue> in = message->GetArgumentList();
  CefRefPtr<CefListValue> out = reply->GetArgumentList();
  // Copied slot by slot under the same index, so types and null slots come back as they were sent.
  for (size_t i = 0; i < in->GetSize(); ++i) out->SetValue(i, in->GetValue(i));
  browser->SendProcessMessage(PID_BROWSER, reply);
  return true;
}

namespace {

// A windowless browser's client that answers the renderer's messages and
// reports to a file; done is set once the report is written.
class ReportClient : public CefClient, public CefLifeSpanHandler, public CefRenderHandler {
 public:
  explicit ReportClient(std::wstring file)
      : done(CreateEventW(nullptr, TRUE, FALSE, nullptr)), file_(std::move(file)) {}
  ~ReportClient() override { CloseHandle(done); }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  // Kept, as an application keeps its browsers.
  void OnAfterCreated(CefRefPtr<CefBrowser> browser) override { browser_ = browser; }
  // The browser has no window to take a size from; a small area is enough, as nothing painted is
  // looked at.
  bool GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    rect = CefRect(0, 0, 8, 8);
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>, PaintElementType, const RectList&, const void*, int, int) override {}
  // Stays open as long as the client lives; the Run functions hold a reference while they wait on
  // it.
  HANDLE done;

 protected:
  // Written whole under a temporary name, then renamed: the test never reads
  // half of it.
  void Report(const std::string& text) {
    const std::wstring partial = file_ + L".partial";
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    // The file was opened without sharing, so it must be closed before it can be renamed.
    CloseHandle(file);
    MoveFileExW(partial.c_str(), file_.c_str(), MOVEFILE_REPLACE_EXISTING);
    // Signalled after the rename, because RunExitWithoutShutdown returns from the process as soon
    // as it wakes.
    SetEvent(done);
  }

 private:
  std::wstring file_;
  CefRefPtr<CefBrowser> browser_;
  IMPLEMENT_REFCOUNTING(ReportClient);
};

// Waits for the renderer's first message and writes its process id.
class ReportingClient : public ReportClient {
 public:
  using ReportClient::ReportClient;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName() != kReadyMessage) return false;
    Report(std::to_string(message->GetArgumentList()->GetInt(1)));
    return true;
  }
};

// Asks the renderer to block as soon as it is there, then writes what it
// reported.
class BlockingClient : public ReportClient {
 public:
  using ReportClient::ReportClient;
  // Takes two steps: the ready message is answered with the request to block, and the renderer's
  // answer to that carries the two process ids. They are written as "1234 5678", which the test
  // splits at the space.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    if (message->GetName() == kReadyMessage) {
      browser->SendProcessMessage(PID_RENDERER, CefProcessMessage::Create(kBlockMessage));
      return true;
    }
    if (message->GetName() != kBlockingMessage) return false;
    Report(std::to_string(message->GetArgumentList()->GetInt(0)) + " " +
           std::to_string(message->GetArgumentList()->GetInt(1)));
    return true;
  }
};

// Starts the engine and a windowless browser of |client| on about:blank.
bool StartWindowlessBrowser(HINSTANCE instance, CefRefPtr<HostApp> app, CefRefPtr<CefClient> client) {
  CefSettings settings;
  // The engine gets a UI thread of its own, which leaves the calling thread free to block on the
  // client's event.
  settings.multi_threaded_message_loop = 1;
  settings.windowless_rendering_enabled = 1;
  settings.log_severity = LOGSEVERITY_ERROR;
  if (!CefInitialize(CefMainArgs(instance), settings, app.get(), nullptr)) return false;
  CefWindowInfo info;
  info.SetAsWindowless(nullptr, false);
  CefBrowserHost::CreateBrowser(info, client, "about:blank", CefBrowserSettings(), nullptr);
  return true;
}

}  // namespace

// Returns 0 once the report is written, 2 when the engine or its start is refused and 3 when no
// renderer reported within 20 seconds. CefShutdown is left out on purpose: the test wants to see
// what the renderer does then.
int RunExitWithoutShutdown(HINSTANCE instance, CefRefPtr<HostApp> app, const std::wstring& report_file) {
  CefRefPtr<ReportingClient> client = new ReportingClient(report_file);
  if (!StartWindowlessBrowser(instance, app, client.get())) return 2;
  return WaitForSingleObject(client->done, 20000) == WAIT_OBJECT_0 ? 0 : 3;
}

// Returns 2 when the start is refused, 4 when no renderer reported in time and 3 when nobody
// killed the process within a minute.
int RunWaitToBeKilled(HINSTANCE instance, CefRefPtr<HostApp> app, const std::wstring& report_file) {
  CefRefPtr<BlockingClient> client = new BlockingClient(report_file);
  if (!StartWindowlessBrowser(instance, app, client.get())) return 2;
  if (WaitForSingleObject(client->done, 20000) != WAIT_OBJECT_0) return 4;
  Sleep(60000);  // the test kills this process meanwhile
  return 3;
}

namespace {

// Quits the loop whatever the check finds; otherwise CefRunMessageLoop would not return and the
// failure would show as a hang.
void CheckOnMainAndQuit(DWORD main_thread, int* result) {
  if (GetCurrentThreadId() != main_thread || !CefCurrentlyOn(TID_UI)) *result = 12;
  CefQuitMessageLoop();
}

}  // namespace

int RunSingleThreadedLoop(HINSTANCE instance, CefRefPtr<HostApp> app) {
  CefSettings settings;
  settings.multi_threaded_message_loop = 0;
  settings.log_severity = LOGSEVERITY_ERROR;
  if (!CefInitialize(CefMainArgs(instance), settings, app.get(), nullptr)) return 10;
  if (!CefCurrentlyOn(TID_UI)) return 11;
  int result = 0;
  // The thread id is taken here, on the main thread, and not when the task runs. Pointing at the
  // local result is fine because the loop below ends through this very task.
  CefPostDelayedTask(TID_UI, base::Bind(&CheckOnMainAndQuit, GetCurrentThreadId(), &result), 50);
  CefRunMessageLoop();
  // Later checks overwrite earlier ones: a 13 hides a 12, and a 14 hides both.
  if (app->context_initialized != 1 || !app->context_initialized_on_ui) result = 13;
  // A task that comes due while the application pumps its own loop.
  bool ran = false;
  CefPostTask(TID_UI, base::Bind([](bool* flag) { *flag = true; }, &ran));
  // Up to 100 rounds with 10 ms of sleep give the task about a second, and the loop ends as soon
  // as it has run.
  for (int i = 0; i < 100 && !ran; ++i) {
    CefDoMessageLoopWork();
    Sleep(10);
  }
  if (!ran) result = 14;
  CefShutdown();
  return result;
}

Startup& StartupRecord() {
  // Made at first use and shared by reference: SetUp fills it, the tests read it, and the renderer
  // test adds the process id that TearDown needs.
  static Startup record;
  return record;
}

CefRefPtr<HostApp> TheApp() { return g_app; }

EngineEnvironment::EngineEnvironment(HINSTANCE instance, CefRefPtr<HostApp> app)
    : instance_(instance), app_(app) {
  g_app = app;
}

void EngineEnvironment::SetUp() {
  Startup& record = StartupRecord();
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  // The process id in the name keeps runs at the same time from sharing a log.
  record.log_file =
      std::wstring(temp) + L"engine_runtime_host_" + std::to_wstring(GetCurrentProcessId()) + L".log";

  CefSettings settings;
  settings.no_sandbox = 1;
  settings.multi_threaded_message_loop = 1;
  settings.windowless_rendering_enabled = 1;
  // INFO is needed for the renderer's hello line, which the test looks for in the log.
  settings.log_severity = LOGSEVERITY_INFO;
  CefString(&settings.log_file) = record.log_file;

  // The order matters: the refused start comes first, the post is tried while no engine thread
  // exists, then the real start follows, and the last call meets a running engine.
  app_->fail_next_start = true;
  record.refused_by_switch_result = CefInitialize(CefMainArgs(instance_), settings, app_.get(), nullptr);
  record.post_after_refusal = CefPostTask(TID_UI, base::Bind(&Nothing));
  app_->fail_next_start = false;
  record.started = CefInitialize(CefMainArgs(instance_), settings, app_.get(), nullptr);
  record.second_start = CefInitialize(CefMainArgs(instance_), settings, app_.get(), nullptr);
}

void EngineEnvironment::TearDown() {
  // The renderer ends with the engine: CefShutdown returns after it went.
  HANDLE renderer =
      StartupRecord().renderer_pid ? OpenProcess(SYNCHRONIZE, FALSE, StartupRecord().renderer_pid) : nullptr;
  CefShutdown();
  // The handle was opened before CefShutdown, while the id still belonged to the renderer. It is
  // null when the renderer test did not run, and the check is then skipped.
  if (renderer) {
    // A wait of 0 does not give the renderer more time: it must have ended already when
    // CefShutdown returned.
    EXPECT_EQ(WaitForSingleObject(renderer, 0), WAIT_OBJECT_0) << "the renderer outlived CefShutdown";
    CloseHandle(renderer);
  }
  EXPECT_FALSE(CefPostTask(TID_UI, base::Bind(&Nothing))) << "no engine thread after shutdown";
  LOG(INFO) << "logging still works after shutdown";
  DeleteFileW(StartupRecord().log_file.c_str());
}

}  // namespace runtime_host
