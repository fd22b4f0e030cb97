#include "launcher/UI/dlg_main.h"

#include <memory>
#include <thread>
#include <utility>

#include "Common/Utils/DNSUtils.h"
#include "Common/Utils/IconCache.h"
#include "Common/Utils/JsonUtils.h"
#include "Common/Utils/Logger.h"
#include "Common/Utils/MiniDump.h"
#include "Common/Utils/ThreadManager.h"
#include "base/encoding.h"
#include "base/mac_address.h"
#include "base/module_path.h"
#include "base/scoped_handle.h"
#include "base/scoped_variant.h"
#include "launcher/Logic/MainWindowMessages.h"
#include "launcher/Logic/Settings.h"
#include "launcher/UI/PageUrl.h"
#include "launcher/UI/dlg_custom_service.h"
#include "ui/controls/MenuCommand.h"
#include "ui/controls/MenuWnd.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/UiTask.h"

using ppx::base::StringA;
using ppx::base::StringW;

DlgMain* g_main_window = nullptr;

namespace {

constexpr int kMainWidth = 1102;
constexpr int kMainHeight = 682;
constexpr UINT kTrayIconResource = 202;
// The exit's budget timer. Above the framework's timer ids (0..239).
constexpr UINT_PTR kExitBudgetTimer = 0x4558;

// Set until the first load end of the process.
std::atomic<bool> g_first_load_end{true};

std::wstring FromAnsi(const StringA& text) { return ppx::base::AnsiToWide(text).ToStdWString(); }
std::string ToUtf8(const std::wstring& text) { return ppx::base::WideToUtf8(StringW(text)).ToStdString(); }

PageQuery CurrentPageQuery(int64_t timestamp) {
  PageQuery query;
  query.version = GetCurrentVersion().ToStdWString();
  query.channel = FromAnsi(GetChannel());
  query.origin_game_id = FromAnsi(GetOriginGameId());
  query.setup_name = FromAnsi(GetSetupName());
  const std::string mac = ppx::base::GetMacAddress();
  query.mac.assign(mac.begin(), mac.end());
  query.country_code = FromAnsi(GetCountryCode());
  query.timestamp = timestamp;
  return query;
}

// The built-in page address when "main_url" is not set.
const wchar_t kDefaultPageUrl[] = L"http://launcher.vellomo.invalid";

// The authority (host[:port]) of a URL given in UTF-8.
std::string HostOfUtf8(const std::string& url) {
  return ToUtf8(PageHostOf(ppx::base::Utf8ToWide(StringA(url)).ToStdWString()));
}

}  // namespace

// What the page-host resolution thread shares with the window. The thread
// holds its own reference, so nothing it touches goes away under it; the
// window is reached only from the UI thread, while cancelled is false.
struct DlgMain::PageHostResolution {
  DlgMain* window = nullptr;  // UI thread only.
  std::string page_host;
  std::wstring page_url;
  int64_t timestamp = 0;
  std::atomic<int> browser_id{-1};
  std::atomic<bool> cancelled{false};
  std::string address;       // Written by the thread before its task is posted.
  std::wstring address_url;  // Likewise.
};

DlgMain::DlgMain() : bridge_(std::make_shared<VorlundBridge>()) {
  ZeroMemory(&tray_, sizeof(tray_));
  tray_.cbSize = sizeof(tray_);
  tray_.uFlags = NIF_ICON;
  bridge_->StartLoading(this, MakeVorlundBaseInfo());
}

DlgMain::~DlgMain() {
  if (resolution_) resolution_->cancelled.store(true);
  // The game core first: it may still wait on the quit event or call back.
  bridge_->Shutdown();
  CloseQuitEvent();
  if (tray_added_) Shell_NotifyIconW(NIM_DELETE, &tray_);
}

const wchar_t* DlgMain::WindowClassName() const { return kMainWindowClass; }

std::wstring DlgMain::GetPageUrl() const {
  std::lock_guard<std::mutex> hold(page_lock_);
  return page_url_;
}

