// Root windows by browser id.
#include "browser/src/root_window.h"

#include "browser/src/main_context.h"
#include "browser/src/root_window_manager.h"
#include "include/base/cef_logging.h"

namespace ppx {
namespace easy_cef {

RootWindow::RootWindow() { LOG(INFO) << "ppx::easy_cef::RootWindow::RootWindow"; }

RootWindow::~RootWindow() { LOG(INFO) << "ppx::easy_cef::RootWindow::~RootWindow"; }

// MainContext must exist, as it is used untested. A missing manager gives null, the same answer as
// an id that matches no registered root window, so callers need not tell them apart.
CefRefPtr<RootWindow> RootWindow::GetForBrowser(int browser_id) {
  RootWindowManager* manager = MainContext::Get()->GetRootWindowManager();
  return manager != nullptr ? manager->FindRootWindow(browser_id) : nullptr;
}

}  // namespace easy_cef
}  // namespace ppx
