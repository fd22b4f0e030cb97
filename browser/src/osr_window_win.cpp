// The off-screen browser's window: OpenGL painting and input.
#include "browser/src/osr_window_win.h"

#include <windowsx.h>

#include <gdiplus.h>
#include <imm.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "base/scoped_gdi.h"
#include "browser/src/cef_win_util.h"
#include "include/base/cef_logging.h"
#include "include/cef_task.h"
#include "include/wrapper/cef_closure_task.h"

namespace ppx {
namespace easy_cef {

namespace {

// Carries one browser between the engine and a child window. CreateBrowser or AdoptPopup makes the
// window, OnAfterCreated hands over the browser, and OnBeforeClose drops both. Pictures come in
// through OnPaint, which makes the GL context on first use, loads the picture into the renderer's
// texture and swaps it to the window. Input takes the other way: OsrWndProc finds the object in
// the window's user data, OnMessage sorts the message, and the handlers turn device pixels into
// view units before calling the browser's host. All of this shares hwnd_, browser_ and the GL
// state without a lock, so it has to stay on the engine's UI thread.
const wchar_t kWindowClass[] = L"Client_OsrWindow";
// Renders the library asks for itself (rotation) come at most this often.
const int64 kRenderDelayMs = 33;

// Makes the window's GL context current for one paint or render; releases
// it and shows the back buffer at the end.
class ScopedGLContext {
 public:
  // Failure is kept in current_ rather than thrown, so a caller must ask current() before it makes
  // a GL call. After a failure the destructor neither releases nor swaps.
  ScopedGLContext(HDC hdc, HGLRC hrc) : hdc_(hdc), current_(wglMakeCurrent(hdc, hrc) != FALSE) {
    if (!current_) LOG(ERROR) << "wglMakeCurrent failed: " << GetLastError();
  }
  ~ScopedGLContext() {
    if (!current_) return;
    wglMakeCurrent(nullptr, nullptr);
    SwapBuffers(hdc_);
  }
  bool current() const { return current_; }

 private:
  HDC hdc_;
  bool current_;
};

// Each value is floored on its own: at scale 1.5 a rect with x 10 and width 33 becomes x 15 and
// width 49 (from 49.5). Floor also rounds negative places down, where a plain cast would go
// towards zero: x -3 gives -5, not -4.
CefRect LogicalToDevice(const CefRect& rect, float scale) {
  return CefRect(static_cast<int>(std::floor(rect.x * scale)), static_cast<int>(std::floor(rect.y * scale)),
                 static_cast<int>(std::floor(rect.width * scale)),
                 static_cast<int>(std::floor(rect.height * scale)));
}

// The reverse of LogicalToDevice for a point: at scale 1.5 device x 16 becomes 10 (from 10.67),
// and -1, just outside the left edge during a captured drag, becomes -1 and not 0. Expects a scale
// above 0, which SetScaleFactor ensures.
void DeviceToLogical(CefMouseEvent& event, float scale) {
  event.x = static_cast<int>(std::floor(event.x / scale));
  event.y = static_cast<int>(std::floor(event.y / scale));
}

bool IsMouseButtonDown(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

}  // namespace

OsrWindowWin::OsrWindowWin(Delegate* delegate, const OsrRendererSettings& settings)
    : delegate_(delegate), renderer_(settings) {
  LOG(INFO) << "ppx::easy_cef::OsrWindowWin::OsrWindowWin";
}

// Has to run on the thread that made the window, because DestroyWindow fails on any other;
// CefDeleteOnUIThread in the class's base sees to that.
OsrWindowWin::~OsrWindowWin() {
  LOG(INFO) << "ppx::easy_cef::OsrWindowWin::~OsrWindowWin";
  // A window whose browser never came (or never closed) must not outlive
  // the object its window procedure points at.
  DestroyOsrWindow();
  placeholder_.reset();
  browser_ = nullptr;
}

// The window comes first because the engine is given its handle. The call does not wait for the
// browser, which arrives later in OnAfterCreated; when the window could not be made, no browser is
// asked for.
void OsrWindowWin::CreateBrowser(HWND parent, const RECT& rect, CefRefPtr<CefClient> handler,
                                 const CefBrowserSettings& settings,
                                 CefRefPtr<CefRequestContext> request_context,
                                 const std::string& startup_url) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, ::base::Bind(&OsrWindowWin::CreateBrowser, this, parent, rect, handler, settings,
                                     request_context, startup_url));
    return;
  }
  CreateOsrWindow(parent, rect);
  if (hwnd_ == nullptr) return;
  CefWindowInfo window_info;
  window_info.SetAsWindowless(hwnd_, false);
  CefBrowserHost::CreateBrowser(window_info, handler, startup_url, settings, request_context);
}

