// Start-up and shutdown of the engine, and CefApp, through which the
// application takes part in it.
//
// One executable serves every process role. The browser process calls
// CefExecuteProcess (which returns -1 there), then CefInitialize, runs until
// it is done and calls CefShutdown. Started with "--type=renderer" (the
// engine starts it so), the same executable's CefExecuteProcess runs the
// whole renderer and returns its exit code (0 or more) when the browser
// process goes away.
#ifndef CEF_INCLUDE_CEF_APP_H_
#define CEF_INCLUDE_CEF_APP_H_

#include "include/cef_base.h"
#include "include/cef_browser_process_handler.h"
#include "include/cef_command_line.h"
#include "include/cef_render_process_handler.h"
#include "include/cef_resource_bundle_handler.h"
#include "include/cef_scheme.h"

struct CefMainArgs {
  CefMainArgs() : instance(nullptr) {}
  explicit CefMainArgs(HINSTANCE instance) : instance(instance) {}
  HINSTANCE instance;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class CefApp : public virtual CefBase {
 public:
  // Before the engine reads its switches; |process_type| is empty in the
  // browser process. Switches appended here take effect.
  virtual void OnBeforeCommandLineProcessing(const CefString& process_type,
                                             CefRefPtr<CefCommandLine> command_line) {}
  virtual void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) {}
  virtual CefRefPtr<CefResourceBundleHandler> GetResourceBundleHandler() { return nullptr; }
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

#pragma GCC diagnostic pop

// -1 in the browser process. In a sub-process it runs that process to its
// end and returns its exit code.
CEF_EXPORT int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application,
                                 void* windows_sandbox_info = nullptr);

// Starts the engine in the browser process: OnBeforeCommandLineProcessing
// (whose switches then show in the global command line), then the engine
// threads; OnContextInitialized follows on the engine's UI thread. Never
// waits for the engine's UI thread. A relative log_file is taken beside the
// executable. False (and nothing started) when the engine cannot start, when
// it runs already, or when the command line has the switch
// "engine-fail-initialize" (for tests of an application's failure path).
CEF_EXPORT bool CefInitialize(const CefMainArgs& args, const CefSettings& settings,
                              CefRefPtr<CefApp> application, void* windows_sandbox_info = nullptr);

// Stops the engine threads and the renderer. Call it on the thread that
// called CefInitialize, after every browser has closed.
CEF_EXPORT void CefShutdown();

// For multi_threaded_message_loop 0 only: the calling thread is the UI thread.
CEF_EXPORT void CefDoMessageLoopWork();
CEF_EXPORT void CefRunMessageLoop();
CEF_EXPORT void CefQuitMessageLoop();

// Tells the engine that a modal loop (a menu) runs on the UI thread.
CEF_EXPORT void CefSetOSModalLoop(bool osModalLoop);

// Makes the process DPI aware; call it before any window exists.
CEF_EXPORT void CefEnableHighDPISupport();

#endif  // CEF_INCLUDE_CEF_APP_H_
