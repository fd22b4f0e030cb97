#include "engine/src/renderer_main.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>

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

std::atomic<bool> g_channel_closed{false};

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
  if (app) app->OnBeforeCommandLineProcessing("renderer", command_line);
  state.command_line = command_line;

  CefCommandLine::ArgumentList arguments;
  command_line->GetArguments(arguments);
  std::wstring channel_name;
  for (const CefString& argument : arguments) {
    if (argument.ToWString().rfind(L"\\\\.\\pipe\\", 0) == 0) channel_name = argument.ToWString();
  }
  if (channel_name.empty()) {
    LOG(ERROR) << "The renderer was started without a channel";
    return 1;
  }

  std::shared_ptr<WindowThread> main_loop(WindowThread::Attach(TID_RENDERER).release());
  if (!main_loop) return 1;
  g_main_loop = main_loop.get();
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

bool SendToBrowser(const std::string& payload) {
  std::shared_ptr<IpcChannel> channel;
  {
    std::lock_guard<std::mutex> hold(g_channel_lock);
    channel = g_channel;
  }
  return channel && channel->Send(payload);
}

}  // namespace engine
