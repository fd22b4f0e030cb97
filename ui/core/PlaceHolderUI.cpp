/*
 * Gives a control a native child window that fills the control's rectangle. The control creates
 * the window in OnInitialize and moves it from SetPos, while the window reports size changes to
 * the control's listener and its own destruction to the control. Each holds a pointer to the
 * other, so whichever goes first must break the link. Once created, the window belongs to itself
 * and is deleted when its HWND is destroyed.
 */
#include "ui/core/PlaceHolderUI.h"

#include "base/scoped_gdi.h"
#include "ui/core/AttributeValue.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

CPlaceHolderWnd::CPlaceHolderWnd(CPlaceHolderUI* owner, CPaintManagerUI* manager)
    : owner_(owner), manager_(manager) {}

// The value 0xFFFFFFFF means no colour, which leaves WM_PAINT entirely to the base class.
void CPlaceHolderWnd::SetBackColor(DWORD color) {
  backColor_ = color;
  hasBackColor_ = color != static_cast<DWORD>(-1);
}

LRESULT CPlaceHolderWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE: {
      if (owner_ != nullptr && owner_->GetSizeListener() != nullptr) {
        owner_->GetSizeListener()->OnPlaceHolderSized(owner_->GetName());
      }
      break;
    }
    case WM_PAINT: {
      if (hasBackColor_) {
        // The browser covers the whole window: only the colour is selected,
        // nothing is drawn, so the page never flickers under a fill.
        const ppx::base::ScopedPaint paint(window_);
        ::SetBkColor(paint.dc(), RGB(GetBValue(backColor_), GetGValue(backColor_), GetRValue(backColor_)));
      }
      break;
    }
    default:
      break;
  }
  return CWindowWnd::ProcessMessage(message, wParam, lParam);
}

// The owner is told first so that it drops its pointer before this object is freed; no member may
// be touched after the delete.
void CPlaceHolderWnd::OnWindowDestroyed(HWND /*window*/) {
  if (owner_ != nullptr) owner_->OnChildWindowGone();
  delete this;
}

CPlaceHolderUI::~CPlaceHolderUI() {
  // The window lives on until its host goes; it must not call back into a
  // deleted control.
  if (window_ != nullptr) window_->Detach();
}

StringW CPlaceHolderUI::GetClassName() const { return L"PlaceHolder"; }

void* CPlaceHolderUI::GetInterfaceByName(const StringW& name) {
  if (name.CompareNoCase(L"PlaceHolder") == 0) return this;
  return CControlUI::GetInterfaceByName(name);
}

// Before OnInitialize there is no child to move; the rectangle kept by the base class then becomes
// its creation rectangle.
void CPlaceHolderUI::SetPos(const RECT& rc, bool invalidate) {
  CControlUI::SetPos(rc, invalidate);
  HWND child = GetNativeWindow();
  if (child == nullptr) return;
  ::SetWindowPos(child, nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                 SWP_NOACTIVATE | SWP_NOZORDER);
}

void CPlaceHolderUI::HandleEvent(ControlEvent& event) { CControlUI::HandleEvent(event); }

void CPlaceHolderUI::SetAttribute(const StringW& name, const StringW& value) {
  // Matched with case: "BKCOLOR" stays the control's own background.
  if (name.Compare(L"bkcolor") == 0) {
    SetBackColor(ParseColorValue(value.GetData(), false));
    return;
  }
  CControlUI::SetAttribute(name, value);
}

void CPlaceHolderUI::OnInitialize() {
  CControlUI::OnInitialize();
  // A repeated call keeps the existing window.
  if (window_ != nullptr || manager_ == nullptr) return;
  window_ = new CPlaceHolderWnd(this, manager_);
  // Passes on a colour set while no window existed.
  window_->SetBackColor(backColor_);
  HWND child = window_->CreateInRect(manager_->GetHostWindow(), L"",
                                     WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, itemRect_);
  if (child == nullptr) {
    delete window_;
    window_ = nullptr;
    return;
  }
  window_->Show(true, true);
}

HWND CPlaceHolderUI::GetNativeWindow() const { return window_ != nullptr ? window_->GetHWND() : nullptr; }

void CPlaceHolderUI::SetBackColor(DWORD color) {
  backColor_ = color;
  if (window_ != nullptr) window_->SetBackColor(color);
}

void CPlaceHolderUI::OnChildWindowGone() {
  Invalidate();
  window_ = nullptr;
}

}  // namespace Dovra