// Works whether the browser or the window comes first. With the browser already here, WasResized
// makes the engine ask for the view size again, now that there is a window, and Show reveals it.
// Without it Show returns at once, and OnAfterCreated posts another Show because hwnd_ is set.
void OsrWindowWin::AdoptPopup(HWND parent, int x, int y, int width, int height) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, ::base::Bind(&OsrWindowWin::AdoptPopup, this, parent, x, y, width, height));
    return;
  }
  CreateOsrWindow(parent, RECT{x, y, x + width, y + height});
  if (browser_.get() != nullptr) browser_->GetHost()->WasResized();
  Show();
}

void OsrWindowWin::Show() {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, ::base::Bind(&OsrWindowWin::Show, this));
    return;
  }
  if (browser_.get() == nullptr) return;
  if (hwnd_ != nullptr && !IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_SHOW);
  // hidden_ remembers what the engine was last told, so WasHidden is sent on a change and not on a
  // repeated Show or Hide. The focus event below goes out on each call.
  if (hidden_) {
    browser_->GetHost()->WasHidden(false);
    hidden_ = false;
  }
  browser_->GetHost()->SendFocusEvent(true);
}

void OsrWindowWin::Hide() {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, ::base::Bind(&OsrWindowWin::Hide, this));
    return;
  }
  if (browser_.get() == nullptr) return;
  if (hwnd_ != nullptr && IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_HIDE);
  // Focus is taken from the page before the browser is told it is hidden, the mirror of the order
  // in Show.
  browser_->GetHost()->SendFocusEvent(false);
  if (!hidden_) {
    browser_->GetHost()->WasHidden(true);
    hidden_ = true;
  }
}

void OsrWindowWin::SetBounds(int x, int y, int width, int height) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, ::base::Bind(&OsrWindowWin::SetBounds, this, x, y, width, height));
    return;
  }
  if (hwnd_ != nullptr) SetWindowPos(hwnd_, nullptr, x, y, width, height, SWP_NOZORDER);
}

void OsrWindowWin::SetFocus() {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, ::base::Bind(&OsrWindowWin::SetFocus, this));
    return;
  }
  if (hwnd_ != nullptr) ::SetFocus(hwnd_);
}

// The test is written as !(scale > 0) so that NaN is turned away along with zero and negative
// values. The new scale is stored before the engine is notified, since GetScreenInfo and
// GetViewRect answer from scale_factor_. A window 1200 pixels wide going from scale 1 to 1.5 then
// reports a view 800 wide.
void OsrWindowWin::SetScaleFactor(float scale) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefPostTask(TID_UI, ::base::Bind(&OsrWindowWin::SetScaleFactor, this, scale));
    return;
  }
  // The view's size is the client size divided by the scale.
  if (!(scale > 0.0f) || scale == scale_factor_) return;
  scale_factor_ = scale;
  if (browser_.get() != nullptr) {
    browser_->GetHost()->NotifyScreenInfoChanged();
    browser_->GetHost()->WasResized();
  }
}

// --- The window ---------------------------------------------------------------

