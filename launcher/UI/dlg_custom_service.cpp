#include "launcher/UI/dlg_custom_service.h"

#include <objbase.h>
#include <shellapi.h>

#include <cctype>
#include <cstdint>
#include <thread>

#include "Common/Utils/Logger.h"
#include "base/encoding.h"
#include "launcher/UI/LauncherWindowStyle.h"
#include "ui/core/UiTask.h"

DlgCustomService* CustomerServiceWindow = nullptr;

namespace {

// Host-name fragments of sites the chat page may lead to that belong in the
// system browser: the maker's own service domain, a search engine and an
// online documentation site.
const char* const ExternalDomainFragments[] = {"vellomo.com", "bing.com", "docs"};

// Banner made the drag area, the page's own close hidden, and minimise and
// close buttons wired back to the window. Stops at once in a frame without
// the chat's "container".
const char CustomerServicePageScript[] = R"JS((function () {
  var container = document.getElementById('container');
  if (!container) return;
  function firstDiv(part) {
    var divs = container.getElementsByTagName('div');
    for (var i = 0; i < divs.length; i++) {
      if (String(divs[i].className).indexOf(part) >= 0) return divs[i];
    }
    return null;
  }
  var banner = firstDiv('banner__');
  if (banner) banner.style.setProperty('-webkit-app-region', 'drag');
  var content = firstDiv('pc-content__');
  if (content) content.style.setProperty('border-radius', '0px');
  var icon = function (path) {
    return '<svg width="1em" height="1em" viewBox="0 0 16 16" style="cursor:pointer">' +
      '<path d="' + path + '" stroke="#ffffff" stroke-width="2" fill="none"/></svg>';
  };
  var bar = document.createElement('div');
  bar.style.cssText = 'position:absolute;right:0px;top:10px;width:60px;height:50px;';
  bar.innerHTML =
    '<a class="notDrag" id="min_btn" style="margin-right:12px;cursor:pointer">' + icon('M2 8 L14 8') + '</a>' +
    '<a class="notDrag" id="close_btn" style="margin-right:10px;cursor:pointer">' +
    icon('M3 3 L13 13 M13 3 L3 13') + '</a>';
  document.body.appendChild(bar);
  document.getElementById('min_btn').addEventListener('click', function () {
    window.WenroApp.JSNotifyCppFunc('min_page');
  });
  document.getElementById('close_btn').addEventListener('click', function () {
    window.WenroApp.JSNotifyCppFunc('close_page');
  });
  var timer = setInterval(function () {
    var close = firstDiv('close__');
    if (close) {
      close.style.setProperty('display', 'none');
      clearInterval(timer);
    }
  }, 50);
})();)JS";

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsWebAddress(const std::string& address) {
  if (StartsWithNoCase(address, "http://")) return address.size() > 7;
  if (StartsWithNoCase(address, "https://")) return address.size() > 8;
  return false;
}

void OpenInSystemBrowser(std::string address) {
  // The chat page is a third party's: never let it start a program or open
  // a local file through the shell.
  if (!IsWebAddress(address)) {
    PPX_LOG(WARNING) << "Customer service: not an http(s) address, not opened: " << address;
    return;
  }
  const std::wstring wide = ppx::base::Utf8ToWide(ppx::base::StringA(address)).ToStdWString();
  // This thread ends right after the call: the shell must finish its start
  // here (no asynchronous hand-over left behind), and, off the UI thread, it
  // shows no error box. Shell handlers may be COM objects.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info = {};
  info.cbSize = sizeof(info);
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = wide.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) {
    PPX_LOG(INFO) << "Customer service: opened in the system browser: " << address;
  } else {
    PPX_LOG_SYSERR(ERROR, GetLastError()) << "Customer service: the system browser did not open " << address;
  }
  if (SUCCEEDED(com)) CoUninitialize();
}

void DlgCustomService::Open(HWND parent, const std::string& address, bool vip) {
  const bool web = IsWebAddress(address);
  if (!web) PPX_LOG(ERROR) << "Customer service: refused address (not http/https): " << address;
  if (CustomerServiceWindow != nullptr) {
    // An open window is shown whatever the address; only a web address is
    // loaded in it.
    if (vip && web) CustomerServiceWindow->Navigate(address);
    CustomerServiceWindow->Show(true, true);
    return;
  }
  if (!web) return;
  auto* window = new DlgCustomService(address);
  CustomerServiceWindow = window;
  // Before Create: windowinit may already ask for the browser.
  if (vip) window->vip_address_ = address;
  if (window->Create(parent, L"在线客服", kLauncherWindowStyle, 0, 0, 0, 600, 400, nullptr) != nullptr) {
    window->CenterOnOwner();
    window->Show(true, true);
  } else {
    PPX_LOG(ERROR) << "Customer service window could not be created";
    CustomerServiceWindow = nullptr;
    // A window that got as far as being destroyed has given up its hold
    // already; this does it otherwise.
    window->ReleaseWindowHold();
  }
}

