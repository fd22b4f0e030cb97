// The registry of root windows and browser ids.
#include "browser/src/root_window_manager.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "base/scoped_handle.h"
#include "browser/src/main_context.h"
#include "include/base/cef_logging.h"
#include "include/cef_request_context_handler.h"

namespace ppx {
namespace easy_cef {

namespace {

// The shared request context's handler: the default cookie jar, and PDF
// plug-ins allowed.
class ClientRequestContextHandler : public CefRequestContextHandler {
 public:
  bool OnBeforePluginLoad(const CefString& mime_type, const CefString& /*plugin_url*/,
                          const CefString& /*top_origin_url*/, CefRefPtr<CefWebPluginInfo> /*plugin_info*/,
                          PluginPolicy* plugin_policy) override {
    // True tells the engine to use the changed policy, false to keep its own. A blocked
    // "application/pdf" becomes allowed and returns true; one already allowed, or another type, is
    // left alone and returns false.
    if (plugin_policy != nullptr && *plugin_policy != PLUGIN_POLICY_ALLOW &&
        mime_type.ToString() == "application/pdf") {
      *plugin_policy = PLUGIN_POLICY_ALLOW;
      return true;
    }
    return false;
  }

 private:
  IMPLEMENT_REFCOUNTING(ClientRequestContextHandler);
};

// The live manager, for the engine's UI thread (the developer tools). Held
// across a popup's creation so that the manager cannot go meanwhile.
std::mutex g_current_lock;
RootWindowManager* g_current = nullptr;

}  // namespace

// The manager's state lives in this separate counted object because root windows keep it as their
// delegate and may call it after the manager is destroyed. One mutex guards all the fields, and
// |detached_| turns late calls into no-ops. The mutex is not recursive, so code run under it must
// not call back into this class.
class RootWindowManager::Core : public RootWindow::Delegate {
 public:
  Core() {}

  void SetFirstSinkIfUnset(IBrowserWindowEvents* sink) {
    std::lock_guard<std::mutex> hold(lock_);
    // A null sink leaves the field unset, so a later browser that has a sink can still become the
    // first.
    if (first_sink_ == nullptr) first_sink_ = sink;
  }

  void Add(CefRefPtr<RootWindow> root_window) {
    std::lock_guard<std::mutex> hold(lock_);
    if (detached_) return;
    root_windows_[root_window.get()] = root_window;
  }

  CefRefPtr<RootWindow> Find(int browser_id) {
    std::lock_guard<std::mutex> hold(lock_);
    // The map is keyed by object, not by id, because a root window is registered before its
    // browser has an id. Until then GetBrowser gives null and the entry is passed over. GetBrowser
    // runs under |lock_| and so must not call into Core.
    for (auto& entry : root_windows_) {
      CefRefPtr<CefBrowser> browser = entry.second->GetBrowser();
      if (browser.get() != nullptr && browser->GetIdentifier() == browser_id) return entry.second;
    }
    return nullptr;
  }

  // The ids of the registered browsers, in registry order.
  std::vector<int> BrowserIds() {
    // A snapshot lets the caller close browsers without holding the lock, while each close erases
    // entries from the map.
    std::vector<int> ids;
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& entry : root_windows_) {
      CefRefPtr<CefBrowser> browser = entry.second->GetBrowser();
      if (browser.get() != nullptr && !entry.second->IsDevTools()) ids.push_back(browser->GetIdentifier());
    }
    return ids;
  }

  void ForgetFirstSink() {
    std::lock_guard<std::mutex> hold(lock_);
    first_sink_ = nullptr;
  }

  size_t Count() {
    std::lock_guard<std::mutex> hold(lock_);
    return root_windows_.size();
  }