void OsrWindowWin::CreateOsrWindow(HWND parent, const RECT& rect) {
  if (hwnd_ != nullptr) return;
  // The colour is ARGB while RGB() takes red, green and blue apart: 0xFF336699 gives RGB(0x33,
  // 0x66, 0x99). Alpha is dropped, as a GDI brush has none.
  const cef_color_t color = renderer_.settings().background_color;
  ppx::base::ScopedBrush background(
      CreateSolidBrush(RGB((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF)));
  const std::string& image = renderer_.settings().placeholder_image;
  // The image is loaded once and kept in placeholder_ for OnPaintMessage. GDI+ must have been
  // started before this point. A file that does not load costs a warning, and the window is made
  // without it.
  if (!image.empty() && placeholder_ == nullptr) {
    std::unique_ptr<Gdiplus::Image> loaded(new Gdiplus::Image(CefString(image).ToWString().c_str()));
    if (loaded->GetLastStatus() == Gdiplus::Ok) {
      placeholder_ = std::move(loaded);
    } else {
      LOG(WARNING) << "ppx::easy_cef::OsrWindowWin placeholder image not loaded: " << image;
    }
  }
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // A window class is registered once per process, while this function runs once per window; the
  // flag is shared by all instances, and class_took_brush is true just for the call that did the
  // registering. After that the system owns the brush, so the scoped object must give it up or it
  // would delete a brush still in use.
  static std::once_flag registered;
  bool class_took_brush = false;
  std::call_once(registered, [instance, &background, &class_took_brush] {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    // Each window keeps a device context of its own, so the pixel format and GL context set up in
    // EnableGL stay tied to the same DC for the window's life.
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = OsrWndProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = background.Get();
    wc.lpszClassName = kWindowClass;
    class_took_brush = RegisterClassExW(&wc) != 0;
  });
  // The class keeps the first window's brush; later ones are not needed.
  if (class_took_brush) background.Release();

  hwnd_ = CreateWindowExW(0, kWindowClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                          rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                          nullptr, instance, nullptr);
  if (hwnd_ == nullptr) {
    // The parent may have gone since the browser was asked for: no browser
    // then, and the root window drops itself, rather than ending the process.
    LOG(ERROR) << "ppx::easy_cef::OsrWindowWin window not created: " << GetLastError();
    return;
  }
  // Messages sent while CreateWindowExW runs, the first WM_SIZE among them, find no user data and
  // go to the default procedure, so the size is noted by hand here. The rect is in the parent's
  // coordinates, but the readers take just its differences: {100, 50, 900, 650} counts as 800 x
  // 600.
  client_rect_ = rect;
  SetWindowUserData(hwnd_, this);
  if (Delegate* delegate = delegate_.load()) delegate->OnOsrWindowCreated(hwnd_);
}

// The GL context goes first, since freeing it needs the window and its DC. As the user data is
// cleared before DestroyWindow, OnNcDestroy is not reached this way, and the browser is not asked
// to close a second time. A repeated call finds hwnd_ null and returns.
void OsrWindowWin::DestroyOsrWindow() {
  if (hwnd_ == nullptr) return;
  DisableGL();
  HWND hwnd = hwnd_;
  // Its last messages go to the default procedure: this object may already
  // be on its way out.
  SetWindowUserData(hwnd, nullptr);
  hwnd_ = nullptr;
  DestroyWindow(hwnd);
}

// Runs before each paint and render and returns at once when the context exists. A failure sets
// gl_failed_ and is final: a window's pixel format can be set just once, and trying again would
// log the same error for each picture. Once the window is gone it returns false, so a late Render
// does nothing.
bool OsrWindowWin::EnableGL() {
  if (hrc_ != nullptr) return true;
  if (hwnd_ == nullptr || gl_failed_) return false;
  dc_ = ppx::base::ScopedGetDC(hwnd_);
  HDC hdc = dc_.Get();
  PIXELFORMATDESCRIPTOR pfd = {};
  pfd.nSize = sizeof(pfd);
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cDepthBits = 16;
  pfd.iLayerType = PFD_MAIN_PLANE;
  const int format = hdc != nullptr ? ChoosePixelFormat(hdc, &pfd) : 0;
  // The steps depend on each other and stop at the first failure: no DC gives format 0, and
  // wglCreateContext needs a DC whose pixel format is already set. hrc_ is assigned inside the
  // condition.
  if (format == 0 || !SetPixelFormat(hdc, format, &pfd) || (hrc_ = wglCreateContext(hdc)) == nullptr) {
    LOG(ERROR) << "ppx::easy_cef::OsrWindowWin no OpenGL context: " << GetLastError();
    gl_failed_ = true;
    dc_.Reset();
    return false;
  }
  // The texture can be made just while the context is current. It is released again at once,
  // because each paint makes it current for itself through ScopedGLContext.
  if (wglMakeCurrent(hdc, hrc_)) {
    renderer_.Initialize();
    wglMakeCurrent(nullptr, nullptr);
  }
  return true;
}

// The renderer's texture is deleted while the context is current, and the context is released
// before it is deleted. A valid dc_ marks that EnableGL succeeded, so calls before the first paint
// or after an earlier DisableGL return at once.
void OsrWindowWin::DisableGL() {
  if (!dc_.IsValid()) return;
  if (wglMakeCurrent(dc_.Get(), hrc_)) {
    renderer_.Cleanup();
    wglMakeCurrent(nullptr, nullptr);
  }
  if (hwnd_ != nullptr && IsWindow(hwnd_)) {
    wglDeleteContext(hrc_);
    dc_.Reset();
  } else {
    dc_.Abandon();
  }
  hrc_ = nullptr;
}

// The pending flag is cleared before anything can return early; otherwise one render without a
// context would keep Invalidate from posting another.
void OsrWindowWin::Render() {
  render_task_pending_ = false;
  if (!EnableGL()) return;
  ScopedGLContext scoped(dc_.Get(), hrc_);
  if (scoped.current()) renderer_.Render();
}

// Joins a burst of mouse moves into one redraw: ten moves within 33 ms post a single task. The
// bound task holds a reference, so the object lives until it has run. This redraws the texture
// already loaded and asks the engine for no new picture.
void OsrWindowWin::Invalidate() {
  if (render_task_pending_) return;
  render_task_pending_ = true;
  CefPostDelayedTask(TID_UI, ::base::Bind(&OsrWindowWin::Render, this), kRenderDelayMs);
}

// Messages that arrive before the user data is set or after it is cleared get the default
// treatment.
LRESULT CALLBACK OsrWindowWin::OsrWndProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  OsrWindowWin* self = GetWindowUserData<OsrWindowWin*>(hwnd);
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  CefRefPtr<OsrWindowWin> keep(self);  // a handler may let go of the last other reference
  return self->OnMessage(hwnd, message, wparam, lparam);
}

