#include "engine/src/renderer_host.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/page/script_time_limit.h"
#include "engine/src/browser_runtime_link.h"
#include "engine/src/command_line_impl.h"
#include "engine/src/engine_log.h"
#include "engine/src/ipc_channel.h"
#include "engine/src/process_message_impl.h"
#include "engine/src/process_state.h"
#include "engine/src/thread_registry.h"
#include "engine/src/value_codec.h"
#include "include/base/cef_logging.h"
#include "include/wrapper/cef_closure_task.h"

namespace engine {
namespace {

const DWORD kConnectTimeoutMs = 20000;
const DWORD kExitWaitMs = 5000;
// How often the watcher asks the renderer's main thread for an answer.
const DWORD kPingIntervalMs = 1000;
// A renderer whose main thread has not answered for this long is taken for
// hung and ended: well above the longest one script may run, which keeps the
// thread from answering meanwhile.
const ULONGLONG kUnresponsiveMs = 3 * static_cast<ULONGLONG>(page::kScriptTimeLimit.count());

// One started renderer. Lives until its watcher thread has seen it end.
struct Renderer {
  int generation = 0;
  std::unique_ptr<IpcChannel> channel;
  HANDLE process = nullptr;
  HANDLE stop = nullptr;      // set by StopRenderer: the end was asked for
  HANDLE finished = nullptr;  // set by the watcher when it is done
  // GetTickCount64 of the last answer from its main thread (or of its start).
  std::shared_ptr<std::atomic<ULONGLONG>> last_answer = std::make_shared<std::atomic<ULONGLONG>>(0);
  ~Renderer() {
    if (process) CloseHandle(process);
    if (stop) CloseHandle(stop);
    if (finished) CloseHandle(finished);
  }
};

std::mutex g_lock;
// Guarded by g_lock. Never destroyed: an application that exits without
// CefShutdown must not join threads the exit has already ended.
std::shared_ptr<Renderer>& g_current = *new std::shared_ptr<Renderer>;
int g_last_generation = 0;  // guarded by g_lock

void DeliverFrame(const std::shared_ptr<std::atomic<ULONGLONG>>& last_answer, std::string frame) {
  int browser_id = 0;
  CefRefPtr<CefProcessMessage> message;
  if (!DecodeMessage(frame, &browser_id, &message)) {
    LOG(ERROR) << "Engine channel: a malformed message from the renderer was dropped";
    return;
  }
  if (message->GetName() == kRuntimePongMessage) {
    // Taken here, not on the UI thread: it measures the renderer alone.
    last_answer->store(GetTickCount64());
    return;
  }
  if (!CefPostTask(TID_UI, base::Bind(&OnMessageFromRenderer, browser_id, message))) {
    LOG(WARNING) << "A renderer message arrived after the UI thread ended";
  }
}

void ReportGone(int generation, cef_termination_status_t status) { OnRendererGone(generation, status); }

void Watch(std::shared_ptr<Renderer> renderer) {
  HANDLE waits[2] = {renderer->process, renderer->stop};
  const std::string ping = EncodeMessage(0, CefProcessMessage::Create(kRuntimePingMessage));
  bool asked_to_end = false;
  bool hung = false;
  for (;;) {
    DWORD which = WaitForMultipleObjects(2, waits, FALSE, kPingIntervalMs);
    if (which == WAIT_OBJECT_0) break;
    if (which != WAIT_TIMEOUT) {
      asked_to_end = true;
      break;
    }
    const ULONGLONG now = GetTickCount64();
    const ULONGLONG last = renderer->last_answer->load();
    const ULONGLONG silent = now > last ? now - last : 0;
    if (silent >= kUnresponsiveMs) {
      LOG(ERROR) << "The renderer has not answered for " << silent << " ms; ending it";
      hung = true;
      break;
    }
    // Fails once the pipe broke; the silence then ends the renderer.
    renderer->channel->Send(ping);
  }
  if (hung) {
    renderer->channel->Close();
    if (!TerminateProcess(renderer->process, 1)) {
      LOG(ERROR) << "TerminateProcess of the hung renderer failed: " << GetLastError();
    }
    if (WaitForSingleObject(renderer->process, kExitWaitMs) != WAIT_OBJECT_0) {
      LOG(ERROR) << "The hung renderer did not end in time; it is left behind";
    }
  } else if (asked_to_end) {
    // Leaving: the broken pipe tells the renderer; give it a moment.
    renderer->channel->Close();
    if (WaitForSingleObject(renderer->process, kExitWaitMs) != WAIT_OBJECT_0) {
      LOG(WARNING) << "The renderer did not end in time; terminating it";
      TerminateProcess(renderer->process, 0);
      WaitForSingleObject(renderer->process, kExitWaitMs);
    }
  }
  DWORD exit_code = 0;
  GetExitCodeProcess(renderer->process, &exit_code);
  renderer->channel->Close();
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_current == renderer) g_current = nullptr;
  }
  if (!asked_to_end) {
    cef_termination_status_t status = hung ? TS_PROCESS_WAS_KILLED : TerminationStatusOf(exit_code);
    LOG(ERROR) << "The renderer ended with exit code " << exit_code;
    CefPostTask(TID_UI, base::Bind(&ReportGone, renderer->generation, status));
  }
  SetEvent(renderer->finished);
}