  // A copy of the id's close event for the caller to wait on; empty when
  // there is none.
  base::ScopedHandle DuplicateCloseEvent(int browser_id) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = close_events_.find(browser_id);
    if (it == close_events_.end() || !it->second.IsValid()) return base::ScopedHandle();
    // Both handles refer to the same event object, so setting the registry's one wakes a waiter on
    // the copy. The copy stays valid if the registry's handle is closed during the wait.
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), it->second.Get(), GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      return base::ScopedHandle();
    }
    return base::ScopedHandle(copy);
  }

  void RemoveCloseEvent(int browser_id) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = close_events_.find(browser_id);
    if (it == close_events_.end()) return;
    close_events_.erase(it);
  }

  // The manager goes: nothing is kept or answered any more.
  void Detach() {
    std::map<RootWindow*, CefRefPtr<RootWindow>> root_windows;
    CefRefPtr<CefRequestContext> context;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // Set under the same lock that empties the maps, so no thread can add an entry in between.
      // Root windows that go later return early from OnRootWindowDestroyed and raise no
      // OnAllBrowsersClosed.
      detached_ = true;
      root_windows.swap(root_windows_);
      close_events_.clear();
      first_sink_ = nullptr;
      context.swap(shared_request_context_);
    }
    // Released outside the lock: a root window's last reference may go here.
  }

  // RootWindow::Delegate
  CefRefPtr<CefRequestContext> GetRequestContext(RootWindow* /*root_window*/) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (detached_) return nullptr;
    // Made on the first request and then shared by later ones. Creation happens under the lock so
    // that two simultaneous first requests cannot produce two contexts.
    if (shared_request_context_.get() == nullptr) {
      shared_request_context_ = CefRequestContext::CreateContext(CefRequestContext::GetGlobalContext(),
                                                                 new ClientRequestContextHandler());
    }
    return shared_request_context_;
  }

  void OnRootWindowDestroyed(RootWindow* root_window, int browser_id) override {
    // These two carry work out of the locked block: dropping the last reference may run a
    // destructor, and the sink may call back into the library. Either could lock the mutex again
    // and deadlock if done inside.
    CefRefPtr<RootWindow> removed;
    IBrowserWindowEvents* notify = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (detached_) return;
      auto event = close_events_.find(browser_id);
      if (event != close_events_.end()) {
        if (root_window->IsDevTools()) {
          // Nobody waits for the developer tools' id.
          close_events_.erase(event);
        } else if (event->second.IsValid()) {
          SetEvent(event->second.Get());  // the waiting CloseBrowser removes it
        }
      }
      auto it = root_windows_.find(root_window);
      // A repeated call for the same root window finds no entry, so it cannot raise
      // OnAllBrowsersClosed twice. Developer tools windows are entries too, so the notice waits
      // for them as well.
      if (it != root_windows_.end()) {
        removed = it->second;
        root_windows_.erase(it);
        if (root_windows_.empty()) notify = first_sink_;
      }
    }
    removed = nullptr;
    if (notify != nullptr) notify->OnAllBrowsersClosed();
  }

  void OnBrowserCreated(RootWindow* root_window) override {
    CefRefPtr<CefBrowser> browser = root_window->GetBrowser();
    if (browser.get() == nullptr) return;
    // Manual reset, initially unset: once signalled it stays so, and a wait that begins after the
    // browser has gone still ends at once. If creation fails, the stored handle is invalid and
    // CloseBrowser does not wait.
    base::ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::lock_guard<std::mutex> hold(lock_);
    if (detached_) return;
    close_events_[browser->GetIdentifier()] = std::move(event);
  }

 private:
  std::mutex lock_;
  bool detached_ = false;
  // Ordered by object address; each entry holds one reference.
  std::map<RootWindow*, CefRefPtr<RootWindow>> root_windows_;
  CefRefPtr<CefRequestContext> shared_request_context_;
  // Per browser id: set when that browser has gone.
  std::map<int, base::ScopedHandle> close_events_;
  IBrowserWindowEvents* first_sink_ = nullptr;  // not owned

  IMPLEMENT_REFCOUNTING(Core);
};

RootWindowManager::RootWindowManager() : core_(new Core()) {
  LOG(INFO) << "ppx::easy_cef::RootWindowManager::RootWindowManager";
  std::lock_guard<std::mutex> hold(g_current_lock);
  g_current = this;
}

RootWindowManager::~RootWindowManager() {
  LOG(INFO) << "ppx::easy_cef::RootWindowManager::~RootWindowManager";
  {
    std::lock_guard<std::mutex> hold(g_current_lock);
    // Tested because a manager constructed later would have replaced the pointer, and this
    // destructor must not clear that one's. Clearing comes before Detach, so no new popup can
    // start on a registry being emptied.
    if (g_current == this) g_current = nullptr;
  }
  core_->Detach();
}

CefRefPtr<RootWindow> RootWindowManager::CreateRootWindow(const RootWindowConfig& config) {
  core_->SetFirstSinkIfUnset(config.browser_events);
  CefBrowserSettings settings;
  settings.background_color = config.background_color;
  CefRefPtr<RootWindow> root_window = RootWindow::Create();
  // Registered before the browser is asked for, so that its events find it.
  core_->Add(root_window);
  // The delegate passed is Core, not the manager, so the root window's reference keeps its
  // callback target alive beyond the manager.
  root_window->Initialize(core_.get(), config, settings);
  return root_window;
}

