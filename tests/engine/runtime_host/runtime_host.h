// The host program's application (both roles) and its engine start-up.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "include/cef_app.h"

namespace runtime_host {

// Names of the messages between the two halves of the host program.
const char kReadyMessage[] = "runtime.ready";        // renderer: 0 extra info, 1 pid, 2 on its thread, 3 type
const char kEchoMessage[] = "runtime.echo";          // browser: any arguments
const char kEchoedMessage[] = "runtime.echoed";      // renderer: the same arguments back
const char kBlockMessage[] = "runtime.block";        // browser: start a lingering child, then hold the thread
const char kBlockingMessage[] = "runtime.blocking";  // renderer: 0 its pid, 1 the lingering child's pid

class HostApp : public CefApp, public CefBrowserProcessHandler, public CefRenderProcessHandler {
 public:
  HostApp();
  ~HostApp() override;

  // Browser process.
  void OnBeforeCommandLineProcessing(const CefString& process_type,
                                     CefRefPtr<CefCommandLine> command_line) override;
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  void OnContextInitialized() override;
  void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) override;

  // Renderer.
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

  // What the browser process saw.
  std::atomic<bool> fail_next_start{false};
  std::atomic<int> command_line_calls{0};
  std::atomic<bool> browser_process_type_empty{false};
  std::atomic<int> context_initialized{0};
  std::atomic<bool> context_initialized_on_ui{false};
  HANDLE context_initialized_event;

 private:
  CefRefPtr<CefListValue> extra_info_;  // renderer
  IMPLEMENT_REFCOUNTING(HostApp);
};

// What the start-up did, for the tests to check.
struct Startup {
  bool refused_by_switch_result = true;
  bool post_after_refusal = true;
  bool started = false;
  bool second_start = true;
  std::wstring log_file;
  DWORD renderer_pid = 0;  // set by the test that meets the renderer
};
Startup& StartupRecord();
CefRefPtr<HostApp> TheApp();

// The switch that makes the host program start the engine, open a browser,
// write its renderer's process id into the named file and return from main
// without CefShutdown (as a crashing or careless application would).
const char kExitWithoutShutdownSwitch[] = "host-exit-without-shutdown";
int RunExitWithoutShutdown(HINSTANCE instance, CefRefPtr<HostApp> app, const std::wstring& report_file);

// The switch that makes the host program start the engine and open a
// browser whose renderer starts a lingering child and then holds its main
// thread; once it does, the host writes "<renderer pid> <child pid>" into the
// named file and waits to be killed (exit code 3 when it is not, in time).
const char kWaitToBeKilledSwitch[] = "host-wait-to-be-killed";
int RunWaitToBeKilled(HINSTANCE instance, CefRefPtr<HostApp> app, const std::wstring& report_file);
// The switch that makes the host program idle for a minute: the lingering
// child, started by a renderer.
const char kLingerSwitch[] = "host-linger";

// The switch that makes the host program run the engine's UI thread on its
// own main thread (multi_threaded_message_loop 0) through CefRunMessageLoop;
// the exit code says what went wrong (0: nothing).
const char kSingleThreadedLoopSwitch[] = "host-single-threaded-loop";
int RunSingleThreadedLoop(HINSTANCE instance, CefRefPtr<HostApp> app);

// Starts the engine once for the whole program (it cannot start twice).
class EngineEnvironment : public testing::Environment {
 public:
  EngineEnvironment(HINSTANCE instance, CefRefPtr<HostApp> app);
  void SetUp() override;
  void TearDown() override;

 private:
  HINSTANCE instance_;
  CefRefPtr<HostApp> app_;
};

}  // namespace runtime_host