// Cases that break go on to DefWindowProcW after the handler, so system keys such as Alt+F4 still
// work and WM_SYSKEYDOWN reaches both the page and Windows. Cases that return have dealt with the
// message fully.
LRESULT OsrWindowWin::OnMessage(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      OnSize();
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      OnFocus(message == WM_SETFOCUS);
      break;
    case WM_PAINT:
      OnPaintMessage();
      return 0;
    case WM_ERASEBKGND:
      // Once there is a browser its pictures cover the whole client area, and erasing first would
      // flash the class brush between frames. Before that the default procedure fills the window
      // with the brush.
      if (browser_.get() != nullptr) return 0;
      break;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
      OnCaptureLost();
      break;
    case WM_NCDESTROY:
      OnNcDestroy(hwnd);
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      OnKeyEvent(message, wparam, lparam);
      break;
    case WM_IME_STARTCOMPOSITION:
      OnImeStartComposition();
      return 0;
    case WM_IME_SETCONTEXT:
      // The page draws the composition itself.
      DefWindowProcW(hwnd, message, wparam, lparam & ~static_cast<LPARAM>(ISC_SHOWUICOMPOSITIONWINDOW));
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_MOUSELEAVE:
      OnMouseEvent(message, wparam, lparam);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Reached when the window is destroyed by someone else, as DestroyOsrWindow clears the user data
// first. hwnd_ is null before CloseBrowser, so when OnBeforeClose follows, its DestroyOsrWindow
// finds nothing left to destroy.
void OsrWindowWin::OnNcDestroy(HWND hwnd) {
  DisableGL();  // while the window still exists
  SetWindowUserData(hwnd, nullptr);
  hwnd_ = nullptr;
  // Destroyed from outside (its parent went): the browser goes with it, as
  // a windowed one does, instead of running on unseen.
  if (browser_.get() != nullptr) browser_->GetHost()->CloseBrowser(true);
}

// client_rect_ is refreshed before WasResized, because the engine answers that by asking
// GetViewRect, which reads it.
void OsrWindowWin::OnSize() {
  if (hwnd_ != nullptr) GetClientRect(hwnd_, &client_rect_);
  if (browser_.get() != nullptr) browser_->GetHost()->WasResized();
}

void OsrWindowWin::OnFocus(bool set_focus) {
  if (browser_.get() != nullptr) browser_->GetHost()->SendFocusEvent(set_focus);
}

void OsrWindowWin::OnCaptureLost() {
  // A Shift-drag takes the capture without the page knowing of a press, so its loss is not
  // reported. ReleaseCapture sends WM_CAPTURECHANGED at once, which is why OnMouseButtonUp lets go
  // of the capture while mouse_rotation_ is still set.
  if (mouse_rotation_) return;
  if (browser_.get() != nullptr) browser_->GetHost()->SendCaptureLostEvent();
}

// The inner block ends the GDI paint, which also validates the window, before the engine is asked
// for a full view picture. The placeholder is then finished before GL draws over it.
void OsrWindowWin::OnPaintMessage() {
  {
    const ppx::base::ScopedPaint paint(hwnd_);
    if (placeholder_ != nullptr && paint.dc() != nullptr) {
      Gdiplus::Graphics graphics(paint.dc());
      graphics.DrawImage(placeholder_.get(), 0, 0, client_rect_.right - client_rect_.left,
                         client_rect_.bottom - client_rect_.top);
    }
  }
  if (browser_.get() != nullptr) browser_->GetHost()->Invalidate(PET_VIEW);
}

// Windows sends a key press as WM_KEYDOWN and the text it makes as a separate WM_CHAR; both are
// passed on, as a raw key and as a character. For the character messages wparam holds the
// character code, not a virtual key.
void OsrWindowWin::OnKeyEvent(UINT message, WPARAM wparam, LPARAM lparam) {
  if (browser_.get() == nullptr) return;
  CefKeyEvent event;
  event.windows_key_code = static_cast<int>(wparam);
  event.native_key_code = static_cast<int>(lparam);
  event.is_system_key = message == WM_SYSCHAR || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
  if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
    event.type = KEYEVENT_RAWKEYDOWN;
  } else if (message == WM_KEYUP || message == WM_SYSKEYUP) {
    event.type = KEYEVENT_KEYUP;
  } else {
    event.type = KEYEVENT_CHAR;
  }
  event.modifiers = KeyEventFlags(wparam, lparam);
  browser_->GetHost()->SendKeyEvent(event);
}