CefRefPtr<RootWindow> RootWindowManager::CreatePopupRootWindow(bool with_osr,
                                                               const CefPopupFeatures& features,
                                                               CefWindowInfo& window_info,
                                                               CefRefPtr<CefClient>& client,
                                                               CefBrowserSettings& settings, bool devtools) {
  CefRefPtr<RootWindow> root_window = RootWindow::Create();
  core_->Add(root_window);
  // |window_info|, |client| and |settings| are the engine's own in-out arguments, passed on for
  // the root window to fill in. No sink is recorded for a popup.
  root_window->InitializePopup(core_.get(), with_osr, features, window_info, client, settings, devtools);
  return root_window;
}

CefRefPtr<RootWindow> RootWindowManager::CreatePopupRootWindowOfCurrent(
    bool with_osr, const CefPopupFeatures& features, CefWindowInfo& window_info, CefRefPtr<CefClient>& client,
    CefBrowserSettings& settings, bool devtools) {
  // The lock is held through InitializePopup, which therefore must not create or destroy a manager
  // or re-enter this method.
  std::lock_guard<std::mutex> hold(g_current_lock);
  if (g_current == nullptr) return nullptr;
  return g_current->CreatePopupRootWindow(with_osr, features, window_info, client, settings, devtools);
}

CefRefPtr<RootWindow> RootWindowManager::FindRootWindow(int browser_id) { return core_->Find(browser_id); }

size_t RootWindowManager::GetRootWindowCount() { return core_->Count(); }

void RootWindowManager::CloseAllBrowsers() {
  // Forgotten first, so that the closes below do not raise OnAllBrowsersClosed. They run one after
  // another, so their waiting times add up; an id that has gone meanwhile returns at once.
  core_->ForgetFirstSink();
  // The developer tools close with the browser they belong to.
  for (int browser_id : core_->BrowserIds()) CloseBrowser(browser_id);
}

namespace {

// Serves the calling thread's messages for |hwnd| once; the peek also
// delivers what other threads send to this thread's windows.
void ServeMessagesOnce(HWND hwnd) {
  MSG msg;
  // Never blocks, and handles at most one posted message per call.
  if (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

void RootWindowManager::CloseBrowser(int browser_id) {
  // This reference and |browser| are kept for the whole wait: the window handle and the forced
  // close need both objects even after the registry has dropped its entry.
  CefRefPtr<RootWindow> root_window = FindRootWindow(browser_id);
  if (root_window.get() == nullptr) return;
  CefRefPtr<CefBrowser> browser = root_window->GetBrowser();
  if (browser.get() == nullptr) return;
  browser->GetHost()->CloseBrowser(false);
  // Fetching the event after asking for the close loses nothing: OnRootWindowDestroyed leaves a
  // signalled entry in the map, so even a browser already gone gives a set event.
  base::ScopedHandle event = core_->DuplicateCloseEvent(browser_id);
  if (event.IsValid()) {
    HWND hwnd = root_window->GetWindowHandle();
    ServeMessagesOnce(hwnd);
    const ULONGLONG start = GetTickCount64();
    bool forced = false;
    for (;;) {
      // The wait is cut into 100 ms slices because WaitForSingleObject serves no messages. A
      // window being torn down on an engine thread may send one to this thread's window and would
      // stall until it is served.
      DWORD result = WaitForSingleObject(event.Get(), 100);
      if (result == WAIT_OBJECT_0) break;
      ServeMessagesOnce(hwnd);
      // Anything but a timeout here is a failed wait, which would repeat at once and spin.
      if (result != WAIT_TIMEOUT) break;
      const ULONGLONG waited = GetTickCount64() - start;
      if (!forced && waited >= kCloseWaitMs) {
        LOG(WARNING) << "ppx::easy_cef::RootWindowManager::CloseBrowser browser " << browser_id
                     << " still open after " << kCloseWaitMs << " ms; forcing the close";
        browser->GetHost()->CloseBrowser(true);
        forced = true;
      } else if (forced && waited >= kCloseWaitMs + kForcedCloseWaitMs) {
        // Both limits count from the same |start|, so this one is the sum. With limits of 10000
        // and 2000 ms, say, the close is forced at about 10 s and waiting ends at about 12 s.
        LOG(ERROR) << "ppx::easy_cef::RootWindowManager::CloseBrowser browser " << browser_id
                   << " did not close; no longer waiting";
        break;
      }
    }
    event.Close();
    // Also done after giving up. If the browser goes later, OnRootWindowDestroyed finds no event
    // to set but still removes the root window.
    core_->RemoveCloseEvent(browser_id);
  }
}

}  // namespace easy_cef
}  // namespace ppx
