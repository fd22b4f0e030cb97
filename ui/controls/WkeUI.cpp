/*
 * Relays a child window's messages to a view made through the engine table, on behalf of a layout
 * control. The control hands over its url and image before the window is created, so OnCreate
 * already finds the url when it makes the view. A timer then asks the view whether it is dirty and
 * renders it into the back buffer, and WM_PAINT draws from there. Control and window point at each
 * other: whichever goes first clears the other's pointer. Table entries are tested for null before
 * a call, so a partly filled table works.
 */
#include "ui/controls/WkeUI.h"

#include <imm.h>
#include <shellapi.h>

#include "base/encoding.h"
#include "base/scoped_gdi.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/DrawEngine.h"

namespace Dovra {
namespace {

// In milliseconds, so a view is asked at most 20 times a second whether it is dirty.
constexpr UINT kFrameInterval = 50;
constexpr UINT kKeyFlagsMask = 0x4100;  // KF_REPEAT | KF_EXTENDED of the key data's high word.
constexpr UINT kMouseFlagsMask = 0x1F;

// The MK_ bits of the keyboard and mouse state now.
UINT CurrentMouseFlags() {
  // GetKeyState returns a negative value while a key is down, so the sign is the test; the low bit
  // is only the toggle state.
  UINT flags = 0;
  if (::GetKeyState(VK_LBUTTON) < 0) flags |= MK_LBUTTON;
  if (::GetKeyState(VK_RBUTTON) < 0) flags |= MK_RBUTTON;
  if (::GetKeyState(VK_SHIFT) < 0) flags |= MK_SHIFT;
  if (::GetKeyState(VK_CONTROL) < 0) flags |= MK_CONTROL;
  if (::GetKeyState(VK_MBUTTON) < 0) flags |= MK_MBUTTON;
  return flags;
}

// Kinds without a case, including the initial 0 of cursorKind_, give the arrow. The results are
// system cursor ids, to be loaded with a null instance.
const wchar_t* CursorForKind(int kind) {
  switch (kind) {
    case 2:
      return IDC_HAND;
    case 3:
      return IDC_IBEAM;
    case 4:
      return IDC_WAIT;
    case 5:
      return IDC_HELP;
    case 6:
    case 13:
    case 15:
      return IDC_SIZEWE;
    case 7:
    case 10:
    case 14:
      return IDC_SIZENS;
    case 8:
    case 12:
      return IDC_SIZENESW;
    case 9:
    case 11:
      return IDC_SIZENWSE;
    case 16:
    case 17:
      return IDC_SIZEALL;
    default:
      return IDC_ARROW;
  }
}

}  // namespace

// ---- CWkeWnd ----

CWkeWnd::CWkeWnd(CWkeUI* owner)
    : owner_(owner), manager_(owner != nullptr ? owner->GetManager() : nullptr), render_(new RenderGDI) {}

CWkeWnd::~CWkeWnd() = default;

// The window counts as initialised even when nothing could be created for want of an owner or a
// manager. A repeated call on an existing window only replaces the owner and manager.
void CWkeWnd::Init(CWkeUI* owner) {
  owner_ = owner;
  if (owner != nullptr) manager_ = owner->GetManager();
  initialized_ = true;
  if (window_ != nullptr || owner == nullptr || manager_ == nullptr) return;
  CreateInRect(manager_->GetHostWindow(), L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0,
               owner->GetPos());
}

void CWkeWnd::SetUrl(const StringW& url) {
  url_ = url;
  const WebViewEngineTable& engine = WebViewEngine();
  // Without a view the url is only kept, and OnCreate loads it later. The UTF-8 text is a
  // temporary that dies at the end of the statement, so the pointer is good only during the call.
  if (view_ != nullptr && engine.loadUrl != nullptr)
    engine.loadUrl(view_, ppx::base::WideToUtf8(url).GetData());
}

void CWkeWnd::SetBkImage(const StringW& image) {
  if (image == bkImage_) return;
  bkImage_ = image;
  // Cleared first so that nothing of the previous image's settings remains under the new string.
  imageSpec_.Clear();
  imageSpec_.Parse(manager_, image, StringW());
}

void CWkeWnd::SetPaintCallback(void (*callback)(void* data), void* data) {
  paintCallback_ = callback;
  paintData_ = data;
}

void CWkeWnd::OnPaintUpdated(WebViewHandle /*view*/, void* param) {
  // The engine takes a plain function pointer, so the object travels as param, which OnCreate sets
  // to this. Rendering does not depend on this callback; the frame timer does that.
  auto* self = static_cast<CWkeWnd*>(param);
  if (self->paintCallback_ != nullptr) self->paintCallback_(self->paintData_);
}

void CWkeWnd::OnCreate() {
  ::DragAcceptFiles(window_, TRUE);
  // The back buffer is set up before the view, because its width and height become the view's
  // first size below.
  render_->Init(window_);
  const WebViewEngineTable& engine = WebViewEngine();
  if (engine.createView == nullptr) return;
  view_ = engine.createView();
  if (view_ == nullptr) return;
  if (engine.setFirstOption != nullptr) engine.setFirstOption(view_, 1);
  if (engine.setSecondOption != nullptr) engine.setSecondOption(view_, 1);
  if (engine.setPaintUpdated != nullptr) engine.setPaintUpdated(view_, &CWkeWnd::OnPaintUpdated, this);
  if (engine.setHostWindow != nullptr) engine.setHostWindow(view_, window_);
  if (engine.resize != nullptr) engine.resize(view_, render_->width(), render_->height());
  // The url comes last, when the view already has its options, its host window and its size. The
  // timer starts only if there is a view to ask.
  if (!url_.IsEmpty() && engine.loadUrl != nullptr)
    engine.loadUrl(view_, ppx::base::WideToUtf8(url_).GetData());
  frameTimer_ = ::SetTimer(window_, kFrameTimer, kFrameInterval, nullptr);
}

void CWkeWnd::OnPaint() {
  const ppx::base::ScopedPaint paint(window_);
  RECT client;
  ::GetClientRect(window_, &client);
  // The image is drawn before the view's pixels, so the view lies over it.
  if (!bkImage_.IsEmpty())
    CDrawEngine::DrawImageSpec(paint.dc(), manager_, client, paint.area(), &imageSpec_);
  render_->Paint(view_, paint.dc());
}

bool CWkeWnd::OnSetCursor() {
  POINT point;
  ::GetCursorPos(&point);
  ::ScreenToClient(window_, &point);
  RECT client;
  ::GetClientRect(window_, &client);
  // Outside the client area the answer is false, and the message goes on to the base class.
  // Inside, the shape is the one the engine gave at the last mouse message.
  if (!::PtInRect(&client, point)) return false;
  ::SetCursor(::LoadCursorW(nullptr, CursorForKind(cursorKind_)));
  return true;
}

void CWkeWnd::OnMouse(UINT message, WPARAM wParam, LPARAM lParam) {
  const WebViewEngineTable& engine = WebViewEngine();
  if (view_ != nullptr && engine.cursorKind != nullptr) cursorKind_ = engine.cursorKind(view_);
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
      ::SetFocus(window_);
      ::SetCapture(window_);
      break;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
      ::ReleaseCapture();
      break;
    default:
      break;
  }
  if (view_ != nullptr && engine.mouseEvent != nullptr) {
    // With capture the pointer may be left of or above the window, so the halves of lParam are
    // read as signed: 0xFFF6 is -10, not 65526.
    engine.mouseEvent(view_, message, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)),
                      static_cast<UINT>(wParam) & kMouseFlagsMask);
  }
}

