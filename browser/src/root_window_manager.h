// RootWindowManager: the one registry of the browsers the library has open
// in the browser process. It creates root windows and keeps them alive,
// finds one by browser id, closes a browser and waits until it is gone,
// hands every browser the shared request context, and tells the first events
// sink when the last browser has gone. Owned by MainContext.
//
// The registry's state (root windows, close events, first sink, request
// context) sits behind one lock in a reference-counted core that the root
// windows call: root windows whose browsers outlive the manager (at shutdown)
// reach a core that answers nothing instead of a deleted object.
#pragma once

#include <windows.h>

#include <memory>

#include "browser/src/root_window.h"
#include "browser/src/temp_window_win.h"

namespace ppx {
namespace easy_cef {

class RootWindowManager {
 public:
  RootWindowManager();
  // Lets go of every registered root window (closes no browser); root
  // windows whose browsers still live report to nobody afterwards.
  ~RootWindowManager();
  RootWindowManager(const RootWindowManager&) = delete;
  RootWindowManager& operator=(const RootWindowManager&) = delete;

  // A new registered root window for |config|; its browser is on its way.
  CefRefPtr<RootWindow> CreateRootWindow(const RootWindowConfig& config);
  CefRefPtr<RootWindow> CreatePopupRootWindow(bool with_osr, const CefPopupFeatures& features,
                                              CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
                                              CefBrowserSettings& settings, bool devtools);
  // The same on the process's live manager, from any thread; null when
  // there is none (before start-up, after shutdown).
  static CefRefPtr<RootWindow> CreatePopupRootWindowOfCurrent(bool with_osr, const CefPopupFeatures& features,
                                                              CefWindowInfo& window_info,
                                                              CefRefPtr<CefClient>& client,
                                                              CefBrowserSettings& settings, bool devtools);

  // The registered root window whose browser has |browser_id|; null when
  // none (also while a browser is not created yet or has gone).
  CefRefPtr<RootWindow> FindRootWindow(int browser_id);

  // Asks the browser to close (its page's unload handling runs) and returns
  // when it has gone, serving the calling thread's messages for the root
  // window meanwhile. After kCloseWaitMs the close is forced; after
  // kForcedCloseWaitMs more the wait ends anyway. Unknown ids, and browsers
  // not created yet or gone, return at once.
  void CloseBrowser(int browser_id);
  static const DWORD kCloseWaitMs = 10000;
  static const DWORD kForcedCloseWaitMs = 5000;

  // Closes every browser still open, each as CloseBrowser does, without
  // telling the first sink: the library is shutting down.
  void CloseAllBrowsers();

  // The number of registered root windows.
  size_t GetRootWindowCount();

  class Core;

 private:
  TempWindowWin temp_window_;
  CefRefPtr<Core> core_;
};

}  // namespace easy_cef
}  // namespace ppx
