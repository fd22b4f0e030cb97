// The process-wide context: role, engine start-up and shutdown.
#include "browser/src/main_context.h"

#include "include/base/cef_logging.h"

namespace ppx {
namespace easy_cef {

std::atomic<bool> DragBySystemMove(false);

namespace {
MainContext* g_context = nullptr;
}

MainContext* MainContext::Get() {
  if (!g_context) g_context = new MainContext();
  return g_context;
}
MainContext::MainContext() { LOG(INFO) << "ppx::easy_cef::MainContext::MainContext"; }
MainContext::~MainContext() { LOG(INFO) << "ppx::easy_cef::MainContext::~MainContext"; }
bool MainContext::Initialize(HINSTANCE, const std::string&, const std::string&, const std::string&,
                             const std::string&, const std::string&) {
  return false;
}
bool MainContext::InitializeCef(const std::string&, const std::string&) { return false; }
void MainContext::PopulateSettings(CefSettings*) {}
std::wstring MainContext::GetCachePath() { return std::wstring(); }
std::string MainContext::GetFontPath() { return font_path_; }
void MainContext::CreateRootWindow(const RootWindowConfig&) {}
bool HasDevToolsResources() { return false; }

void Shutdown() {
  MainContext* context = MainContext::Get();
  context->shut_down_ = true;
  delete context;
  g_context = nullptr;
}

}  // namespace easy_cef
}  // namespace ppx