std::shared_ptr<Renderer> Launch(int generation) {
  auto renderer = std::make_shared<Renderer>();
  renderer->generation = generation;
  renderer->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  renderer->finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::wstring name = IpcChannel::NewName();
  // A new renderer has its connect allowance before the silence counts.
  renderer->last_answer->store(GetTickCount64() + kConnectTimeoutMs);
  std::shared_ptr<std::atomic<ULONGLONG>> last_answer = renderer->last_answer;
  renderer->channel = IpcChannel::Listen(
      name, kConnectTimeoutMs,
      [last_answer](std::string frame) { DeliverFrame(last_answer, std::move(frame)); }, nullptr);
  if (!renderer->channel) return nullptr;

  ProcessState& state = Process();
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  std::wstring program = CefString(&state.settings.browser_subprocess_path).ToWString();
  if (program.empty()) {
    wchar_t module[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, module, MAX_PATH);
    program = module;
  }
  command_line->SetProgram(program);
  command_line->AppendSwitchWithValue("type", "renderer");
  command_line->AppendSwitchWithValue("log-file", LogFilePath());
  command_line->AppendSwitchWithValue("log-severity", std::to_string(LogSeverity()));
  command_line->AppendArgument(name);
  CefRefPtr<CefBrowserProcessHandler> handler = state.app ? state.app->GetBrowserProcessHandler() : nullptr;
  if (handler) handler->OnBeforeChildProcessLaunch(command_line);

  std::wstring line = command_line->GetCommandLineString().ToWString();
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    LOG(ERROR) << "CreateProcessW of the renderer failed: " << GetLastError();
    renderer->channel->Close();
    return nullptr;
  }
  CloseHandle(info.hThread);
  renderer->process = info.hProcess;

  // The first message on the channel, before anything another thread sends.
  CefRefPtr<CefProcessMessage> init = CefProcessMessage::Create(kRuntimeInitMessage);
  CefRefPtr<CefListValue> extra_info = CefListValue::Create();
  if (handler) handler->OnRenderProcessThreadCreated(extra_info);
  init->GetArgumentList()->SetList(0, extra_info);
  renderer->channel->Send(EncodeMessage(0, init));

  std::thread(&Watch, renderer).detach();
  return renderer;
}

}  // namespace

cef_termination_status_t TerminationStatusOf(DWORD exit_code) {
  if (exit_code >= 0xC0000000u || exit_code == 0xE0C0FA7Au) return TS_PROCESS_CRASHED;
  // 1 is what a task manager or TerminateProcess conventionally leaves.
  if (exit_code == 1) return TS_PROCESS_WAS_KILLED;
  return TS_ABNORMAL_TERMINATION;
}

int EnsureRenderer() {
  if (Process().role != ProcessRole::kBrowser) return 0;
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_current) return g_current->generation;
  g_current = Launch(g_last_generation + 1);
  if (!g_current) return 0;
  return ++g_last_generation;
}

int CurrentRendererGeneration() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_current ? g_current->generation : 0;
}

bool SendToRenderer(const std::string& payload) {
  std::shared_ptr<Renderer> renderer;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    renderer = g_current;
  }
  return renderer && renderer->channel->Send(payload);
}

bool SendToRendererGeneration(int generation, const std::string& payload) {
  std::shared_ptr<Renderer> renderer;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_current && g_current->generation == generation) renderer = g_current;
  }
  return renderer && renderer->channel->Send(payload);
}

void StopRenderer() {
  std::shared_ptr<Renderer> renderer;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    renderer = std::move(g_current);
    g_current = nullptr;
  }
  if (!renderer) return;
  SetEvent(renderer->stop);
  if (WaitForSingleObject(renderer->finished, 2 * kExitWaitMs + 1000) != WAIT_OBJECT_0) {
    LOG(ERROR) << "The renderer's watcher did not finish";
  }
}

int EnsureRendererProcess() { return EnsureRenderer(); }

int RunningRendererGeneration() { return CurrentRendererGeneration(); }

void AbandonRenderer(int generation) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_current && g_current->generation == generation) {
    LOG(ERROR) << "The renderer cannot be reached; the next browser gets a new one";
    // Its watcher still sees it end (a broken pipe ends it, silence too).
    g_current = nullptr;
  }
}

bool SendToRendererOf(int generation, int browser_id, CefRefPtr<CefProcessMessage> message) {
  if (!message || !ArgumentsOf(message) || generation == 0) return false;
  std::string payload = EncodeMessage(browser_id, message);
  MarkSent(message);
  return SendToRendererGeneration(generation, payload);
}

}  // namespace engine