// Puts the composition window at the mouse pointer, in client coordinates as
// ImmSetCompositionWindow expects. The input context has to be given back with ImmReleaseContext
// once it was obtained.
void OsrWindowWin::OnImeStartComposition() {
  if (hwnd_ == nullptr || GetFocus() != hwnd_) return;
  HIMC context = ImmGetContext(hwnd_);
  if (context == nullptr) return;
  POINT cursor = {0, 0};
  GetCursorPos(&cursor);
  ScreenToClient(hwnd_, &cursor);
  COMPOSITIONFORM form = {};
  form.dwStyle = CFS_POINT;
  form.ptCurrentPos = cursor;
  ImmSetCompositionWindow(context, &form);
  ImmReleaseContext(hwnd_, context);
}

// Takes device pixels, as popup_rect does. The right and bottom edges are outside, so an empty
// rect holds no point and the answer is false when no popup is shown.
bool OsrWindowWin::IsOverPopupWidget(int x, int y) const {
  const CefRect& rc = renderer_.popup_rect();
  return x >= rc.x && x < rc.x + rc.width && y >= rc.y && y < rc.y + rc.height;
}

// Undoes the shift that kept the popup in the view. If the page asked for x -20 and the popup is
// drawn at 0, a click at 10 becomes 10 + (-20 - 0) = -10, the place the engine knows for that
// spot.
void OsrWindowWin::ApplyPopupOffset(int& x, int& y) const {
  if (!IsOverPopupWidget(x, y)) return;
  x += renderer_.original_popup_rect().x - renderer_.popup_rect().x;
  y += renderer_.original_popup_rect().y - renderer_.popup_rect().y;
}

void OsrWindowWin::OnMouseEvent(UINT message, WPARAM wparam, LPARAM lparam) {
  // GET_X_LPARAM keeps the sign, which matters while the mouse is captured: 5 pixels left of the
  // window is -5, where LOWORD would give 65531. For the wheel these are screen coordinates, so
  // OnMouseWheel converts them itself.
  const int x = GET_X_LPARAM(lparam);
  const int y = GET_Y_LPARAM(lparam);
  const bool cancel_previous_click = ClickSeriesEnds(message, x, y);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      OnMouseButtonDown(message, wparam, x, y, cancel_previous_click);
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      OnMouseButtonUp(message, wparam, x, y);
      break;
    case WM_MOUSEMOVE:
      OnMouseMove(wparam, x, y);
      break;
    case WM_MOUSELEAVE:
      OnMouseLeave(wparam);
      break;
    case WM_MOUSEWHEEL:
      OnMouseWheel(wparam, x, y);
      break;
    default:
      break;
  }
}

