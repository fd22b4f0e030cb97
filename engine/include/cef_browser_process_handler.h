// Events of the browser process as a whole.
#ifndef CEF_INCLUDE_CEF_BROWSER_PROCESS_HANDLER_H_
#define CEF_INCLUDE_CEF_BROWSER_PROCESS_HANDLER_H_

#include "include/cef_base.h"
#include "include/cef_command_line.h"
#include "include/cef_values.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class CefBrowserProcessHandler : public virtual CefBase {
 public:
  // Engine UI thread, once, after CefInitialize succeeded.
  virtual void OnContextInitialized() {}
  // Before a renderer starts; switches appended reach it. Engine UI thread.
  virtual void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> command_line) {}
  // Values put into |extra_info| reach the renderer's OnRenderThreadCreated.
  virtual void OnRenderProcessThreadCreated(CefRefPtr<CefListValue> extra_info) {}
};

#pragma GCC diagnostic pop

#endif  // CEF_INCLUDE_CEF_BROWSER_PROCESS_HANDLER_H_