LRESULT CWkeWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const WebViewEngineTable& engine = WebViewEngine();
  switch (message) {
    case WM_CREATE:
      OnCreate();
      break;
    case WM_DESTROY:
      // The timer goes before the view, and view_ becomes null, so messages that still arrive
      // during destruction find no view to forward to.
      if (frameTimer_ != 0) ::KillTimer(window_, kFrameTimer);
      frameTimer_ = 0;
      if (view_ != nullptr && engine.destroyView != nullptr) engine.destroyView(view_);
      view_ = nullptr;
      return 0;
    case WM_SIZE:
      if (view_ != nullptr) {
        // The view and the back buffer must keep the same size, since the view paints into pixels
        // of its own size.
        const int width = LOWORD(lParam);
        const int height = HIWORD(lParam);
        if (engine.resize != nullptr) engine.resize(view_, width, height);
        render_->Resize(width, height);
      }
      return 0;
    case WM_SETFOCUS:
      if (view_ != nullptr && engine.focus != nullptr) engine.focus(view_);
      return 0;
    case WM_KILLFOCUS:
      if (view_ != nullptr && engine.killFocus != nullptr) engine.killFocus(view_);
      return 0;
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_SETCURSOR:
      if (OnSetCursor()) return 0;
      break;
    case WM_CONTEXTMENU: {
      POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      // A menu opened from the keyboard carries -1,-1 instead of a screen point; that pair is
      // passed on unconverted.
      if (point.x != -1 || point.y != -1) ::ScreenToClient(window_, &point);
      if (view_ != nullptr && engine.contextMenu != nullptr) {
        engine.contextMenu(view_, point.x, point.y, CurrentMouseFlags() & kMouseFlagsMask);
      }
      return 0;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR: {
      // The high word also holds the scan code, which the mask drops: the Up arrow's 0x0148
      // becomes 0x0100 on the first press, and 0x4148 becomes 0x4100 while it repeats.
      const UINT flags = HIWORD(lParam) & kKeyFlagsMask;
      const UINT key = static_cast<UINT>(wParam);
      if (view_ != nullptr) {
        if (message == WM_KEYDOWN && engine.keyDown != nullptr) engine.keyDown(view_, key, flags, false);
        if (message == WM_KEYUP && engine.keyUp != nullptr) engine.keyUp(view_, key, flags, false);
        if (message == WM_CHAR && engine.keyPress != nullptr) engine.keyPress(view_, key, flags, false);
      }
      return 0;
    }
    case WM_IME_STARTCOMPOSITION:
      if (view_ != nullptr && engine.caretRect != nullptr) {
        const RECT caret = engine.caretRect(view_);
        if (HIMC context = ::ImmGetContext(window_)) {
          CANDIDATEFORM form = {};
          form.dwIndex = 0;
          // The candidate list is to keep clear of the caret rectangle and start at its lower left
          // corner: a caret of 100,50,102,70 gives the point 100,70.
          form.dwStyle = CFS_EXCLUDE;
          form.ptCurrentPos = POINT{caret.left, caret.bottom};
          form.rcArea = caret;
          ::ImmSetCandidateWindow(context, &form);
          ::ImmReleaseContext(window_, context);
        }
      }
      return 0;
    case WM_TIMER:
      if (wParam == kFrameTimer && !::IsIconic(window_) && view_ != nullptr && engine.isDirty != nullptr &&
          engine.isDirty(view_)) {
        render_->Render(view_);
      }
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEHOVER:
      OnMouse(message, wParam, lParam);
      return 0;
    case WM_MOUSEWHEEL: {
      // Unlike the other mouse messages, the wheel message carries screen coordinates, so they are
      // converted before the view sees them.
      POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      ::ScreenToClient(window_, &point);
      if (view_ != nullptr && engine.mouseWheel != nullptr) {
        engine.mouseWheel(view_, point.x, point.y, GET_WHEEL_DELTA_WPARAM(wParam),
                          GET_KEYSTATE_WPARAM(wParam) & kMouseFlagsMask);
      }
      return 0;
    }
    default:
      break;
  }
  return CWindowWnd::ProcessMessage(message, wParam, lParam);
}

