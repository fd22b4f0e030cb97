// A control that reserves a rectangle of its window for a native child window
// the framework does not draw: the launcher creates its browser inside it.
//
// The control owns a plain child window ("PlaceHolderWindowClass") that the
// layout keeps on the control's rectangle, and tells a size listener each
// time that window's size changes. Layout element "PlaceHolder"; the
// attribute "bkcolor" (exactly that spelling) is the child window's colour,
// not the control's own background.
//
// UI thread only.
#pragma once

#include <windows.h>

#include "ui/core/ControlUI.h"
#include "ui/core/WindowWnd.h"

namespace Dovra {

// Told the placeholder's name whenever its child window is resized.
class IPlaceHolderSizeListener {
 public:
  virtual void OnPlaceHolderSized(const StringW& controlName) = 0;

 protected:
  virtual ~IPlaceHolderSizeListener() = default;
};

class CPlaceHolderUI;

// The child window of one placeholder. It deletes itself once its window is
// destroyed (with the host window, as a child window goes with its parent).
class CPlaceHolderWnd : public CWindowWnd {
 public:
  CPlaceHolderWnd(CPlaceHolderUI* owner, CPaintManagerUI* manager);

  const wchar_t* WindowClassName() const override { return L"PlaceHolderWindowClass"; }
  LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnWindowDestroyed(HWND window) override;

  // -1: no colour.
  void SetBackColor(DWORD color);
  // The control is going away first: the window no longer reports to it.
  void Detach() { owner_ = nullptr; }

 private:
  CPlaceHolderUI* owner_;
  CPaintManagerUI* manager_;
  bool initialized_ = true;
  DWORD backColor_ = static_cast<DWORD>(-1);
  bool hasBackColor_ = false;
};

class CPlaceHolderUI : public CControlUI {
 public:
  CPlaceHolderUI() = default;
  ~CPlaceHolderUI() override;

  StringW GetClassName() const override;
  // This for "PlaceHolder" (any case), else the base's answer.
  void* GetInterfaceByName(const StringW& name) override;
  // The base's placement, then the child window moved onto the rectangle.
  void SetPos(const RECT& rc, bool invalidate = true) override;
  void HandleEvent(ControlEvent& event) override;
  // "bkcolor" ("#AARRGGBB" or "AARRGGBB") goes to SetBackColor; everything
  // else to the base.
  void SetAttribute(const StringW& name, const StringW& value) override;
  // Creates the child window in the host window and shows it.
  void OnInitialize() override;

  // The child window; null before initialisation and after it is gone.
  HWND GetNativeWindow() const;
  // Not owned; null removes it.
  void SetSizeListener(IPlaceHolderSizeListener* listener) { listener_ = listener; }
  IPlaceHolderSizeListener* GetSizeListener() const { return listener_; }
  // -1: none. Passed on to the child window when there is one.
  void SetBackColor(DWORD color);
  DWORD GetPlaceHolderBackColor() const { return backColor_; }

 private:
  friend class CPlaceHolderWnd;
  void OnChildWindowGone();

  CPlaceHolderWnd* window_ = nullptr;
  DWORD backColor_ = static_cast<DWORD>(-1);
  IPlaceHolderSizeListener* listener_ = nullptr;
};

}  // namespace Dovra