DlgCustomService::DlgCustomService(const std::string& address) : page_address_(address) {}

DlgCustomService::~DlgCustomService() {
  if (CustomerServiceWindow == this) CustomerServiceWindow = nullptr;
  PPX_LOG(INFO) << "Customer service window object freed";
}

void DlgCustomService::ReleaseWindowHold() {
  if (!window_released_.exchange(true)) Release();
}

void DlgCustomService::ReleaseBrowserHold() {
  if (!browser_released_.exchange(true)) Release();
}

void DlgCustomService::Release() {
  if (holds_.fetch_sub(1) != 1) return;
  // Never from inside a message of the window or an event of the browser:
  // the UI thread's loop deletes it once those have returned.
  if (!Dovra::PostUiTask([this] { delete this; })) {
    PPX_LOG(ERROR) << "Customer service window object could not be freed (no UI thread)";
  }
}

LRESULT DlgCustomService::OnCreate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  // A tool window: no taskbar button of its own.
  LONG_PTR ex_style = GetWindowLongPtrW(GetHWND(), GWL_EXSTYLE);
  ex_style = (ex_style & ~static_cast<LONG_PTR>(WS_EX_APPWINDOW)) | WS_EX_TOOLWINDOW;
  SetWindowLongPtrW(GetHWND(), GWL_EXSTYLE, ex_style);
  event_window_ = GetHWND();
  return WindowImplBase::OnCreate(message, wParam, lParam, handled);
}

bool DlgCustomService::HandleDefaultKey(WPARAM key) {
  if (key == VK_RETURN || key == VK_ESCAPE) return false;
  return WindowImplBase::HandleDefaultKey(key);
}

LRESULT DlgCustomService::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE && wParam == CLOSE_CODE_CLOSE_PAGE) {
    const int id = browser_id_.load();
    if (id >= 0) {
      ppx::easy_cef::CloseDevTools(id);
      ppx::easy_cef::CloseBrowser(id);
    }
    // The wait above may have served the browser's own close already.
    if (GetHWND() != nullptr) Close(1);
    if (CustomerServiceWindow == this) CustomerServiceWindow = nullptr;
    return 0;
  }
  if (message == WM_SWITCH_LOADING) {
    ShowLoading(wParam == 1);
    return 0;
  }
  if (message == WM_LOAD_PENDING_VIP) {
    LoadPendingVip();
    return 0;
  }
  return WindowImplBase::ProcessMessage(message, wParam, lParam);
}

void DlgCustomService::OnWindowDestroyed(HWND window) {
  event_window_ = nullptr;
  WindowImplBase::OnWindowDestroyed(window);
  if (CustomerServiceWindow == this) CustomerServiceWindow = nullptr;
  ReleaseWindowHold();
}

void DlgCustomService::Notify(Dovra::Notification& msg) {
  WindowImplBase::Notify(msg);
  if (msg.type == L"windowinit") OnWindowInit();
}

void DlgCustomService::OnWindowInit() {
  placeholder_ = static_cast<Dovra::CPlaceHolderUI*>(paintManager_.FindControlByName(L"webmain"));
  if (placeholder_ != nullptr && placeholder_->GetInterfaceByName(L"PlaceHolder") == nullptr)
    placeholder_ = nullptr;
  if (placeholder_ != nullptr) placeholder_->SetSizeListener(this);
  loading_ = static_cast<Dovra::CGifAnimUI*>(paintManager_.FindControlByName(L"loading"));
  if (loading_ != nullptr && loading_->GetInterfaceByName(L"GifAnim") == nullptr) loading_ = nullptr;
  if (loading_ != nullptr) {
    loading_->SetAutoPlay(true);
    loading_->Play();
  }
  if (placeholder_ != nullptr) {
    const RECT rc = placeholder_->GetPos();
    const HWND native = placeholder_->GetNativeWindow();
    PPX_LOG(INFO) << "CEF SIZE:" << (rc.right - rc.left) << "," << (rc.bottom - rc.top)
                  << " URL:" << page_address_;
    if (native != GetHWND()) {
      PPX_LOG(INFO) << "h1:" << reinterpret_cast<uintptr_t>(native)
                    << "h2:" << reinterpret_cast<uintptr_t>(GetHWND());
    }
    // Its events may come until it reports itself closed, also after the
    // window has gone.
    holds_.fetch_add(1);
    ppx::easy_cef::CreateBrowser(native, rc.right - rc.left, rc.bottom - rc.top, page_address_, this, this,
                                 false, std::string(), 255, 255, 255, 255);
    placeholder_->SetVisible(false);
    if (native != nullptr && native != GetHWND()) ShowWindow(native, SW_HIDE);
  } else {
    PPX_LOG(ERROR) << "Customer service layout has no \"webmain\": no browser";
  }
  Show(false);
  std::thread(&DlgCustomService::DelayedShow, GetHWND()).detach();
}

