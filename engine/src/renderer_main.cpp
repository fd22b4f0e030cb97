/*
 * Runs the renderer process from start to exit. RunRenderer checks that the browser process named
 * on the command line is still there, makes the calling thread TID_RENDERER, connects to the pipe
 * named in the arguments and runs the thread's loop. Frames go from OnFrame, which decodes them,
 * through a posted task to Deliver, which handles init and ping itself and hands the rest to
 * OnMessageFromBrowser. Replies leave through SendToBrowser and the shared g_channel. The run ends
 * when the channel closes and OnBrowserGone quits the loop, or at once when BrowserProcessWatch
 * sees the browser process end.
 */
#include "engine/src/renderer_main.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/page/scoped_win.h"
#include "engine/src/browser_runtime_link.h"
#include "engine/src/engine_log.h"
#include "engine/src/engine_thread.h"
#include "engine/src/ipc_channel.h"
#include "engine/src/process_state.h"
#include "engine/src/thread_registry.h"
#include "engine/src/value_codec.h"
#include "include/base/cef_logging.h"
#include "include/wrapper/cef_closure_task.h"

namespace engine {
namespace {

const DWORD kConnectTimeoutMs = 10000;

std::mutex g_channel_lock;
std::shared_ptr<IpcChannel> g_channel;  // guarded by g_channel_lock
WindowThread* g_main_loop = nullptr;    // renderer thread only

// A missing list is replaced by an empty one, so OnRenderThreadCreated gets a list either way.
// Without a handler the message has no effect.
void OnInit(CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefRenderProcessHandler> handler = RenderProcessHandlerOfProcess();
  if (!handler) return;
  CefRefPtr<CefListValue> extra_info = message->GetArgumentList()->GetList(0);
  handler->OnRenderThreadCreated(extra_info ? extra_info : CefListValue::Create());
  handler->OnWebKitInitialized();
}

void Deliver(int browser_id, CefRefPtr<CefProcessMessage> message) {
  if (message->GetName() == kRuntimeInitMessage) {
    OnInit(message);
    return;
  }
  if (message->GetName() == kRuntimePingMessage) {
    // Answered from this thread: the browser process ends a renderer whose
    // main thread stays silent.
    SendToBrowser(EncodeMessage(0, CefProcessMessage::Create(kRuntimePongMessage)));
    return;
  }
  OnMessageFromBrowser(browser_id, message);
}

// The message is posted rather than handled here, so handlers run on the renderer thread whichever
// thread the channel calls from. A malformed frame is dropped alone and the channel stays open.
void OnFrame(std::string frame) {
  int browser_id = 0;
  CefRefPtr<CefProcessMessage> message;
  if (!DecodeMessage(frame, &browser_id, &message)) {
    LOG(ERROR) << "Engine channel: a malformed message from the browser process was dropped";
    return;
  }
  CefPostTask(TID_RENDERER, base::Bind(&Deliver, browser_id, message));
}

void OnBrowserGone() {
  LOG(INFO) << "The browser process went away; the renderer ends";
  OnBrowserProcessGone();
  if (g_main_loop) g_main_loop->Quit();
}

// Set in OnClosed ahead of the posted task, so BrowserProcessChannelClosed reports the loss even
// while the renderer thread is busy.
std::atomic<bool> g_channel_closed{false};

// The browser process named on the command line, to wait on; null (logged)
// when it is already gone. |*named| tells whether one was named at all.
HANDLE OpenBrowserProcess(CefRefPtr<CefCommandLine> command_line, bool* named) {
  const std::string value = command_line->GetSwitchValue(kBrowserProcessIdSwitch).ToString();
  char* end = nullptr;
  // The whole value must be a nonzero decimal number: "412" names a process, while "412x" leaves
  // end at the x and counts as none named, so RunRenderer goes on without a watch.
  const unsigned long pid = std::strtoul(value.c_str(), &end, 10);
  *named = !value.empty() && *end == '\0' && pid != 0;
  if (!*named) return nullptr;
  // SYNCHRONIZE is for the wait in BrowserProcessWatch, the query right for GetProcessTimes below.
  page::ScopedHandle process(
      OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid)));
  if (!process) {
    LOG(ERROR) << "The browser process " << pid << " is gone (" << GetLastError() << ")";
    return nullptr;
  }
  // Its id may already belong to a later process: the browser process
  // started before this one.
  FILETIME browser_start = {}, own_start = {}, unused[3] = {};
  if (GetProcessTimes(process.get(), &browser_start, &unused[0], &unused[1], &unused[2]) &&
      GetProcessTimes(GetCurrentProcess(), &own_start, &unused[0], &unused[1], &unused[2]) &&
      CompareFileTime(&browser_start, &own_start) > 0) {
    LOG(ERROR) << "The browser process " << pid << " is gone (its id was taken again)";
    return nullptr;
  }
  // Ownership passes to the caller; RunRenderer hands the handle on to BrowserProcessWatch, which
  // closes it.
  return process.release();
}

