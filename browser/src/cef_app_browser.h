// The application object of the browser process: the engine's switches and
// the start-up notice.
#pragma once

#include <string>

#include "browser/src/cef_app_base.h"
#include "include/cef_browser_process_handler.h"

namespace ppx {
namespace easy_cef {

class CefAppBrowser : public CefAppBase, public CefBrowserProcessHandler {
 public:
  // |proxy_server| empty: no proxy at all. |proxy_bypass_list| empty with a
  // proxy: only 127.0.0.1 bypasses it. Both UTF-8.
  CefAppBrowser(const std::string& proxy_server, const std::string& proxy_bypass_list);
  ~CefAppBrowser() override;

  // CefApp
  void OnBeforeCommandLineProcessing(const CefString& process_type,
                                     CefRefPtr<CefCommandLine> command_line) override;
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }

  // CefBrowserProcessHandler
  void OnContextInitialized() override;

 private:
  std::string proxy_server_;
  std::string proxy_bypass_list_;

  IMPLEMENT_REFCOUNTING(CefAppBrowser);
};

}  // namespace easy_cef
}  // namespace ppx
