// The browser process's switches.
#include "browser/src/cef_app_browser.h"

#include "include/base/cef_logging.h"

namespace ppx {
namespace easy_cef {

CefAppBrowser::CefAppBrowser(const std::string& proxy_server, const std::string& proxy_bypass_list)
    : proxy_server_(proxy_server), proxy_bypass_list_(proxy_bypass_list) {
  LOG(INFO) << "ppx::easy_cef::CefAppBrowser::CefAppBrowser";
}

CefAppBrowser::~CefAppBrowser() { LOG(INFO) << "ppx::easy_cef::CefAppBrowser::~CefAppBrowser"; }

// The engine calls this before it reads the command line, so switches appended here count as if
// the process had been started with them.
void CefAppBrowser::OnBeforeCommandLineProcessing(const CefString& /*process_type*/,
                                                  CefRefPtr<CefCommandLine> command_line) {
  if (command_line.get() == nullptr) return;
  if (!proxy_server_.empty()) {
    command_line->AppendSwitchWithValue("proxy-server", proxy_server_);
    // For example, proxy "p:8080" with an empty list gives proxy-server=p:8080 and
    // proxy-bypass-list=127.0.0.1.
    command_line->AppendSwitchWithValue(
        "proxy-bypass-list", proxy_bypass_list_.empty() ? std::string("127.0.0.1") : proxy_bypass_list_);
  } else {
    // Without this switch the engine would fall back on the system's proxy settings instead of
    // connecting directly.
    command_line->AppendSwitch("no-proxy-server");
  }
  static const char* const kSwitches[] = {
      "disable-extensions", "persist-session-cookies", "disable-surfaces",    "disable-gpu-shader-disk-cache",
      "disable-gpu",        "disable-gpu-compositing", "disable-web-security"};
  // Appended whatever the proxy choice was; none of these takes a value.
  for (const char* name : kSwitches) command_line->AppendSwitch(name);
}

void CefAppBrowser::OnContextInitialized() {
  LOG(INFO) << "ppx::easy_cef::CefAppBrowser::OnContextInitialized";
}

}  // namespace easy_cef
}  // namespace ppx