CefRefPtr<CefBrowserHost> OsrWindowWin::host() const {
  return browser_.get() != nullptr ? browser_->GetHost() : nullptr;
}

CefMouseEvent OsrWindowWin::PageMouseEvent(int x, int y, WPARAM wparam, bool over_popup) const {
  CefMouseEvent event;
  event.x = x;
  event.y = y;
  // The popup shift comes before the scaling because the popup rects are in device pixels.
  if (over_popup) ApplyPopupOffset(event.x, event.y);
  DeviceToLogical(event, scale_factor_);
  event.modifiers = MouseEventFlags(wparam);
  return event;
}

// The series ends when the point is more than half the system's double-click size away from the
// first click, or too much time has passed since the last. With a width of 4 and a click at x 100,
// x 102 still belongs to it and 103 does not. A button press that ends the series resets nothing
// here, as OnMouseButtonDown starts a new one; wheel and button-up messages do not take part.
bool OsrWindowWin::ClickSeriesEnds(UINT message, int x, int y) {
  if (message != WM_MOUSEMOVE && message != WM_MOUSELEAVE && !IsMouseButtonDown(message)) return false;
  const double now = static_cast<double>(GetMessageTime());
  const bool ends = std::abs(last_click_x_ - x) > GetSystemMetrics(SM_CXDOUBLECLK) / 2 ||
                    std::abs(last_click_y_ - y) > GetSystemMetrics(SM_CYDOUBLECLK) / 2 ||
                    now - last_click_time_ > static_cast<double>(GetDoubleClickTime());
  if (ends && (message == WM_MOUSEMOVE || message == WM_MOUSELEAVE)) {
    last_click_count_ = 0;
    last_click_x_ = 0;
    last_click_y_ = 0;
    last_click_time_ = 0;
  }
  return ends;
}

void OsrWindowWin::OnMouseButtonDown(UINT message, WPARAM wparam, int x, int y, bool cancel_previous_click) {
  ::SetCapture(hwnd_);
  ::SetFocus(hwnd_);
  if (wparam & MK_SHIFT) {
    // A Shift-drag turns the view and reaches no page.
    current_mouse_x_ = last_mouse_x_ = x;
    current_mouse_y_ = last_mouse_y_ = y;
    mouse_rotation_ = true;
    return;
  }
  const CefBrowserHost::MouseButtonType button =
      message == WM_LBUTTONDOWN ? MBT_LEFT : (message == WM_RBUTTONDOWN ? MBT_RIGHT : MBT_MIDDLE);
  // Three quick left presses on one spot count 1, 2, 3; a right press after them starts again at
  // 1. The place is stored for the first press alone, so small steps cannot add up and carry a
  // series across the view, while the time is renewed at each press.
  if (!cancel_previous_click && button == last_click_button_) {
    ++last_click_count_;
  } else {
    last_click_count_ = 1;
    last_click_x_ = x;
    last_click_y_ = y;
  }
  last_click_time_ = static_cast<double>(GetMessageTime());
  last_click_button_ = button;
  CefRefPtr<CefBrowserHost> page = host();
  if (page.get() == nullptr) return;
  last_mouse_down_on_view_ = !IsOverPopupWidget(x, y);
  page->SendMouseClickEvent(PageMouseEvent(x, y, wparam, true), button, false, last_click_count_);
}

void OsrWindowWin::OnMouseButtonUp(UINT message, WPARAM wparam, int x, int y) {
  if (GetCapture() == hwnd_) ReleaseCapture();
  if (mouse_rotation_) {
    mouse_rotation_ = false;
    // Letting go of the button turns the view flat again.
    renderer_.SetSpin(0, 0);
    Invalidate();
    return;
  }
  const CefBrowserHost::MouseButtonType button =
      message == WM_LBUTTONUP ? MBT_LEFT : (message == WM_RBUTTONUP ? MBT_RIGHT : MBT_MIDDLE);
  CefRefPtr<CefBrowserHost> page = host();
  if (page.get() == nullptr) return;
  // A press on the view released over a popup that was moved from its
  // requested place would land on the wrong spot of it.
  if (last_mouse_down_on_view_ && IsOverPopupWidget(x, y) &&
      (renderer_.original_popup_rect().x != renderer_.popup_rect().x ||
       renderer_.original_popup_rect().y != renderer_.popup_rect().y)) {
    return;
  }
  page->SendMouseClickEvent(PageMouseEvent(x, y, wparam, true), button, true, last_click_count_);
}

