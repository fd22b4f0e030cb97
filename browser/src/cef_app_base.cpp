// The role of a process and the common application object.
#include "browser/src/cef_app_base.h"

#include "include/base/cef_logging.h"

namespace ppx {
namespace easy_cef {

CefAppBase::CefAppBase() { LOG(INFO) << "ppx::easy_cef::CefAppBase::CefAppBase"; }

CefAppBase::~CefAppBase() { LOG(INFO) << "ppx::easy_cef::CefAppBase::~CefAppBase"; }

ProcessType CefAppBase::GetProcessType(CefRefPtr<CefCommandLine> command_line) {
  if (command_line.get() == nullptr || !command_line->HasSwitch("type")) return PROCESS_TYPE_BROWSER;
  // Exact and case-sensitive: only the engine's own "renderer" is a renderer.
  if (command_line->GetSwitchValue("type").ToString() == "renderer") return PROCESS_TYPE_RENDERER;
  return PROCESS_TYPE_OTHER;
}

}  // namespace easy_cef
}  // namespace ppx