void DlgMain::Notify(Dovra::Notification& msg) {
  WindowImplBase::Notify(msg);
  if (msg.type == L"windowinit") OnWindowInit();
}

void DlgMain::OnWindowInit() {
  placeholder_ = static_cast<Dovra::CPlaceHolderUI*>(paintManager_.FindControlByName(L"webmain"));
  if (placeholder_ != nullptr && placeholder_->GetInterfaceByName(L"PlaceHolder") == nullptr) {
    placeholder_ = nullptr;
  }
  if (placeholder_ != nullptr) {
    placeholder_->SetBackColor(0xFF000000);
    placeholder_->SetSizeListener(this);

    std::wstring page_url = GetMainUrl().ToStdWString();
    if (page_url.empty()) page_url = kDefaultPageUrl;
    const int64_t timestamp = CurrentUnixTime();
    const std::wstring url = AppendPageQuery(page_url, CurrentPageQuery(timestamp), true);
    {
      std::lock_guard<std::mutex> hold(page_lock_);
      page_url_ = page_url;
      page_host_ = ToUtf8(PageHostOf(page_url));
    }
    // Made before the browser is asked for: OnBrowserCreated reads it on
    // the engine's thread.
    const bool resolve = !IsTestMode();
    if (resolve) {
      resolution_ = std::make_shared<PageHostResolution>();
      resolution_->window = this;
      resolution_->page_host = ToUtf8(PageHostOf(page_url));
      resolution_->page_url = page_url;
      resolution_->timestamp = timestamp;
    }
    const RECT rc = placeholder_->GetPos();
    PPX_LOG(INFO) << "Browser width=" << (rc.right - rc.left) << ", height=" << (rc.bottom - rc.top);
    // UTF-8, as the library takes every text: the ANSI code page would
    // garble any character outside it.
    ppx::easy_cef::CreateBrowser(placeholder_->GetNativeWindow(), rc.right - rc.left, rc.bottom - rc.top,
                                 ToUtf8(url), this, this, UseOsrWindow(), std::string(), 255, 0, 0, 0);
    PPX_LOG(INFO) << "CreateBrowser URL: " << ToUtf8(url);
    if (resolve) std::thread(&DlgMain::ResolvePageHost, resolution_).detach();
  }
  bridge_->PostEvent(kVorlundEventWindowReady, static_cast<int64_t>(reinterpret_cast<intptr_t>(GetHWND())));
  CreateTrayIcon();
}

void DlgMain::ResolvePageHost(std::shared_ptr<PageHostResolution> resolution) {
  const bool page_ok = ppx::CDNSUtils::CheckDomainHealth(resolution->page_host);
  const bool services_ok = ppx::CDNSUtils::CheckDomains(IsTestMode());
  if (page_ok && services_ok) return;

  const std::wstring scheme = IsTestMode() ? L"http://" : L"https://";
  const std::string address = ppx::CDNSUtils::GetHttpDNS(resolution->page_host);
  const std::wstring address_url =
      BuildAddressUrl(resolution->page_url, scheme, address, CurrentPageQuery(resolution->timestamp));
  if (address_url.empty()) {
    PPX_LOG(INFO) << "HttpDNS gave no address for " << resolution->page_host << ", the page stays";
    return;
  }
  resolution->address = address;
  resolution->address_url = address_url;
  // Bounded: a browser that never comes, or a window that goes, ends it.
  for (DWORD waited = 0; resolution->browser_id.load() == -1; waited += 100) {
    if (resolution->cancelled.load() || waited >= kBrowserWaitMs) {
      PPX_LOG(INFO) << "HttpDNS page address dropped: no browser";
      return;
    }
    Sleep(100);
  }
  Dovra::PostUiTask([resolution] {
    if (!resolution->cancelled.load() && resolution->window != nullptr) {
      resolution->window->ApplyResolvedPageUrl(resolution);
    }
  });
}