void OsrWindowWin::OnMouseMove(WPARAM wparam, int x, int y) {
  if (mouse_rotation_) {
    current_mouse_x_ = x;
    current_mouse_y_ = y;
    // Passes on the distance since the last move, not since the press: from x 100 to 107 adds 7,
    // and the last position is then moved up to 107 so that it is not counted twice.
    renderer_.IncrementSpin(static_cast<float>(current_mouse_x_ - last_mouse_x_),
                            static_cast<float>(current_mouse_y_ - last_mouse_y_));
    last_mouse_x_ = current_mouse_x_;
    last_mouse_y_ = current_mouse_y_;
    Invalidate();
    return;
  }
  // Windows sends WM_MOUSELEAVE once for each request, so the flag is set here and cleared in
  // OnMouseLeave, and the next move after a leave asks again.
  if (!mouse_tracking_ && hwnd_ != nullptr) {
    TRACKMOUSEEVENT track = {};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = hwnd_;
    TrackMouseEvent(&track);
    mouse_tracking_ = true;
  }
  CefRefPtr<CefBrowserHost> page = host();
  if (page.get() == nullptr) return;
  page->SendMouseMoveEvent(PageMouseEvent(x, y, wparam, true), false);
}

void OsrWindowWin::OnMouseLeave(WPARAM wparam) {
  if (mouse_tracking_ && hwnd_ != nullptr) {
    TRACKMOUSEEVENT track = {};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE | TME_CANCEL;
    track.hwndTrack = hwnd_;
    TrackMouseEvent(&track);
  }
  mouse_tracking_ = false;
  CefRefPtr<CefBrowserHost> page = host();
  if (page.get() == nullptr) return;
  // WM_MOUSELEAVE carries no position, so the pointer's place is read from the system. The point
  // is sent without the popup shift, and the last argument tells the engine that the mouse has
  // left.
  POINT point = {0, 0};
  GetCursorPos(&point);
  ScreenToClient(hwnd_, &point);
  page->SendMouseMoveEvent(PageMouseEvent(point.x, point.y, wparam, false), true);
}

void OsrWindowWin::OnMouseWheel(WPARAM wparam, int x, int y) {
  CefRefPtr<CefBrowserHost> page = host();
  if (page.get() == nullptr) return;
  POINT screen = {x, y};  // the wheel's lParam holds screen coordinates
  // The wheel message goes to the window with the focus, not the one under the pointer, so a turn
  // over another window is dropped.
  if (WindowFromPoint(screen) != hwnd_) return;
  POINT point = screen;
  ScreenToClient(hwnd_, &point);
  const int delta = GET_WHEEL_DELTA_WPARAM(wparam);
  // With Shift held the turn scrolls sideways: a delta of 120 is sent as (120, 0) instead of (0,
  // 120).
  page->SendMouseWheelEvent(PageMouseEvent(point.x, point.y, wparam, true), (wparam & MK_SHIFT) ? delta : 0,
                            (wparam & MK_SHIFT) ? 0 : delta);
}

// --- Render-handler answers ------------------------------------------------------

void OsrWindowWin::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  browser_ = browser;
  if (hwnd_ != nullptr) CefPostTask(TID_UI, ::base::Bind(&OsrWindowWin::Show, this));
}

// The handler is detached first so that it makes no more calls to this object. browser_ is cleared
// before the window goes, so input handlers that run from then on find no host.
void OsrWindowWin::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefClient> client = browser.get() != nullptr ? browser->GetHost()->GetClient() : nullptr;
  if (ClientHandlerOsr* handler = dynamic_cast<ClientHandlerOsr*>(client.get())) handler->DetachOsrDelegate();
  browser_ = nullptr;
  DestroyOsrWindow();
}

bool OsrWindowWin::GetRootScreenRect(CefRefPtr<CefBrowser> /*browser*/, CefRect& /*rect*/) { return false; }

