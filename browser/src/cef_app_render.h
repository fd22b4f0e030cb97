// The application object of the renderer: the page bridge's page side. It
// registers the "v8/app" extension that gives every page the WenroApp
// object, tells the browser process of every new script context, and runs
// the page functions that native code calls by name.
#pragma once

#include <string>

#include "browser/src/cef_app_base.h"
#include "browser/src/cef_v8_handler_impl.h"
#include "include/cef_render_process_handler.h"

namespace ppx {
namespace easy_cef {

// The extension's script. An empty |script_template| gives the built-in
// script. Otherwise the template is a printf format taking six strings
// (RegisterCppNotifyCppFunc three times, then JSNotifyCppFunc three times);
// a template with other conversions or whose result exceeds 1023 characters
// is refused with an error line and the built-in script is used.
std::string BuildExtensionScript(const std::string& script_template);

class CefAppRender : public CefAppBase, public CefRenderProcessHandler {
 public:
  explicit CefAppRender(const std::string& script_template);
  ~CefAppRender() override;

  // CefApp
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefRenderProcessHandler
  void OnRenderThreadCreated(CefRefPtr<CefListValue> extra_info) override;
  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser) override;
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
  CefRefPtr<CefLoadHandler> GetLoadHandler() override;
  bool OnBeforeNavigation(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                          CefRefPtr<CefRequest> request, NavigationType navigation_type,
                          bool is_redirect) override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                           CefRefPtr<CefV8StackTrace> stack_trace) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                CefRefPtr<CefProcessMessage> message) override;

 private:
  BridgeState state_;
  CefRefPtr<CefV8HandlerImp> handler_;

  IMPLEMENT_REFCOUNTING(CefAppRender);
};

}  // namespace easy_cef
}  // namespace ppx