void DlgMain::ApplyResolvedPageUrl(const std::shared_ptr<PageHostResolution>& resolution) {
  PPX_LOG(INFO) << "Page host " << resolution->page_host << " failed its check, Use HttpDNS Domain";
  {
    std::lock_guard<std::mutex> hold(page_lock_);
    page_ip_ = resolution->address;
    page_url_ = resolution->address_url;
  }
  const int id = browser_id_.load();
  ppx::easy_cef::SetHostMapping(id, resolution->address, resolution->page_host, ppx::CDNSUtils::GetDomains());
  ppx::easy_cef::LoadURL(id, ToUtf8(resolution->address_url));
}

void DlgMain::OnBeforeResourceLoad(int /*browser_id*/, const std::string& frame_url,
                                   std::map<std::string, std::string>& headers_to_add) {
  // The library's own rewrite is off, so the address alone would reach the
  // server's default virtual host. Only the frame's URL is known here: the
  // header goes on requests of frames showing the page (on its address, or
  // still on its host while the address loads).
  std::lock_guard<std::mutex> hold(page_lock_);
  if (page_ip_.empty()) return;
  const std::string host = HostOfUtf8(frame_url);
  if (frame_url.empty() || host == page_ip_ || host == page_host_) headers_to_add["Host"] = page_host_;
}

void DlgMain::OnUiReady() {
  if (UseOsrWindow()) return;
  Dovra::CDpiScaler* scaler = paintManager_.GetDpiScaler();
  if (scaler == nullptr || scaler->GetScale() != 125) return;
  scaler->SetDpi(96);
  OnWindowSize();
}

