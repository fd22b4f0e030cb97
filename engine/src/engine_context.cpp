// Start-up and shutdown of the engine in each process role.
#include <windows.h>

#include <memory>

#include "engine/page/scoped_win.h"
#include "engine/src/browser_runtime_link.h"
#include "engine/src/command_line_impl.h"
#include "engine/src/engine_log.h"
#include "engine/src/engine_thread.h"
#include "engine/src/executable_path.h"
#include "engine/src/process_message_impl.h"
#include "engine/src/process_state.h"
#include "engine/src/renderer_host.h"
#include "engine/src/renderer_main.h"
#include "engine/src/thread_registry.h"
#include "engine/src/value_codec.h"
#include "include/base/cef_logging.h"
#include "include/cef_app.h"
#include "include/wrapper/cef_closure_task.h"

namespace engine {
namespace {

// Makes CefInitialize fail, so that tests can see the failure path of an
// application; on the process's command line or appended by the application.
const char kFailInitializeSwitch[] = "engine-fail-initialize";

// The browser process's UI loop when the application runs it
// (multi_threaded_message_loop 0); null otherwise.
WindowThread* g_attached_ui = nullptr;

// A relative log file name is taken beside the executable, not in whatever
// folder the process happens to start in.
std::wstring ResolveLogPath(const std::wstring& name) {
  if (name.empty()) return std::wstring();
  bool absolute = (name.size() > 1 && name[1] == L':') || name[0] == L'\\' || name[0] == L'/';
  return absolute ? name : ExecutableFolder() + name;
}

void ContextInitialized() {
  CefRefPtr<CefApp> app = Process().app;
  CefRefPtr<CefBrowserProcessHandler> handler = app ? app->GetBrowserProcessHandler() : nullptr;
  if (handler) handler->OnContextInitialized();
}

void StopThread(CefThreadId id) {
  std::shared_ptr<EngineThread> thread = UnregisterThread(id);
  if (thread) thread->Stop();
}

void StopBrowserThreads() {
  // The UI thread first: it posts to the others, not they to a gone UI.
  if (g_attached_ui) {
    std::shared_ptr<EngineThread> ui = UnregisterThread(TID_UI);
    g_attached_ui->Stop();
    g_attached_ui = nullptr;
  } else {
    StopThread(TID_UI);
  }
  StopThread(TID_FILE);
  StopThread(TID_IO);
}

}  // namespace

ProcessState& Process() {
  static ProcessState* state = new ProcessState;
  return *state;
}

const CefSettings& BrowserSettingsOfProcess() { return Process().settings; }

CefRefPtr<CefApp> ApplicationOfProcess() { return Process().app; }

CefRefPtr<CefRenderProcessHandler> RenderProcessHandlerOfProcess() {
  CefRefPtr<CefApp> app = Process().app;
  return app ? app->GetRenderProcessHandler() : nullptr;
}

bool SendToPeer(int browser_id, CefRefPtr<CefProcessMessage> message) {
  if (!message || !ArgumentsOf(message)) return false;
  std::string payload = EncodeMessage(browser_id, message);
  MarkSent(message);
  switch (Process().role) {
    case ProcessRole::kBrowser:
      return SendToRendererOfBrowser(browser_id, payload);
    case ProcessRole::kRenderer:
      return SendToBrowser(payload);
    default:
      return false;
  }
}

}  // namespace engine

int CefExecuteProcess(const CefMainArgs& /*args*/, CefRefPtr<CefApp> application,
                      void* /*windows_sandbox_info*/) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine()->Copy();
  if (!command_line->HasSwitch("type")) return -1;
  std::string type = command_line->GetSwitchValue("type").ToString();
  if (type == "renderer") return engine::RunRenderer(application, command_line);
  // The engine starts no other kind of sub-process; one started by hand ends.
  LOG(WARNING) << "Sub-process type \"" << type << "\" is not served; ending";
  return 0;
}

bool CefInitialize(const CefMainArgs& /*args*/, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* /*windows_sandbox_info*/) {
  engine::ProcessState& state = engine::Process();
  if (state.role != engine::ProcessRole::kNone) {
    LOG(ERROR) << "CefInitialize: the engine runs already in this process";
    return false;
  }
  engine::ConfigureLog(engine::ResolveLogPath(CefString(&settings.log_file).ToWString()),
                       settings.log_severity);

  CefRefPtr<CefCommandLine> command_line = CefCommandLine::GetGlobalCommandLine()->Copy();
  if (application) application->OnBeforeCommandLineProcessing(CefString(), command_line);
  if (command_line->HasSwitch(engine::kFailInitializeSwitch)) {
    LOG(ERROR) << "CefInitialize: refused by the switch " << engine::kFailInitializeSwitch;
    return false;
  }
  // From here on the process's command line carries the application's switches.
  engine::ReplaceGlobalCommandLine(command_line);
  state.settings = settings;
  state.app = application;
  state.command_line = command_line;
  state.role = engine::ProcessRole::kBrowser;

  engine::RegisterThread(std::make_shared<engine::WorkerThread>(TID_FILE));
  engine::RegisterThread(std::make_shared<engine::WorkerThread>(TID_IO));
  std::shared_ptr<engine::WindowThread> ui;
  if (settings.multi_threaded_message_loop) {
    ui.reset(engine::WindowThread::Start(TID_UI).release());
  } else {
    ui.reset(engine::WindowThread::Attach(TID_UI).release());
    engine::g_attached_ui = ui.get();
  }
  bool started = ui != nullptr;
  if (started) engine::RegisterThread(ui);
  started = started && engine::StartBrowserSide(state.settings);
  if (!started) {
    LOG(ERROR) << "CefInitialize: the engine did not start";
    if (!ui) engine::g_attached_ui = nullptr;
    engine::StopBrowserThreads();
    state.app = nullptr;
    state.command_line = nullptr;
    state.settings = CefSettings();
    state.role = engine::ProcessRole::kNone;
    return false;
  }
  CefPostTask(TID_UI, base::Bind(&engine::ContextInitialized));
  return true;
}

void CefShutdown() {
  engine::ProcessState& state = engine::Process();
  if (state.role != engine::ProcessRole::kBrowser) return;
  engine::StopBrowserSide();
  engine::StopBrowserThreads();
  engine::StopRenderers();
  state.app = nullptr;
  state.command_line = nullptr;
  state.settings = CefSettings();
  state.role = engine::ProcessRole::kNone;
}

void CefDoMessageLoopWork() {
  if (engine::g_attached_ui) engine::g_attached_ui->RunOnce();
}

void CefRunMessageLoop() {
  if (engine::g_attached_ui) engine::g_attached_ui->Run();
}

void CefQuitMessageLoop() {
  if (engine::g_attached_ui) engine::g_attached_ui->Quit();
}

void CefSetOSModalLoop(bool /*osModalLoop*/) {
  // The engine's UI thread keeps running tasks inside modal loops anyway.
}

void CefEnableHighDPISupport() {
  // Per-monitor awareness where shcore has it, system awareness otherwise.
  typedef HRESULT(WINAPI * SetAwareness)(int);
  page::ScopedModule shcore(LoadLibraryW(L"shcore.dll"));
  auto set_awareness = shcore ? reinterpret_cast<SetAwareness>(reinterpret_cast<void*>(
                                    GetProcAddress(shcore.get(), "SetProcessDpiAwareness")))
                              : nullptr;
  HRESULT result = set_awareness ? set_awareness(2) : E_NOTIMPL;
  if (FAILED(result) && result != E_ACCESSDENIED) SetProcessDPIAware();
}
