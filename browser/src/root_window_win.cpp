// The Windows root window.
#include "browser/src/root_window_win.h"

#include <cmath>

#include "base/module_export.h"
#include "base/scoped_gdi.h"
#include "browser/src/browser_window_osr_win.h"
#include "browser/src/browser_window_std_win.h"
#include "browser/src/cef_win_util.h"
#include "browser/src/main_context.h"
#include "browser/src/temp_window_win.h"
#include "include/base/cef_logging.h"
#include "include/cef_app.h"
#include "include/wrapper/cef_closure_task.h"

namespace ppx {
namespace easy_cef {

namespace {

const wchar_t kRootWindowClass[] = L"CEF Root Window Class";
const wchar_t kRootWindowTitle[] = L"CEF Root Window";

// Keeps the low 32 bits of the engine's 64-bit frame id: 0x500000002 becomes 2, and a low half of
// 0xFFFFFFFF becomes -1, so a negative number is a valid id. 0 stands for no frame.
int FrameId(CefRefPtr<CefFrame> frame) {
  return frame.get() != nullptr ? static_cast<int>(static_cast<uint32_t>(frame->GetIdentifier() & 0xFFFFFFFF))
                                : 0;
}

std::string FrameUrl(CefRefPtr<CefFrame> frame) {
  return frame.get() != nullptr ? frame->GetURL().ToString() : std::string();
}

int BrowserId(CefRefPtr<CefBrowser> browser) {
  return browser.get() != nullptr ? browser->GetIdentifier() : 0;
}

bool IsEmpty(const RECT& rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

// A multimap on both sides, so a header that occurs several times, such as Set-Cookie, keeps all
// its entries.
HeaderMultimap ToUtf8(const CefRequest::HeaderMap& headers) {
  HeaderMultimap out;
  for (const auto& header : headers) out.emplace(header.first.ToString(), header.second.ToString());
  return out;
}

// Looks the function up at run time because not every Windows version exports it; callers must
// test the result for null before they call it.
template <typename Fn>
Fn User32Function(const char* name) {
  return ppx::base::GetExport<Fn>(GetModuleHandleW(L"user32.dll"), name);
}

}  // namespace

CefRefPtr<RootWindow> RootWindow::Create() { return new RootWindowWin(); }

// The region starts empty, so WM_NCHITTEST finds no point in it and nothing drags the window until
// the page reports its regions.
RootWindowWin::RootWindowWin() : draggable_region_(CreateRectRgn(0, 0, 0, 0)) {
  LOG(INFO) << "ppx::easy_cef::RootWindowWin::RootWindowWin";
}

RootWindowWin::~RootWindowWin() {
  LOG(INFO) << "ppx::easy_cef::RootWindowWin::~RootWindowWin";
  browser_window_.reset();
  // Has to happen in the destructor's body: draggable_region_ is destroyed after the body ends,
  // and the hooks must be off by then.
  RemoveDraggableRegionHooks();
}

// Two ways lead to the browser. With a parent window it is requested right here; without one,
// CreateOwnWindow makes a top-level window whose WM_CREATE handler requests it. Either way the
// delegate, the sinks and the settings must be stored first, because both paths read them.
void RootWindowWin::Initialize(CefRefPtr<RootWindow::Delegate> delegate, const RootWindowConfig& config,
                               const CefBrowserSettings& settings) {
  self_ = this;
  delegate_ = delegate;
  browser_events_ = config.browser_events;
  page_events_ = config.page_events;
  with_osr_ = config.with_osr;
  osr_image_ = config.off_screen_image;
  MainContext* context = MainContext::Get();
  root_background_ = context->root_window_background();
  dpi_scaling_ = context->dpi_scaling();
  // From here on hwnd_ is the application's window. own_window_ is cleared so that the end of the
  // browser does not destroy that window and the gone rule does not wait for it.
  if (config.parent_window != nullptr) {
    hwnd_.store(config.parent_window);
    own_window_ = false;
  }
  start_rect_ = config.bounds;
  browser_settings_ = settings;
  // Comes after browser_settings_ is set, whose background colour it reads, and before any window
  // is made, because the message handlers use browser_window_ without a null test.
  CreateBrowserWindow(config.url);
  if (!own_window_) {
    CreateBrowserInWindow(start_rect_);
    return;
  }
  window_rect_ = start_rect_;
  // Without bounds the source rectangle serves, turned from a size into corners: x 10, y 20, width
  // 300, height 200 gives {10, 20, 310, 220}. If that is empty too, Windows chooses the place and
  // size.
  if (IsEmpty(window_rect_)) {
    window_rect_ =
        RECT{config.source_rect.x, config.source_rect.y, config.source_rect.x + config.source_rect.width,
             config.source_rect.y + config.source_rect.height};
  }
  CreateOwnWindow(config.initially_hidden);
}

// Only prepares the popup; the engine creates its browser afterwards. The window follows in
// OnBrowserCreated, and its WM_CREATE handler adopts the browser. The sinks stay null.
void RootWindowWin::InitializePopup(CefRefPtr<RootWindow::Delegate> delegate, bool with_osr,
                                    const CefPopupFeatures& features, CefWindowInfo& window_info,
                                    CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                                    bool devtools) {
  self_ = this;
  delegate_ = delegate;
  with_osr_ = with_osr;
  is_popup_ = true;
  is_devtools_ = devtools;
  MainContext* context = MainContext::Get();
  root_background_ = context->root_window_background();
  dpi_scaling_ = context->dpi_scaling();
  if (features.xSet) window_rect_.left = features.x;
  if (features.ySet) window_rect_.top = features.y;
  // Right and bottom build on the left and top set just before: x 100 and width 400 give right
  // 500. With x 100 and no width, right stays 0, the rectangle counts as empty, and
  // CreateOwnWindow uses the system's default place and size.
  if (features.widthSet) window_rect_.right = window_rect_.left + features.width;
  if (features.heightSet) window_rect_.bottom = window_rect_.top + features.height;
  CreateBrowserWindow(std::string());
  browser_window_->PreparePopup(TempWindowWin::GetWindowHandle(), window_info, client, settings);
}

void RootWindowWin::CreateBrowserWindow(const std::string& url) {
  if (with_osr_) {
    OsrRendererSettings settings;
    settings.show_update_rect = false;
    settings.background_color = browser_settings_.background_color;
    settings.placeholder_image = osr_image_;
    browser_window_.reset(new BrowserWindowOsrWin(this, url, settings));
    return;
  }
  browser_window_.reset(new BrowserWindowStdWin(this, url));
}

// Expects hwnd_ to be set, by Initialize for a parent window or by WM_NCCREATE for an own one. A
// popup's browser already exists and is only moved in; any other is requested here.
void RootWindowWin::CreateBrowserInWindow(const RECT& rect) {
  HWND hwnd = hwnd_.load();
  if (with_osr_) {
    float scale = dpi_scaling_ ? GetWindowScaleFactor(hwnd) : 1.0f;
    browser_window_->SetScaleFactor(scale);
  }
  if (is_popup_) {
    browser_window_->AdoptPopup(hwnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    return;
  }
  CefRefPtr<CefRequestContext> context = delegate_->GetRequestContext(this);
  // False means that no browser will come, so creation fails at once. True means only that the
  // request was accepted, which is why CheckBrowserCreated looks again later.
  if (!browser_window_->CreateBrowser(hwnd, rect.left, rect.top, rect.right - rect.left,
                                      rect.bottom - rect.top, browser_settings_, context)) {
    FailCreation();
    return;
  }
  CheckBrowserCreated();
}

// Each posted task holds a reference, so the root window outlives the check. A task that cannot be
// posted counts as a failed creation, since nothing else would then report the missing browser.
void RootWindowWin::CheckBrowserCreated() {
  CefRefPtr<RootWindowWin> self(this);
  auto check = [](CefRefPtr<RootWindowWin> root) {
    if (!root->browser_window_->WasCreated()) root->FailCreation();
  };
  // Runs behind the engine's own creation task: an off-screen window asks
  // for its browser from a task of its own on that thread, one hop later.
  auto post_check = [check](CefRefPtr<RootWindowWin> root) {
    if (!CefPostTask(TID_UI, ::base::Bind(check, root))) root->FailCreation();
  };
  if (!CefPostTask(TID_UI, ::base::Bind(post_check, self))) FailCreation();
}

// Treats a browser that never came like one that has gone, so that the ordinary gone rule lets go
// of the root window. The report then carries browser id 0 if none was ever stored.
void RootWindowWin::FailCreation() {
  LOG(ERROR) << "ppx::easy_cef::RootWindowWin browser was not created"
             << (is_devtools_ ? " (developer tools)" : "");
  browser_window_->OnCreationFailed();
  {
    std::lock_guard<std::mutex> hold(state_lock_);
    browser_destroyed_ = true;
  }
  // On the window's own thread DestroyWindow sends WM_NCDESTROY before it returns, so OnNcDestroy
  // may already have made the report. The call below then finds reported_gone_ set and does
  // nothing.
  if (own_window_ && hwnd_.load() != nullptr) Close(true);
  NotifyGoneIfDone();
}

// Runs after each of the two ends, and whichever comes last passes. If the browser goes first, the
// first call stops at the window test and the call from OnNcDestroy reports. Testing and setting
// the flag under one lock keeps two threads from both reporting.
void RootWindowWin::NotifyGoneIfDone() {
  CefRefPtr<RootWindow> self;
  {
    std::lock_guard<std::mutex> hold(state_lock_);
    if (reported_gone_ || !browser_destroyed_) return;
    // A null handle does not hold up the report: a popup that fails before its own window was made
    // has no window to wait for.
    if (own_window_ && hwnd_.load() != nullptr && !window_destroyed_) return;
    reported_gone_ = true;
    // Swapped out under the lock but released after it, because the release may delete this object
    // together with state_lock_. The delegate is also called without the lock, so it may call back
    // into this object.
    self.swap(self_);  // released after the report, possibly deleting this
  }
  // Always the browser's id, also when the own window went last: a caller
  // waiting in CloseBrowser for that id must hear of it.
  if (delegate_.get() != nullptr) delegate_->OnRootWindowDestroyed(this, browser_id_.load());
}

// WM_NCCREATE, WM_CREATE and the first WM_SIZE are handled inside CreateWindowExW, so when that
// call returns the browser has already been requested or, for a popup, adopted.
void RootWindowWin::CreateOwnWindow(bool initially_hidden) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  static std::once_flag registered;
  const cef_color_t background = root_background_;
  // The class is registered once per process, so the background of the first own window holds for
  // all later ones.
  std::call_once(registered, [instance, background] {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = RootWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Colours are stored as 0xAARRGGBB, while RGB takes red, green and blue apart: 0xFF336699
    // gives RGB(0x33, 0x66, 0x99). The alpha is dropped.
    wc.hbrBackground =
        CreateSolidBrush(RGB((background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF));
    wc.lpszClassName = kRootWindowClass;
    RegisterClassExW(&wc);
  });
  const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  int x = CW_USEDEFAULT, y = CW_USEDEFAULT, width = CW_USEDEFAULT, height = CW_USEDEFAULT;
  if (!IsEmpty(window_rect_)) {
    RECT outer = window_rect_;
    // The rectangle is the wanted client area, so the frame is added to its size. The position is
    // taken from the unadjusted rectangle, which puts the frame's corner, not the client area's,
    // at the requested point.
    AdjustWindowRectEx(&outer, style, FALSE, 0);
    x = window_rect_.left;
    y = window_rect_.top;
    width = outer.right - outer.left;
    height = outer.bottom - outer.top;
  }
  CreateWindowExW(0, kRootWindowClass, kRootWindowTitle, style, x, y, width, height, nullptr, nullptr,
                  instance, this);
  HWND hwnd = hwnd_.load();  // set by WM_NCCREATE
  if (hwnd == nullptr) LOG(FATAL) << "Check failed: hwnd_. ";
  // The flag was set while WM_NCCREATE was handled; this is the fallback where that call was
  // unavailable or failed.
  if (!non_client_dpi_scaling_ && IsPerMonitorDpiAware()) {
    typedef BOOL(WINAPI * EnableChildDpi)(HWND, BOOL);
    static const EnableChildDpi enable = User32Function<EnableChildDpi>("EnableChildWindowDpiMessage");
    if (enable != nullptr) enable(hwnd, TRUE);
  }
  if (!initially_hidden) Show(0);
}

// The object's pointer travels in as the creation parameter and is kept in the window's user data.
// Messages before WM_NCCREATE (WM_GETMINMAXINFO is one) and after OnNcDestroy find no pointer and
// get the default handling.
LRESULT CALLBACK RootWindowWin::RootWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  RootWindowWin* self = nullptr;
  if (message == WM_NCCREATE) {
    CREATESTRUCTW* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    self = static_cast<RootWindowWin*>(create->lpCreateParams);
    SetWindowUserData(hwnd, self);
    // Stored here, not from CreateWindowExW's result, because the WM_CREATE handler needs the
    // handle before that call returns.
    self->hwnd_.store(hwnd);
    if (IsPerMonitorDpiAware()) {
      typedef BOOL(WINAPI * EnableNcDpi)(HWND);
      // Windows accepts this call only while WM_NCCREATE is being handled, so it cannot move to
      // CreateOwnWindow.
      static const EnableNcDpi enable = User32Function<EnableNcDpi>("EnableNonClientDpiScaling");
      if (enable != nullptr) self->non_client_dpi_scaling_ = enable(hwnd) != FALSE;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  self = GetWindowUserData<RootWindowWin*>(hwnd);
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  CefRefPtr<RootWindowWin> keep(self);  // WM_NCDESTROY may let go of the last reference
  return self->OnMessage(hwnd, message, wparam, lparam);
}

LRESULT RootWindowWin::OnMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      RECT client;
      GetClientRect(hwnd, &client);
      SetMenu(hwnd, nullptr);
      CreateBrowserInWindow(client);
      break;
    }
    case WM_MOVE:
    case WM_MOVING: {
      CefRefPtr<CefBrowser> browser = GetBrowser();
      // Lets the engine dismiss or move its own popups, such as an open select list, which would
      // otherwise stay at the old place.
      if (browser.get() != nullptr) browser->GetHost()->NotifyMoveOrResizeStarted();
      return 0;
    }
    case WM_SIZE:
      OnSize(wparam == SIZE_MINIMIZED);
      break;
    case WM_SETFOCUS:
      browser_window_->SetFocus(true);
      return 0;
    case WM_PAINT: {
      // Nothing is drawn, but the window must still be validated, or Windows would keep sending
      // WM_PAINT.
      const ppx::base::ScopedPaint paint(hwnd);
      return 0;
    }
    case WM_CLOSE:
      // When OnClose lets the message through, the default handling below destroys the window.
      if (OnClose()) return 0;
      break;
    case WM_ERASEBKGND:
      // Once the browser covers the window, erasing would only flicker; until then the class brush
      // fills it.
      if (GetBrowser().get() != nullptr) return 0;
      break;
    case WM_NCHITTEST: {
      LRESULT hit = DefWindowProcW(hwnd, message, wparam, lparam);
      if (hit == HTCLIENT) {
        // The coordinates are signed, because a monitor left of or above the primary one has
        // negative ones: a low word of 0xFFCE is x -50, not 65486. Answering HTCAPTION makes
        // Windows drag the window as if by its title bar.
        POINT point = {static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
        ScreenToClient(hwnd, &point);
        if (PtInRegion(draggable_region_.Get(), point.x, point.y)) return HTCAPTION;
      }
      return hit;
    }
    case WM_ENTERMENULOOP:
      // wparam is 0 for the window's own menus and nonzero for a shortcut menu from
      // TrackPopupMenu. An open menu runs its own message loop, which the engine has to know
      // about.
      if (wparam == 0) CefSetOSModalLoop(true);
      break;
    case WM_EXITMENULOOP:
      if (wparam == 0) CefSetOSModalLoop(false);
      break;
    case WM_DPICHANGED:
      OnDpiChanged(wparam, lparam);
      break;
    case WM_NCDESTROY:
      OnNcDestroy();
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// A start rectangle given by the application stays in force whatever the window's size; without
// one the browser fills the client area.
void RootWindowWin::OnSize(bool minimized) {
  if (minimized) {
    browser_window_->Hide();
    return;
  }
  browser_window_->Show();
  RECT rect = start_rect_;
  if (IsEmpty(rect)) GetClientRect(hwnd_.load(), &rect);
  browser_window_->SetBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// True means that the close is put off. The first WM_CLOSE only asks the browser, whose page may
// run its unload handling; a WM_CLOSE that arrives when the browser is closing or absent goes
// through.
bool RootWindowWin::OnClose() {
  CefRefPtr<CefBrowser> browser = GetBrowser();
  if (browser.get() != nullptr && !browser_window_->IsClosing()) {
    // The window stays until the engine lets the browser close.
    browser->GetHost()->CloseBrowser(false);
    return true;
  }
  return false;
}

void RootWindowWin::OnNcDestroy() {
  // Needs the handle, so it comes before hwnd_ is cleared; later messages then no longer reach
  // this object.
  SetWindowUserData(hwnd_.load(), nullptr);
  {
    std::lock_guard<std::mutex> hold(state_lock_);
    hwnd_.store(nullptr);
    window_destroyed_ = true;
  }
  NotifyGoneIfDone();
}

// The low word is the horizontal DPI and the high word the vertical. 96 is a scale of 1, so 144
// gives 1.5.
void RootWindowWin::OnDpiChanged(WPARAM wparam, LPARAM lparam) {
  if (LOWORD(wparam) != HIWORD(wparam)) {
    NOTIMPLEMENTED() << "Received non-square scaling factors";
    return;
  }
  if (!dpi_scaling_) return;
  if (with_osr_) browser_window_->SetScaleFactor(static_cast<float>(LOWORD(wparam)) / 96.0f);
  const RECT* suggested = reinterpret_cast<const RECT*>(lparam);
  if (suggested != nullptr) {
    // Windows suggests a rectangle fitted to the new DPI. Taking it leads to WM_SIZE, which
    // resizes the browser as well.
    SetBounds(suggested->left, suggested->top, suggested->right - suggested->left,
              suggested->bottom - suggested->top);
  }
}

// Mode 1 is minimized and 2 maximized; any other value shows the window normally.
void RootWindowWin::Show(int mode) {
  HWND hwnd = hwnd_.load();
  if (hwnd == nullptr) return;
  ShowWindow(hwnd, mode == 1 ? SW_SHOWMINIMIZED : mode == 2 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  UpdateWindow(hwnd);
}

void RootWindowWin::Hide() {
  HWND hwnd = hwnd_.load();
  if (hwnd != nullptr) ShowWindow(hwnd, SW_HIDE);
}

void RootWindowWin::SetBounds(int x, int y, size_t width, size_t height) {
  HWND hwnd = hwnd_.load();
  if (hwnd != nullptr) {
    SetWindowPos(hwnd, nullptr, x, y, static_cast<int>(width), static_cast<int>(height), SWP_NOZORDER);
  }
}

// Destroying the window skips OnClose, so the browser has no say in it. A posted WM_CLOSE goes
// through OnClose, and this call returns before it is handled.
void RootWindowWin::Close(bool force) {
  HWND hwnd = hwnd_.load();
  if (hwnd == nullptr) return;
  // A window can be destroyed only by its own thread; elsewhere it is asked
  // to close, which destroys it once the browser has gone.
  if (force && GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId()) {
    DestroyWindow(hwnd);
  } else {
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
  }
}

void RootWindowWin::SetScaleFactor(float scale) {
  if (with_osr_ && browser_window_) browser_window_->SetScaleFactor(scale);
}

float RootWindowWin::GetScaleFactor() {
  return with_osr_ && browser_window_ ? browser_window_->GetScaleFactor() : 0.0f;
}

CefRefPtr<CefBrowser> RootWindowWin::GetBrowser() {
  return browser_window_ ? browser_window_->GetBrowser() : nullptr;
}

// The id is stored before anyone is told, so that a listener can already find this root window by
// it. A popup gets its own window here, and the registry hears of the browser before the
// application does.
void RootWindowWin::OnBrowserCreated(CefRefPtr<CefBrowser> browser) {
  browser_id_.store(BrowserId(browser));
  if (is_popup_) {
    CreateOwnWindow(false);
  } else {
    browser_window_->Show();
    RECT rect = start_rect_;
    if (IsEmpty(rect)) GetClientRect(hwnd_.load(), &rect);
    browser_window_->SetBounds(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  }
  if (delegate_.get() != nullptr) delegate_->OnBrowserCreated(this);
  if (browser_events_ != nullptr) browser_events_->OnBrowserCreated(BrowserId(browser));
}

// The hooks come off while the child windows still exist. browser_destroyed_ is set only after
// Close, so a WM_NCDESTROY sent from inside Close does not yet report, and the reference in self_
// lasts until the final call.
void RootWindowWin::OnBrowserWindowGone(CefRefPtr<CefBrowser> browser) {
  const int browser_id = BrowserId(browser);
  browser_id_.store(browser_id);
  if (browser_events_ != nullptr) browser_events_->OnBrowserClosed(browser_id);
  RemoveDraggableRegionHooks();
  if (own_window_ && hwnd_.load() != nullptr) Close(true);
  {
    std::lock_guard<std::mutex> hold(state_lock_);
    browser_destroyed_ = true;
  }
  NotifyGoneIfDone();
}

void RootWindowWin::OnAddressChanged(const std::string& url) {
  if (browser_events_ != nullptr) browser_events_->OnAddressChange(url);
}

void RootWindowWin::OnTitleChanged(const std::string& title) {
  HWND hwnd = hwnd_.load();
  // The application's parent window keeps its own title.
  if (!own_window_ || hwnd == nullptr) return;
  SetWindowTextW(hwnd, CefString(title).ToWString().c_str());
}

void RootWindowWin::OnFullscreenChanged(bool /*fullscreen*/) {}

// Scales the page's size to pixels, with a width of at least 200 before scaling: 100 by 50 at
// scale 1.5 becomes 300 by 75. The frame is then added around it, and SWP_NOMOVE makes the zero
// position meaningless.
void RootWindowWin::OnContentSizeRequested(const CefSize& size) {
  HWND hwnd = hwnd_.load();
  if (hwnd == nullptr) return;
  const float scale = GetWindowScaleFactor(hwnd);
  RECT rect = {0, 0, static_cast<LONG>(std::floor(std::max(size.width, 200) * scale)),
               static_cast<LONG>(std::floor(size.height * scale))};
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  const DWORD ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
  // WS_CHILD is tested first because GetMenu has no defined result for a child window.
  const bool has_menu = !(style & WS_CHILD) && GetMenu(hwnd) != nullptr;
  AdjustWindowRectEx(&rect, style, has_menu, ex_style);
  SetWindowPos(hwnd, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
               SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOACTIVATE);
}

void RootWindowWin::OnLoadingStateChanged(bool /*loading*/, bool /*can_go_back*/, bool /*can_go_forward*/) {}

void RootWindowWin::OnDraggableRegionsChanged(const std::vector<CefDraggableRegion>& regions) {
  HWND hwnd = hwnd_.load();
  // The region is refilled under the same handle, so windows already hooked with it see the new
  // shape.
  BuildDraggableRegion(draggable_region_.Get(), regions, GetWindowScaleFactor(hwnd), with_osr_);
  if (hwnd == nullptr) return;
  if (regions.empty()) {
    EnumChildWindows(hwnd, RemoveDraggableRegionHook, 0);
  } else {
    EnumChildWindows(hwnd, InstallDraggableRegionHook, reinterpret_cast<LPARAM>(draggable_region_.Get()));
  }
}

void RootWindowWin::RemoveDraggableRegionHooks() {
  // Windows still hooked with this root window's region would read it after
  // it is deleted (and GDI may hand the handle to another region).
  HWND hwnd = hwnd_.load();
  // hwnd_ may be the application's window, whose destruction does not clear it here, so the handle
  // is checked first.
  if (hwnd != nullptr && IsWindow(hwnd)) {
    EnumChildWindows(hwnd, RemoveDraggableRegionHook, reinterpret_cast<LPARAM>(draggable_region_.Get()));
  }
}

void RootWindowWin::OnJSNotify(int browser_id, const std::string& name, const std::vector<VARIANT>& args) {
  if (page_events_ != nullptr) page_events_->OnJSNotify(browser_id, name, args);
}

void RootWindowWin::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int /*http_status*/) {
  if (page_events_ != nullptr) page_events_->OnLoadEnd(BrowserId(browser), FrameId(frame), FrameUrl(frame));
}

void RootWindowWin::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  if (page_events_ != nullptr) page_events_->OnLoadStart(BrowserId(browser), FrameId(frame), FrameUrl(frame));
}

// Popups have no sink, so the default answer applies to them: true here, false in OnBeforeBrowse.
bool RootWindowWin::OnBeforePopup(int browser_id, const std::string& target_url) {
  return browser_events_ != nullptr ? browser_events_->OnBeforePopup(browser_id, target_url) : true;
}

void RootWindowWin::OnContextCreated(int browser_id, int frame_id, const std::string& frame_url) {
  if (browser_events_ != nullptr) browser_events_->OnContextCreated(browser_id, frame_id, frame_url);
}

bool RootWindowWin::OnBeforeBrowse(int browser_id, const std::string& url) {
  return browser_events_ != nullptr ? browser_events_->OnBeforeBrowse(browser_id, url) : false;
}

void RootWindowWin::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int error_code,
                                const std::string& error_text, const std::string& failed_url) {
  if (page_events_ != nullptr) {
    page_events_->OnLoadError(BrowserId(browser), FrameId(frame), error_code, error_text, failed_url);
  }
}

void RootWindowWin::OnResourceLoadComplete(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           const CefRequest::HeaderMap& request_headers,
                                           const CefResponse::HeaderMap& response_headers) {
  if (browser_events_ == nullptr) return;
  browser_events_->OnResourceLoadComplete(BrowserId(browser), FrameUrl(frame), ToUtf8(request_headers),
                                          ToUtf8(response_headers));
}

void RootWindowWin::OnBeforeResourceLoad(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefRequest> request,
                                         CefRefPtr<CefRequestCallback> /*callback*/) {
  if (browser_events_ == nullptr || request.get() == nullptr) return;
  std::map<std::string, std::string> headers;
  browser_events_->OnBeforeResourceLoad(BrowserId(browser), FrameUrl(frame), headers);
  // With nothing to add, the request keeps its headers untouched.
  if (headers.empty()) return;
  CefRequest::HeaderMap map;
  // SetHeaderMap replaces the whole set, so the present headers are read first. The map is a
  // multimap: a name that is already there keeps its entry and gets a second one.
  request->GetHeaderMap(map);
  for (const auto& header : headers) map.emplace(header.first, header.second);
  request->SetHeaderMap(map);
}

}  // namespace easy_cef
}  // namespace ppx