void DlgMain::OnWindowSize() {
  PPX_LOG(INFO) << "OnWindowSize Width: " << kMainWidth << " Height: " << kMainHeight << " Enter";
  HWND window = GetHWND();
  Dovra::CDpiScaler* scaler = paintManager_.GetDpiScaler();
  const int dpi = scaler != nullptr ? scaler->GetDpi() : 96;
  const int width = MulDiv(kMainWidth, dpi, 96);
  const int height = MulDiv(kMainHeight, dpi, 96);
  // A minimised owner does not count: the window centres on the work area.
  const POINT origin = CenteredOrigin(window, SIZE{width, height}, false);
  SetWindowPos(window, nullptr, origin.x, origin.y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  PPX_LOG(INFO) << "OnWindowSize Width: " << width << " Height: " << height << " Leave";
}

void DlgMain::OnPlaceHolderSized(const StringW& control_name) {
  if (control_name == StringW(L"webmain")) ResizeBrowser();
}

void DlgMain::ResizeBrowser() {
  const int id = browser_id_.load();
  if (id <= 0) return;
  RECT rc = {};
  GetWindowRect(GetHWND(), &rc);
  PPX_LOG(INFO) << "Window SIZE:" << (rc.right - rc.left) << "," << (rc.bottom - rc.top);
  ppx::easy_cef::SetBound(id, rc.right - rc.left, rc.bottom - rc.top);
  if (placeholder_ != nullptr && placeholder_->GetNativeWindow() != nullptr) {
    RedrawWindow(placeholder_->GetNativeWindow(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  }
}

void DlgMain::OnLoadStart(int, int, const std::string&) { bridge_->PostEvent(kVorlundEventLoadStart, 0); }

void DlgMain::OnLoadEnd(int, int, const std::string&) {
  PPX_LOG(INFO) << "OnLoadEnd:--------------------";
  bridge_->PostEvent(kVorlundEventLoadEnd, 0);
  if (g_first_load_end.exchange(false)) bridge_->PostEvent(kVorlundEventFirstLoadEnd, 0);
}

void DlgMain::OnLoadError(int, int, int, const std::string&, const std::string&) {
  bridge_->PostEvent(kVorlundEventLoadError, 0);
}

void DlgMain::OnBrowserCreated(int browser_id) {
  browser_id_.store(browser_id);
  if (resolution_) resolution_->browser_id.store(browser_id);
  if (browser_id != 0) ppx::easy_cef::SetFocus(browser_id);
  PPX_LOG(INFO) << "OnBrowserCreated:--------------------";
}

void DlgMain::OnBrowserClosed(int /*browser_id*/) {
  browser_id_.store(-1);
  if (resolution_) resolution_->browser_id.store(-1);
}

void DlgMain::OnAllBrowsersClosed() { PostToWindow(WM_CLOSE, CLOSE_CODE_EXIT, 0); }

// ---- Business messages ----

void DlgMain::OnJSNotify(int /*browser_id*/, const std::string& name, const std::vector<VARIANT>& args) {
  // This is the engine's thread: the window may go at any moment, so only
  // its handle is used here (calls on a destroyed handle fail harmlessly).
  const HWND window = event_window_.load();
  if (name == "min_page") {
    if (window != nullptr) PostMessageW(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    return;
  }
  if (name == "close_page") {
    if (window != nullptr) ShowWindowAsync(window, SW_HIDE);
    return;
  }
  if (name == "set_window_foreground") {
    Dovra::PostUiTask([this] { ShowAndActivate(); });
    return;
  }
  if (name == "online_customer_service" || name == "online_customer_service_vip") {
    const bool vip = name == "online_customer_service_vip";
    if (args.empty()) {
      PPX_LOG(ERROR) << "param size error, business=" << name;
      // A modal box here would stop the engine's UI thread, and with it
      // every page and browser event, until the user closes it.
      Dovra::PostUiTask(
          [] { MessageBoxW(nullptr, L"非预期错误：Javascript参数错误！", L"错误", MB_ICONERROR); });
      return;
    }
    // The caller frees the argument strings when this returns: copy.
    const std::string address = ppx::easy_cef::VariantToString(&args[0]);
    Dovra::PostUiTask([this, address, vip] { OpenCustomerService(address, vip); });
    return;
  }
  bridge_->Forward(name, args);
}

void DlgMain::OpenCustomerService(const std::string& address, bool vip) {
  PPX_LOG(INFO) << "Customer service asked for, vip=" << (vip ? 1 : 0) << " url=" << address;
  DlgCustomService::Open(GetHWND(), address, vip);
}

void DlgMain::OnHandleTavimoMsgReply(int type, const char* data, int length) {
  if (type != kVorlundMsgCoreToPage && type != kVorlundMsgCoreToPage2) {
    PPX_LOG(INFO) << "OnHandleTavimoMsgReply error type: " << type;
    return;
  }
  std::string business;
  std::string description;
  ppx::base::ScopedVariantVector parsed;
  if (!ppx::ParseIpcJson(std::string(data, length), &business, &parsed.Get(), &description)) return;
  // The task owns the arguments: they go once it has run, or unrun with a
  // task whose post fails.
  if (!Dovra::PostUiTask([this, business, args = std::move(parsed), description] {
        NotifyJs(business, args.Get(), description);
      })) {
    PPX_LOG(ERROR) << "OnHandleTavimoMsgReply: the reply could not reach the UI thread, business="
                   << business;
  }
}

void DlgMain::NotifyJs(const std::string& business, const std::vector<VARIANT>& args,
                       const std::string& description) {
  const bool ok = ppx::easy_cef::CallJavascript(browser_id_.load(), business, args);
  PPX_LOG(INFO) << "Notify JS, business=" << business << " ret: " << (ok ? 1 : 0) << description;
}

// ---- Window messages, tray and exit ----

LRESULT DlgMain::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      if (wParam != CLOSE_CODE_EXIT) {
        Show(false);
        return 0;
      }
      break;
    case WM_NCLBUTTONDBLCLK:
      return 0;
    case WM_TIMER:
      if (wParam == kExitBudgetTimer) {
        OnExitBudgetSpent();
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGED:
      KeepInsideWorkArea();
      break;
    default:
      break;
  }
  return WindowImplBase::ProcessMessage(message, wParam, lParam);
}

LRESULT DlgMain::OnOtherMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  handled = false;
  LRESULT result = OnTrayOrMenuMessage(message, wParam, lParam, handled);
  if (handled) return result;
  switch (message) {
    case WM_UPDATER_QUIT:
      PostToWindow(WM_CLOSE, CLOSE_CODE_EXIT, CLOSE_CODE_EXIT);
      handled = true;
      return 0;
    case WM_SECOND_INSTANCE:
    case WM_SHOW_MAIN:
      ShowAndActivate();
      break;
    case WM_BRING_TO_FRONT:
      BringToForeground(wParam != 0);
      break;
    default:
      break;
  }
  return WindowImplBase::OnOtherMessage(message, wParam, lParam, handled);
}

LRESULT DlgMain::OnTrayOrMenuMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  if (message == WM_TRAY_NOTIFY) {
    if (lParam == WM_LBUTTONUP) ShowAndActivate();
    if (lParam == WM_RBUTTONUP) ShowTrayMenu();
    handled = true;
  } else if (message == Dovra::kMenuCommandMessage) {
    handled = true;
    // wParam is only trusted when our own menu issued it; the record is
    // freed when it goes out of scope here.
    std::unique_ptr<Dovra::MenuCommand> command = Dovra::TakeMenuCommand(wParam);
    if (!command) {
      PPX_LOG(WARNING) << "DlgMain: ignored a menu command that no menu of this process issued";
      return 0;
    }
    const std::wstring item(command->name);
    if (item == L"menuOpen") {
      ShowAndActivate();
    } else if (item == L"menuExit") {
      OnExitApp();
    }
  }
  return 0;
}

void DlgMain::ShowTrayMenu() {
  POINT cursor = {};
  GetCursorPos(&cursor);
  const wchar_t* layout = IsMultiLanguage() ? L"tray_menu_multi.xml" : L"tray_menu.xml";
  Dovra::CMenuWnd* menu = Dovra::CMenuWnd::OpenMenu(nullptr, layout, cursor, &GetPaintManager(), nullptr, 0);
  if (menu == nullptr) return;
  HWND menu_window = menu->GetHWND();
  RECT client = {};
  GetClientRect(menu_window, &client);
  // Upwards from the cursor, as the tray mostly sits at the bottom of the
  // screen; a tray at the top (or too near it) has it open downwards.
  const RECT wanted = {cursor.x, cursor.y - (client.bottom - client.top),
                       cursor.x + (client.right - client.left), cursor.y};
  const RECT placed = Dovra::FitMenuToWorkArea(wanted, cursor, Dovra::MenuWorkAreaAt(cursor));
  SetWindowPos(menu_window, nullptr, placed.left, placed.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
}

LRESULT DlgMain::OnCreate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  event_window_ = GetHWND();
  return WindowImplBase::OnCreate(message, wParam, lParam, handled);
}

void DlgMain::OnWindowDestroyed(HWND window) {
  event_window_ = nullptr;
  WindowImplBase::OnWindowDestroyed(window);
  PostQuitMessage(0);
}

void DlgMain::ShowAndActivate() {
  HWND window = GetHWND();
  if (window == nullptr) return;
  Show(true, true);
  BringWindowToTop(window);
  SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(window);
  RECT rc = {};
  GetWindowRect(window, &rc);
  if (rc.right - rc.left < 1100) {
    SetWindowPos(window, HWND_TOPMOST, 0, 0, rc.right - rc.left, rc.bottom - rc.top, 0);
    CenterOnOwner();
  }
}

void DlgMain::BringToForeground(bool keep_topmost) {
  HWND window = GetHWND();
  const DWORD own_thread = GetCurrentThreadId();
  const DWORD foreground_thread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  const bool attach = foreground_thread != 0 && foreground_thread != own_thread &&
                      AttachThreadInput(own_thread, foreground_thread, TRUE);
  if (window != nullptr) Show(true, true);
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  if (!keep_topmost) SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetForegroundWindow(window);
  if (attach) AttachThreadInput(own_thread, foreground_thread, FALSE);
}

void DlgMain::KeepInsideWorkArea() {
  HWND window = GetHWND();
  if (window == nullptr || IsIconic(window) || !IsWindowVisible(window)) return;
  HWND owner = GetWindow(window, GW_OWNER);
  RECT reference = {};
  if (owner != nullptr && !IsIconic(owner)) {
    GetWindowRect(owner, &reference);
  } else {
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(owner != nullptr ? owner : window, MONITOR_DEFAULTTONEAREST), &monitor);
    reference = monitor.rcWork;
  }
  RECT rc = {};
  GetWindowRect(window, &rc);
  if (rc.top >= reference.top) return;
  // Only the top edge: a caption dragged above the screen could not be
  // reached again.
  SetWindowPos(window, nullptr, rc.left, reference.top, rc.right - rc.left, rc.bottom - rc.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void DlgMain::CreateTrayIcon() {
  if (tray_added_) return;
  const StringW icon_path =
      ppx::base::GetModuleDirW() + L"bin\\resource\\" + ppx::base::AnsiToWide(GetProcessName()) + L".ico";
  HICON icon = ppx::LoadCachedIcon(icon_path);
  HWND window = GetHWND();
  if (icon != nullptr) {
    tray_.hIcon = icon;
    if (window != nullptr) {
      SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
      SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
  } else {
    tray_.hIcon = LoadIconW(Dovra::CPaintManagerUI::GetModuleInstance(), MAKEINTRESOURCEW(kTrayIconResource));
  }
  const std::wstring tip = FromAnsi(GetDescription());
  lstrcpynW(tray_.szTip, tip.c_str(), ARRAYSIZE(tray_.szTip));
  tray_.uFlags |= NIF_TIP;
  if (window != nullptr) {
    tray_.uFlags |= NIF_MESSAGE;
    tray_.hWnd = window;
    tray_.uCallbackMessage = WM_TRAY_NOTIFY;
  }
  Shell_NotifyIconW(NIM_ADD, &tray_);
  tray_added_ = true;
}

void DlgMain::OnExitApp() {
  // The user asked to leave: a crash from here on still writes its dump,
  // but the reporter must not start the launcher again.
  CMiniDump::SetStartsReporter(false);
  Show(false);
  Shell_NotifyIconW(NIM_DELETE, &tray_);
  tray_added_ = false;
  PPX_LOG(INFO) << "DlgMain::OnExitApp";
  // The thread's own handle: the window's owner closes the quit event when
  // the window object goes, which may happen while the thread runs.
  HANDLE quit_event = nullptr;
  if (GetQuitEvent() != nullptr && !DuplicateHandle(GetCurrentProcess(), GetQuitEvent(), GetCurrentProcess(),
                                                    &quit_event, EVENT_MODIFY_STATE, FALSE, 0)) {
    PPX_LOG_SYSERR(ERROR, GetLastError()) << "DlgMain::OnExitApp: no handle of the quit event";
    quit_event = nullptr;
  }
  std::thread(&DlgMain::ExitSequence, bridge_, quit_event, GetHWND()).detach();
  // A game core that never returns from event 6 would keep the exit thread,
  // and with it the process, for ever.
  if (SetTimer(GetHWND(), kExitBudgetTimer, kExitBudgetMs, nullptr) == 0) {
    PPX_LOG_SYSERR(ERROR, GetLastError()) << "DlgMain::OnExitApp: SetTimer";
  }
}

void DlgMain::OnExitBudgetSpent() {
  KillTimer(GetHWND(), kExitBudgetTimer);
  PPX_LOG(ERROR) << "DlgMain: the exit sequence did not end within " << kExitBudgetMs
                 << " ms, the window closes anyway";
  // The game core's stop signal, in case the exit thread never got to it.
  if (GetQuitEvent() != nullptr) SetEvent(GetQuitEvent());
  PostToWindow(WM_CLOSE, CLOSE_CODE_EXIT, 0);
}

void DlgMain::ExitSequence(std::shared_ptr<VorlundBridge> bridge, HANDLE quit_event, HWND window) {
  const ppx::base::ScopedHandle quit(quit_event);
  bridge->PostEvent(kVorlundEventExit, 0);
  if (quit.IsValid()) SetEvent(quit.Get());
  CThreadManager::JoinAllThread();
  // Bounded, whatever the game core does.
  bridge->Shutdown();
  // A window that has gone meanwhile ignores it.
  PostMessageW(window, WM_CLOSE, CLOSE_CODE_EXIT, 0);
}