void DlgCustomService::DelayedShow(HWND window) {
  Sleep(100);
  // Only the handle: the object may be gone by now.
  if (IsWindow(window)) ShowWindow(window, SW_SHOWNORMAL);
}

void DlgCustomService::ShowLoading(bool loading) {
  if (loading_ != nullptr) {
    if (loading) {
      loading_->SetAutoPlay(true);
      loading_->Play();
    } else {
      loading_->Stop();
    }
    loading_->SetVisible(loading);
  }
  if (placeholder_ != nullptr) {
    placeholder_->SetVisible(!loading);
    const HWND native = placeholder_->GetNativeWindow();
    if (native != nullptr && native != GetHWND()) ShowWindow(native, loading ? SW_HIDE : SW_SHOW);
  }
}

void DlgCustomService::Navigate(const std::string& address) {
  if (address.empty() || !vip_address_.empty()) return;
  vip_address_ = address;
  loaded_ = false;
  ShowLoading(true);
  if (browser_id_.load() >= 0) {
    ppx::easy_cef::LoadURL(browser_id_.load(), address);
  } else {
    // The browser is still being made: load once it reports its id.
    vip_pending_ = true;
  }
}

void DlgCustomService::LoadPendingVip() {
  const int id = browser_id_.load();
  if (id < 0 || !vip_pending_.exchange(false)) return;
  PPX_LOG(INFO) << "Customer service: loading the waiting VIP address";
  loaded_ = false;
  ShowLoading(true);
  ppx::easy_cef::LoadURL(id, vip_address_);
}

void DlgCustomService::OnPlaceHolderSized(const Dovra::StringW& control_name) {
  if (control_name != L"webmain" || placeholder_ == nullptr) return;
  const RECT rc = placeholder_->GetPos();
  PPX_LOG(INFO) << "CEF SIZE:" << (rc.right - rc.left) << "," << (rc.bottom - rc.top);
  const int id = browser_id_.load();
  if (id >= 0) ppx::easy_cef::SetBound(id, rc.right - rc.left, rc.bottom - rc.top);
}

void DlgCustomService::OnJSNotify(int /*browser_id*/, const std::string& name,
                                  const std::vector<VARIANT>& /*args*/) {
  if (name == "close_page") {
    PostToWindow(WM_CLOSE, CLOSE_CODE_CLOSE_PAGE);
  } else if (name == "min_page") {
    const HWND window = event_window_.load();
    if (window != nullptr) ShowWindow(window, SW_HIDE);
  }
}

void DlgCustomService::PostToWindow(UINT message, WPARAM wParam) {
  const HWND window = event_window_.load();
  if (window != nullptr) PostMessageW(window, message, wParam, 0);
}

void DlgCustomService::OnLoadEnd(int browser_id, int frame_id, const std::string& /*frame_url*/) {
  if (!loaded_.exchange(true)) {
    browser_id_ = browser_id;
    if (vip_pending_.load()) {
      // The first page came before the VIP load: keep the animation for it.
      loaded_ = false;
      PostToWindow(WM_LOAD_PENDING_VIP, 0);
    } else {
      PostToWindow(WM_SWITCH_LOADING, 0);
    }
  }
  ppx::easy_cef::AppendJavascript(browser_id, frame_id, CustomerServicePageScript);
}

void DlgCustomService::OnBrowserCreated(int browser_id) {
  browser_id_ = browser_id;
  if (browser_id != 0) ppx::easy_cef::SetFocus(browser_id);
  if (vip_pending_.load()) PostToWindow(WM_LOAD_PENDING_VIP, 0);
}

void DlgCustomService::OnBrowserClosed(int /*browser_id*/) {
  PostToWindow(WM_CLOSE, 9999);
  // The browser's last event: nothing of the engine reaches this object now.
  ReleaseBrowserHold();
}

bool DlgCustomService::OnBeforePopup(int /*browser_id*/, const std::string& target_url) {
  std::thread(OpenInSystemBrowser, target_url).detach();
  return false;
}

void DlgCustomService::OnAddressChange(const std::string& url) {
  for (const char* fragment : ExternalDomainFragments) {
    if (url.find(fragment) == std::string::npos) continue;
    ppx::easy_cef::GoBack(browser_id_.load());
    std::thread(OpenInSystemBrowser, url).detach();
    return;
  }
}