void CWkeWnd::OnWindowDestroyed(HWND /*window*/) {
  // The owner is told and its pointer cleared while this object still exists. After the delete no
  // member may be touched, so it stays the last statement.
  if (owner_ != nullptr) {
    owner_->Invalidate();
    owner_->window_ = nullptr;
  }
  delete this;
}

// ---- CWkeUI ----

CWkeUI::CWkeUI() = default;

CWkeUI::~CWkeUI() {
  if (window_ == nullptr) return;
  CWkeWnd* window = window_;
  window_ = nullptr;
  // Detached before destruction, because OnWindowDestroyed would otherwise call back into a
  // control that is half destroyed. A window that was never created gets no such call and is
  // deleted directly.
  window->DetachOwner();
  if (window->GetHWND() != nullptr) {
    ::DestroyWindow(window->GetHWND());  // The window deletes itself.
  } else {
    delete window;
  }
}

StringW CWkeUI::GetClassName() const { return L"Webkit"; }

void* CWkeUI::GetInterfaceByName(const StringW& name) {
  if (name == StringW(L"Webkit")) return static_cast<CWkeUI*>(this);
  return CControlUI::GetInterfaceByName(name);
}

void CWkeUI::SetPos(const RECT& rc, bool invalidate) {
  // The base goes first because the window is placed from itemRect_, not from the argument.
  CControlUI::SetPos(rc, invalidate);
  if (window_ == nullptr || window_->GetHWND() == nullptr) return;
  ::SetWindowPos(window_->GetHWND(), nullptr, itemRect_.left, itemRect_.top, itemRect_.GetWidth(),
                 itemRect_.GetHeight(), SWP_NOACTIVATE | SWP_NOZORDER);
}

void CWkeUI::SetVisible(bool visible) {
  // The window is switched before the base call, since this object may be gone after it.
  if (window_ != nullptr && window_->GetHWND() != nullptr) {
    ::ShowWindow(window_->GetHWND(), visible ? SW_SHOW : SW_HIDE);
  }
  // Hiding may take the focus, and "killfocus" handlers may delete this.
  ControlLifeGuard alive(this);
  CControlUI::SetVisible(visible);
  if (alive.IsAlive()) SetParentVisible(visible);
}

void CWkeUI::OnInitialize() {
  if (window_ != nullptr) return;
  window_ = new CWkeWnd(this);
  window_->SetUrl(url_);
  window_->SetBkImage(bkImage_);
  window_->Init(this);
  // window_ is read again because OnWindowDestroyed clears it: if that ran while Init was creating
  // the window, the object no longer exists.
  if (window_ != nullptr && window_->GetHWND() != nullptr) window_->Show();
}

void CWkeUI::HandleEvent(ControlEvent& event) {
  if (event.type == kEventSetCursor) {
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    return;
  }
  CControlUI::HandleEvent(event);
}

void CWkeUI::SetAttribute(const StringW& name, const StringW& value) {
  if (name == StringW(L"url")) {
    // The value is kept here as well as in the window, so it outlives the window and is there for
    // OnInitialize.
    url_ = value;
    if (window_ != nullptr) window_->SetUrl(value);
  } else if (name == StringW(L"bkimage")) {
    bkImage_ = value;
    if (window_ != nullptr) window_->SetBkImage(value);
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

}  // namespace Dovra
