// The public browser operations.
#include "browser/src/ppx_cef.h"

#include "browser/src/main_context.h"
#include "include/base/cef_logging.h"

namespace ppx {
namespace easy_cef {

std::atomic<bool> HttpDnsRewriteEnabled(true);

void CreateBrowser(HWND, int, int, const std::string&, IBrowserWindowEvents*, IPageEvents*, bool,
                   const std::string&, int, int, int, int) {
  LOG(INFO) << "ppx::easy_cef::CreateBrowser";
}
bool CallJavascript(int, const std::string&, const std::vector<VARIANT>&) { return false; }
void CloseBrowser(int) { LOG(INFO) << "ppx::easy_cef::CloseBrowser"; }
void GoBack(int) { LOG(INFO) << "ppx::easy_cef::GoBack"; }
void LoadURL(int, const std::string&) { LOG(INFO) << "ppx::easy_cef::LoadURL"; }
void ShowDevTools(int) { LOG(INFO) << "ppx::easy_cef::ShowDevTools"; }
void CloseDevTools(int) { LOG(INFO) << "ppx::easy_cef::CloseDevTools"; }
void SetBound(int, int, int) { LOG(INFO) << "ppx::easy_cef::SetBound"; }
void SetFocus(int) { LOG(INFO) << "ppx::easy_cef::SetFocus"; }
bool AppendJavascript(int, int, const std::string&) { return false; }
void SetHostMapping(int, const std::string&, const std::string&, const std::vector<std::string>&) {}
std::string VariantToString(const VARIANT*) { return std::string(); }

}  // namespace easy_cef
}  // namespace ppx
