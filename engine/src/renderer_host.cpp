#include "engine/src/renderer_host.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/page/scoped_win.h"
#include "engine/page/script_time_limit.h"
#include "engine/page/utf.h"
#include "engine/src/browser_runtime_link.h"
#include "engine/src/command_line_impl.h"
#include "engine/src/engine_log.h"
#include "engine/src/executable_path.h"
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
// hung and ended. A busy renderer slows only its own browser, so the bound
// sits far above what a page's legitimate work inside one call (a join of
// megabytes, the parse and layout of a big page) takes on a loaded machine:
// ending such a page loses more than waiting for it.
const ULONGLONG kUnresponsiveMs = 90000;
// Lowers that bound (milliseconds) in this process, so that tests see a hung
// renderer ended without waiting for the real bound.
const char kUnresponsiveSwitch[] = "engine-renderer-silence-ms";

ULONGLONG UnresponsiveBound() {
  static const ULONGLONG bound = [] {
    CefRefPtr<CefCommandLine> line = CefCommandLine::GetGlobalCommandLine();
    const std::string value =
        line.get() != nullptr ? line->GetSwitchValue(kUnresponsiveSwitch).ToString() : "";
    char* end = nullptr;
    const unsigned long long lowered = std::strtoull(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || lowered == 0 || lowered >= kUnresponsiveMs) return kUnresponsiveMs;
    LOG(WARNING) << "A renderer silent for " << lowered << " ms is ended (--" << kUnresponsiveSwitch << ")";
    return static_cast<ULONGLONG>(lowered);
  }();
  return bound;
}

// The renderers' job: the system ends them when the browser process goes,
// however it goes. Only the renderers are in it: what a renderer starts (a
// crash reporter) breaks away silently and outlives it. Null when the
// system refuses one; the renderers then watch the browser process
// themselves. Never closed: its end is the browser process's.
HANDLE RendererJob() {
  static HANDLE job = [] {
    HANDLE made = CreateJobObjectW(nullptr, nullptr);
    if (made == nullptr) {
      LOG(ERROR) << "CreateJobObjectW for the renderers failed: " << GetLastError();
      return made;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
    if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
      LOG(ERROR) << "SetInformationJobObject for the renderers failed: " << GetLastError();
      CloseHandle(made);
      return static_cast<HANDLE>(nullptr);
    }
    return made;
  }();
  return job;
}

// One started renderer, serving one browser. Lives until its watcher thread
// has seen it end.
struct Renderer {
  int generation = 0;
  int browser_id = 0;
  std::unique_ptr<IpcChannel> channel;
  page::ScopedHandle process;
  page::ScopedHandle stop;      // set when the end was asked for
  page::ScopedHandle finished;  // set by the watcher when it is done
  // Whether the browser hears of the end: not when it let the renderer go.
  std::atomic<bool> report_end{true};
  // GetTickCount64 of the last answer from its main thread (or of its start).
  std::shared_ptr<std::atomic<ULONGLONG>> last_answer = std::make_shared<std::atomic<ULONGLONG>>(0);
};

std::mutex g_lock;
// Guarded by g_lock. Never destroyed: an application that exits without
// CefShutdown must not join threads the exit has already ended.
// The running renderers by generation.
std::map<int, std::shared_ptr<Renderer>>& g_running = *new std::map<int, std::shared_ptr<Renderer>>;
// Every renderer whose watcher has not finished, running or ending.
std::vector<std::shared_ptr<Renderer>>& g_live = *new std::vector<std::shared_ptr<Renderer>>;
int g_last_generation = 0;  // guarded by g_lock

void DeliverFrame(int browser_id, const std::shared_ptr<std::atomic<ULONGLONG>>& last_answer,
                  std::string frame) {
  int about = 0;
  CefRefPtr<CefProcessMessage> message;
  if (!DecodeMessage(frame, &about, &message)) {
    LOG(ERROR) << "Engine channel: a malformed message from the renderer was dropped";
    return;
  }
  if (message->GetName() == kRuntimePongMessage) {
    // Taken here, not on the UI thread: it measures the renderer alone.
    last_answer->store(GetTickCount64());
    return;
  }
  if (about != browser_id) {
    // A renderer speaks for its own browser only.
    LOG(ERROR) << "The renderer of browser " << browser_id << " sent a message for browser " << about
               << "; dropped";
    return;
  }
  if (!CefPostTask(TID_UI, base::Bind(&OnMessageFromRenderer, browser_id, message))) {
    LOG(WARNING) << "A renderer message arrived after the UI thread ended";
  }
}

void ReportGone(int generation, cef_termination_status_t status) { OnRendererGone(generation, status); }