// The size is floored to whole view units: 1001 device pixels at scale 1.25 give 800 (from 800.8).
// It is read from client_rect_, so it can be answered without a window.
bool OsrWindowWin::GetViewRect(CefRefPtr<CefBrowser> /*browser*/, CefRect& rect) {
  rect.x = rect.y = 0;
  rect.width = static_cast<int>(std::floor((client_rect_.right - client_rect_.left) / scale_factor_));
  rect.height = static_cast<int>(std::floor((client_rect_.bottom - client_rect_.top) / scale_factor_));
  return true;
}

bool OsrWindowWin::GetScreenPoint(CefRefPtr<CefBrowser> /*browser*/, int view_x, int view_y, int& screen_x,
                                  int& screen_y) {
  if (hwnd_ == nullptr || !IsWindow(hwnd_)) return false;
  POINT point = {static_cast<LONG>(std::floor(view_x * scale_factor_)),
                 static_cast<LONG>(std::floor(view_y * scale_factor_))};
  ClientToScreen(hwnd_, &point);
  screen_x = point.x;
  screen_y = point.y;
  return true;
}

bool OsrWindowWin::GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screen_info) {
  if (hwnd_ == nullptr || !IsWindow(hwnd_)) return false;
  CefRect view;
  GetViewRect(browser, view);
  screen_info.device_scale_factor = scale_factor_;
  screen_info.rect = view;
  screen_info.available_rect = view;
  return true;
}

// The rects are cleared before the view is asked for again; otherwise OnPaint would still see a
// popup and draw it once more. The full view picture then covers the popup's pixels left in the
// texture. Showing needs no work here, as the place comes with OnPopupSize.
void OsrWindowWin::OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) {
  if (show) return;
  renderer_.ClearPopupRects();
  if (browser.get() != nullptr) browser->GetHost()->Invalidate(PET_VIEW);
}

void OsrWindowWin::OnPopupSize(CefRefPtr<CefBrowser> /*browser*/, const CefRect& rect) {
  renderer_.OnPopupSize(LogicalToDevice(rect, scale_factor_));
}

void OsrWindowWin::OnPaint(CefRefPtr<CefBrowser> browser, CefRenderHandler::PaintElementType type,
                           const CefRenderHandler::RectList& dirty_rects, const void* buffer, int width,
                           int height) {
  // This is the nested call made by Invalidate(PET_POPUP) below. The context is already current,
  // and a second ScopedGLContext would release it and swap the buffers in the middle of the outer
  // paint, so the popup's picture is just loaded.
  if (painting_popup_) {
    renderer_.OnPaint(type, dirty_rects, buffer, width, height);
    return;
  }
  if (!EnableGL()) return;
  ScopedGLContext scoped(dc_.Get(), hrc_);
  if (!scoped.current()) return;
  renderer_.OnPaint(type, dirty_rects, buffer, width, height);
  // A new view picture can overwrite the part of the texture where the popup lies, so the popup is
  // fetched again before anything is shown. The engine paints it within the Invalidate call, which
  // is why the flag can be set and cleared around it, and one swap shows both.
  if (type == PET_VIEW && !renderer_.popup_rect().IsEmpty() && browser.get() != nullptr) {
    painting_popup_ = true;
    browser->GetHost()->Invalidate(PET_POPUP);
    painting_popup_ = false;
  }
  renderer_.Render();
}

void OsrWindowWin::OnCursorChange(CefRefPtr<CefBrowser> /*browser*/, CefCursorHandle cursor,
                                  CefRenderHandler::CursorType /*type*/,
                                  const CefCursorInfo& /*custom_cursor_info*/) {
  if (hwnd_ == nullptr || !IsWindow(hwnd_)) return;
  // DefWindowProcW puts the class cursor back on WM_SETCURSOR at the next mouse move, so the class
  // is changed as well; SetCursor makes the new one show without waiting for a move.
  SetClassLongPtrW(hwnd_, GCLP_HCURSOR, static_cast<LONG_PTR>(reinterpret_cast<INT_PTR>(cursor)));
  SetCursor(cursor);
}

bool OsrWindowWin::StartDragging(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefDragData> /*drag_data*/,
                                 CefRenderHandler::DragOperationsMask /*allowed_ops*/, int /*x*/, int /*y*/) {
  return false;  // the engine cancels the drag
}

void OsrWindowWin::UpdateDragCursor(CefRefPtr<CefBrowser> /*browser*/,
                                    CefRenderHandler::DragOperation /*operation*/) {}

}  // namespace easy_cef
}  // namespace ppx