// Ends this process the moment the browser process ends, whatever its main
// thread is doing (a page may hold it for long): a renderer then serves
// nobody. Backs up the renderers' job, which a job around the browser
// process may keep it from joining.
class BrowserProcessWatch {
 public:
  explicit BrowserProcessWatch(HANDLE browser_process)
      : browser_process_(browser_process), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!stop_) {
      LOG(ERROR) << "CreateEventW for the browser process's watch failed: " << GetLastError();
      return;
    }
    thread_ = std::thread([this] {
      HANDLE waits[2] = {browser_process_.get(), stop_.get()};
      // WAIT_OBJECT_0 stands for the first handle, the browser process. The stop event ends this
      // thread and leaves the process running.
      if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return;
      LOG(ERROR) << "The browser process ended; the renderer ends with it";
      TerminateProcess(GetCurrentProcess(), 0);
    });
  }
  // The event has to be set before the join, or the join would last until the browser process
  // ended.
  ~BrowserProcessWatch() {
    if (stop_) SetEvent(stop_.get());
    if (thread_.joinable()) thread_.join();
  }
  BrowserProcessWatch(const BrowserProcessWatch&) = delete;
  BrowserProcessWatch& operator=(const BrowserProcessWatch&) = delete;

 private:
  page::ScopedHandle browser_process_;
  page::ScopedHandle stop_;
  std::thread thread_;
};

void OnClosed() {
  g_channel_closed = true;
  CefPostTask(TID_RENDERER, base::Bind(&OnBrowserGone));
}

}  // namespace

int RunRenderer(CefRefPtr<CefApp> app, CefRefPtr<CefCommandLine> command_line) {
  ProcessState& state = Process();
  state.role = ProcessRole::kRenderer;
  state.app = app;
  std::wstring severity = command_line->GetSwitchValue("log-severity").ToWString();
  ConfigureLog(command_line->GetSwitchValue("log-file").ToWString(),
               severity.empty() ? LOGSEVERITY_DEFAULT : _wtoi(severity.c_str()));
  // The app sees the command line before the process id and the channel name are read from it, so
  // its changes count for both.
  if (app) app->OnBeforeCommandLineProcessing("renderer", command_line);
  state.command_line = command_line;

  CefCommandLine::ArgumentList arguments;
  command_line->GetArguments(arguments);
  std::wstring channel_name;
  for (const CefString& argument : arguments) {
    // rfind with position 0 is a prefix test. If several arguments name a pipe, the last one wins.
    if (argument.ToWString().rfind(L"\\\\.\\pipe\\", 0) == 0) channel_name = argument.ToWString();
  }
  if (channel_name.empty()) {
    LOG(ERROR) << "The renderer was started without a channel";
    return 1;
  }
  bool browser_named = false;
  HANDLE browser_process = OpenBrowserProcess(command_line, &browser_named);
  if (browser_named && browser_process == nullptr) return 1;
  std::unique_ptr<BrowserProcessWatch> browser_watch;
  // Watching begins before the connect, so a browser process that ends during that wait takes the
  // renderer with it.
  if (browser_process != nullptr) browser_watch.reset(new BrowserProcessWatch(browser_process));

  std::shared_ptr<WindowThread> main_loop(WindowThread::Attach(TID_RENDERER).release());
  if (!main_loop) return 1;
  g_main_loop = main_loop.get();
  // The channel's callbacks post to TID_RENDERER, so the thread is registered before Connect.
  RegisterThread(main_loop);

  std::shared_ptr<IpcChannel> channel(
      IpcChannel::Connect(channel_name, kConnectTimeoutMs, &OnFrame, &OnClosed));
  int exit_code = 0;
  if (channel) {
    {
      std::lock_guard<std::mutex> hold(g_channel_lock);
      g_channel = channel;
    }
    main_loop->Run();
    {
      std::lock_guard<std::mutex> hold(g_channel_lock);
      // Withdrawn before Close, so later calls of SendToBrowser return false. A sender that
      // already took its copy keeps the channel object alive until its Send returns.
      g_channel = nullptr;
    }
    channel->Close();
  } else {
    exit_code = 1;
  }

  UnregisterThread(TID_RENDERER);
  main_loop->Stop();
  g_main_loop = nullptr;
  main_loop.reset();
  state.app = nullptr;
  state.command_line = nullptr;
  state.role = ProcessRole::kNone;
  return exit_code;
}

bool BrowserProcessChannelClosed() { return g_channel_closed.load(); }

// Copies the pointer under the lock and sends outside it, so a slow Send holds up neither other
// senders nor the shutdown in RunRenderer. Returns false while no channel is published, otherwise
// what Send reports.
bool SendToBrowser(const std::string& payload) {
  std::shared_ptr<IpcChannel> channel;
  {
    std::lock_guard<std::mutex> hold(g_channel_lock);
    channel = g_channel;
  }
  return channel && channel->Send(payload);
}

}  // namespace engine
