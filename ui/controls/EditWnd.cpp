/*
 * Runs the life of the native edit window, from creation to its own deletion. Open builds the
 * object and Init creates, fills and focuses the window from the owner's settings. While it is
 * open, ProcessMessage sends text changes to OnTextChanged, which stores them in the owner, and
 * colour requests to OnCtlColor. Loss of the focus posts WM_CLOSE, and OnWindowDestroyed then
 * unhooks the owner and deletes the object. The owner pointer becomes null on Detach, so code that
 * can run after that tests it first.
 */
#include "ui/controls/EditWnd.h"

#include "ui/controls/EditUI.h"
#include "ui/controls/NativeWindowPos.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/WindowMessages.h"

namespace Dovra {
namespace {

// Swaps the byte order and drops the alpha: 0xFFBAC0C5 becomes 0x00C5C0BA, since a COLORREF keeps
// red in its lowest byte.
COLORREF ToColorRef(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

}  // namespace

CEditWnd* CEditWnd::Open(CEditUI* owner) {
  CEditWnd* window = new CEditWnd;
  // Init fails only before created_ is set, so OnWindowDestroyed has not deleted the object and
  // this delete is the only one.
  if (!window->Init(owner)) {
    delete window;
    return nullptr;
  }
  return window;
}

CEditWnd::~CEditWnd() = default;

RECT CEditWnd::CalcPos() const {
  CPaintManagerUI* manager = owner_->GetManager();
  const LONG fontHeight =
      manager != nullptr ? manager->GetFontEntryById(owner_->GetFont())->metrics.tmHeight : 0;
  return ClipToAncestors(owner_, PaddedToFont(owner_->GetPos(), owner_->GetTextPadding(), fontHeight));
}

bool CEditWnd::Init(CEditUI* owner) {
  owner_ = owner;
  CPaintManagerUI* manager = owner->GetManager();
  if (manager == nullptr || manager->GetHostWindow() == nullptr) return false;
  RECT rc = CalcPos();
  DWORD style = ES_AUTOHSCROLL;
  // Over a layered host the window is a popup, and a popup is placed in screen coordinates, so the
  // host's origin is added. With the host at (100, 200), a rectangle (10, 20, 110, 40) becomes
  // (110, 219, 210, 239).
  if (manager->IsLayered()) {
    style |= WS_POPUP | WS_VISIBLE;
    RECT host = {0, 0, 0, 0};
    ::GetWindowRect(manager->GetHostWindow(), &host);
    ::OffsetRect(&rc, host.left, host.top - 1);
  } else {
    style |= WS_CHILD;
  }
  const UINT textStyle = owner->GetTextStyle();
  if (textStyle & DT_CENTER) {
    style |= ES_CENTER;
  } else if (textStyle & DT_RIGHT) {
    style |= ES_RIGHT;
  }
  if (owner->IsPassword()) style |= ES_PASSWORD;
  if (CreateInRect(manager->GetHostWindow(), nullptr, style, 0, rc) == nullptr) return false;
  created_ = true;

  HFONT font = owner->GetFont() == -1 ? nullptr : manager->GetFontById(owner->GetFont());
  // Reached both for font -1 and for an id without a font.
  if (font == nullptr) font = manager->GetDefaultFontEntry()->font.Get();
  SendToWindow(WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  SendToWindow(EM_LIMITTEXT, owner->GetMaxChar());
  if (owner->IsPassword()) SendToWindow(EM_SETPASSWORDCHAR, owner->GetPasswordChar());
  ::SetWindowTextW(window_, owner->GetText().GetData());
  // Filling in the text above can raise EN_CHANGE, but initialised_ is still false, so
  // OnTextChanged does not report it to the owner.
  SendToWindow(EM_SETMODIFY, FALSE);
  SendToWindow(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
  ::EnableWindow(window_, owner->IsEnabled());
  SendToWindow(EM_SETREADONLY, owner->IsReadOnly());

  const LONG_PTR windowStyle = ::GetWindowLongPtrW(window_, GWL_STYLE);
  ::SetWindowLongPtrW(window_, GWL_STYLE, windowStyle | owner->GetWindowStyles());
  ::ShowWindow(window_, SW_SHOWNOACTIVATE);
  ::SetFocus(window_);

  const int length = ::GetWindowTextLengthW(window_);
  if (owner->IsAutoSelAll()) {
    SendToWindow(EM_SETSEL, 0, length == 0 ? 1 : length);
  } else {
    // An empty range at the end puts the caret behind the text.
    SendToWindow(EM_SETSEL, length, length);
  }
  initialised_ = true;
  return true;
}

LRESULT CEditWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KILLFOCUS: {
      // The system edit's procedure is kept out of it: the window is
      // closing anyway.
      const LRESULT result = ::DefWindowProcW(window_, message, wParam, lParam);
      // Posted, not sent: the window outlives its own focus change, and this object is still there
      // when the handler returns.
      PostToWindow(WM_CLOSE);
      return result;
    }
    case WM_KEYDOWN:
      if (owner_ != nullptr && wParam == VK_RETURN) {
        if (CPaintManagerUI* manager = owner_->GetManager()) manager->SendNotification(owner_, L"return");
        return 0;
      }
      // Tab never reaches the system edit. Only with a layered host does this window move the
      // focus on itself.
      if (owner_ != nullptr && wParam == VK_TAB) {
        CPaintManagerUI* manager = owner_->GetManager();
        if (manager != nullptr && manager->IsLayered()) manager->TabToNextControl(true);
        return 0;
      }
      break;
    case WM_REFLECT_COMMAND:
      if (HIWORD(wParam) == EN_CHANGE) {
        OnTextChanged();
      } else if (HIWORD(wParam) == EN_UPDATE) {
        ::InvalidateRect(window_, nullptr, FALSE);
      }
      return 0;
    case WM_REFLECT_CTLCOLOREDIT:
    // A read-only or disabled edit asks for its colours with the static message instead of the
    // edit one, so both lead to the same answer.
    case WM_REFLECT_CTLCOLORSTATIC:
      if (owner_ != nullptr) return OnCtlColor(reinterpret_cast<HDC>(wParam));
      break;
    default:
      break;
  }
  return CWindowWnd::ProcessMessage(message, wParam, lParam);
}

LRESULT CEditWnd::OnCtlColor(HDC dc) {
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ToColorRef(owner_->GetTextColor()));
  const DWORD background = owner_->GetNativeEditBkColor();
  CPaintManagerUI* manager = owner_->GetManager();
  // True for any alpha below 0xFF, such as 0x80FFFFFF. The pattern is then rebuilt at each
  // request, because the painting under the window may have changed.
  if (background < 0xFF000000) {
    brush_.Reset();
    if (manager != nullptr) {
      // The host's own painting under the window shows through.
      const ppx::base::ScopedBitmap under(
          CDrawEngine::GenerateBitmap(manager, manager->GetChildWindowRect(window_), owner_, background));
      // The brush keeps its own copy of the pattern.
      if (under) brush_.Reset(::CreatePatternBrush(under.Get()));
    }
  } else if (!brush_) {
    brush_.Reset(::CreateSolidBrush(ToColorRef(background)));
  }
  // The system paints with this handle after the return, so the brush has to stay in the member
  // and not in a local.
  return reinterpret_cast<LRESULT>(brush_.Get());
}

void CEditWnd::OnTextChanged() {
  if (!initialised_ || owner_ == nullptr) return;
  const int length = ::GetWindowTextLengthW(window_);
  // One character more than the text, for the terminating null that GetWindowTextW writes; the
  // resize below cuts it off again.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int copied = ::GetWindowTextW(window_, &text[0], length + 1);
  text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
  // Directly: SetText would write the text back into this window.
  owner_->text_ = text;
  CPaintManagerUI* manager = owner_->GetManager();
  if (manager == nullptr) return;
  manager->SendNotification(owner_, L"textchanged");
  // The notification may have closed the window or deleted the owner.
  if (owner_ != nullptr && manager->IsLayered()) owner_->Invalidate();
}

void CEditWnd::OnWindowDestroyed(HWND window) {
  // A window destroyed during a failed creation still belongs to Open, which deletes the object
  // itself.
  if (!created_) return;
  if (owner_ != nullptr) {
    owner_->Invalidate();
    CPaintManagerUI* manager = owner_->GetManager();
    if (manager != nullptr && manager->IsLayered()) manager->RemoveNativeWindow(window);
    // Cleared before the deletion below, so that the owner sees itself as closed and can open a
    // new window.
    owner_->window_ = nullptr;
  }
  delete this;
}

}  // namespace Dovra