void Watch(std::shared_ptr<Renderer> renderer) {
  HANDLE waits[2] = {renderer->process.get(), renderer->stop.get()};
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
    if (silent >= UnresponsiveBound()) {
      LOG(ERROR) << "The renderer of browser " << renderer->browser_id << " has not answered for " << silent
                 << " ms; ending it";
      hung = true;
      break;
    }
    // Fails once the pipe broke; the silence then ends the renderer.
    renderer->channel->Send(ping);
  }
  if (hung) {
    renderer->channel->Close();
    if (!TerminateProcess(renderer->process.get(), 1)) {
      LOG(ERROR) << "TerminateProcess of the hung renderer failed: " << GetLastError();
    }
    if (WaitForSingleObject(renderer->process.get(), kExitWaitMs) != WAIT_OBJECT_0) {
      LOG(ERROR) << "The hung renderer did not end in time; it is left behind";
    }
  } else if (asked_to_end) {
    // Leaving: the broken pipe tells the renderer; give it a moment.
    renderer->channel->Close();
    if (WaitForSingleObject(renderer->process.get(), kExitWaitMs) != WAIT_OBJECT_0) {
      LOG(WARNING) << "The renderer did not end in time; terminating it";
      TerminateProcess(renderer->process.get(), 0);
      WaitForSingleObject(renderer->process.get(), kExitWaitMs);
    }
  }
  DWORD exit_code = 0;
  GetExitCodeProcess(renderer->process.get(), &exit_code);
  renderer->channel->Close();
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto running = g_running.find(renderer->generation);
    if (running != g_running.end() && running->second == renderer) g_running.erase(running);
    g_live.erase(std::remove(g_live.begin(), g_live.end(), renderer), g_live.end());
  }
  if (renderer->report_end) {
    cef_termination_status_t status = hung ? TS_PROCESS_WAS_KILLED : TerminationStatusOf(exit_code);
    LOG(ERROR) << "The renderer of browser " << renderer->browser_id << " ended with exit code " << exit_code;
    CefPostTask(TID_UI, base::Bind(&ReportGone, renderer->generation, status));
  }
  SetEvent(renderer->finished.get());
}

// Every browser starts a renderer: the path of a program that cannot be
// started is logged once, later failures only with their error.
void ReportRefusedStart(DWORD error, const std::wstring& program) {
  static std::atomic<bool> told{false};
  if (!told.exchange(true)) {
    LOG(ERROR) << "CreateProcessW of the renderer failed: " << error << " (" << page::WideToUtf8(program)
               << ")";
  } else {
    LOG(ERROR) << "CreateProcessW of the renderer failed: " << error;
  }
}

std::shared_ptr<Renderer> Launch(int generation, int browser_id) {
  auto renderer = std::make_shared<Renderer>();
  renderer->generation = generation;
  renderer->browser_id = browser_id;
  renderer->stop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  renderer->finished.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!renderer->stop || !renderer->finished) {
    LOG(ERROR) << "CreateEventW for a renderer failed: " << GetLastError();
    return nullptr;
  }
  std::wstring name = IpcChannel::NewName();
  // A new renderer has its connect allowance before the silence counts.
  renderer->last_answer->store(GetTickCount64() + kConnectTimeoutMs);
  std::shared_ptr<std::atomic<ULONGLONG>> last_answer = renderer->last_answer;
  renderer->channel = IpcChannel::Listen(
      name, kConnectTimeoutMs,
      [browser_id, last_answer](std::string frame) {
        DeliverFrame(browser_id, last_answer, std::move(frame));
      },
      nullptr);
  if (!renderer->channel) return nullptr;

  ProcessState& state = Process();
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  std::wstring program = CefString(&state.settings.browser_subprocess_path).ToWString();
  if (program.empty()) program = ExecutablePath();
  // Process start takes a program path of MAX_PATH characters or more only
  // in its short form; where there is none, the start below fails and says
  // so with the path.
  command_line->SetProgram(StartablePath(program));
  command_line->AppendSwitchWithValue("type", "renderer");
  command_line->AppendSwitchWithValue("log-file", LogFilePath());
  command_line->AppendSwitchWithValue("log-severity", std::to_string(LogSeverity()));
  command_line->AppendSwitchWithValue(kBrowserProcessIdSwitch, std::to_string(GetCurrentProcessId()));
  command_line->AppendArgument(name);
  CefRefPtr<CefBrowserProcessHandler> handler = state.app ? state.app->GetBrowserProcessHandler() : nullptr;
  if (handler) handler->OnBeforeChildProcessLaunch(command_line);

  std::wstring line = command_line->GetCommandLineString().ToWString();
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info = {};
  // Suspended until it is in the job: it must not run a moment outside it.
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                      &startup, &info)) {
    const DWORD error = GetLastError();
    ReportRefusedStart(error, program);
    renderer->channel->Close();
    return nullptr;
  }
  renderer->process.reset(info.hProcess);
  // Only the process is watched: its main thread's handle goes with Launch.
  page::ScopedHandle main_thread(info.hThread);
  HANDLE job = RendererJob();
  if (job != nullptr && !AssignProcessToJobObject(job, info.hProcess)) {
    // A job this process runs in may forbid another; the renderer's watch
    // of this process still ends it.
    LOG(WARNING) << "AssignProcessToJobObject of a renderer failed: " << GetLastError();
  }
  if (ResumeThread(info.hThread) == static_cast<DWORD>(-1)) {
    LOG(ERROR) << "ResumeThread of the renderer failed: " << GetLastError();
    TerminateProcess(info.hProcess, 1);
    renderer->channel->Close();
    return nullptr;
  }

  // The first message on the channel, before anything another thread sends.
  CefRefPtr<CefProcessMessage> init = CefProcessMessage::Create(kRuntimeInitMessage);
  CefRefPtr<CefListValue> extra_info = CefListValue::Create();
  if (handler) handler->OnRenderProcessThreadCreated(extra_info);
  init->GetArgumentList()->SetList(0, extra_info);
  renderer->channel->Send(EncodeMessage(0, init));

  return renderer;
}

}  // namespace

cef_termination_status_t TerminationStatusOf(DWORD exit_code) {
  if (exit_code >= 0xC0000000u || exit_code == 0xE0C0FA7Au) return TS_PROCESS_CRASHED;
  // 1 is what a task manager or TerminateProcess conventionally leaves.
  if (exit_code == 1) return TS_PROCESS_WAS_KILLED;
  return TS_ABNORMAL_TERMINATION;
}

int StartRenderer(int browser_id) {
  if (Process().role != ProcessRole::kBrowser) return 0;
  int generation = 0;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    generation = ++g_last_generation;
  }
  std::shared_ptr<Renderer> renderer = Launch(generation, browser_id);
  if (!renderer) return 0;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_running[generation] = renderer;
    g_live.push_back(renderer);
  }
  std::thread(&Watch, renderer).detach();
  return generation;
}

bool IsRendererRunning(int generation) {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_running.count(generation) != 0;
}

bool SendToRendererOfBrowser(int browser_id, const std::string& payload) {
  std::shared_ptr<Renderer> renderer;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    for (const auto& running : g_running) {
      if (running.second->browser_id == browser_id) renderer = running.second;
    }
  }
  return renderer && renderer->channel->Send(payload);
}

bool SendToRendererGeneration(int generation, const std::string& payload) {
  std::shared_ptr<Renderer> renderer;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto running = g_running.find(generation);
    if (running != g_running.end()) renderer = running->second;
  }
  return renderer && renderer->channel->Send(payload);
}

namespace {

// Takes renderer |generation| off the running ones and tells its watcher to
// end it.
void EndRenderer(int generation, bool report) {
  std::shared_ptr<Renderer> renderer;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto running = g_running.find(generation);
    if (running == g_running.end()) return;
    renderer = running->second;
    g_running.erase(running);
  }
  renderer->report_end = report;
  SetEvent(renderer->stop.get());
}

}  // namespace

void ReleaseRenderer(int generation) { EndRenderer(generation, false); }

void AbandonRendererGeneration(int generation) {
  LOG(ERROR) << "Renderer " << generation << " cannot be reached; its browser gets a new one";
  EndRenderer(generation, true);
}

void StopRenderers() {
  std::vector<std::shared_ptr<Renderer>> live;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_running.clear();
    live = g_live;
  }
  for (const auto& renderer : live) {
    renderer->report_end = false;
    SetEvent(renderer->stop.get());
  }
  // They end side by side: one bound for all of them.
  const ULONGLONG deadline = GetTickCount64() + 2 * kExitWaitMs + 1000;
  for (const auto& renderer : live) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    if (WaitForSingleObject(renderer->finished.get(), left) != WAIT_OBJECT_0) {
      LOG(ERROR) << "The watcher of the renderer of browser " << renderer->browser_id << " did not finish";
    }
  }
}

int StartRendererProcess(int browser_id) { return StartRenderer(browser_id); }

bool RendererProcessRunning(int generation) { return IsRendererRunning(generation); }

void AbandonRenderer(int generation) { AbandonRendererGeneration(generation); }

void ReleaseRendererProcess(int generation) { ReleaseRenderer(generation); }

bool SendToRendererOf(int generation, int browser_id, CefRefPtr<CefProcessMessage> message) {
  if (!message || !ArgumentsOf(message) || generation == 0) return false;
  std::string payload = EncodeMessage(browser_id, message);
  MarkSent(message);
  return SendToRendererGeneration(generation, payload);
}

}  // namespace engine
