// The web-view shell: a child window (CWkeWnd) that follows the control and
// would show an off-screen web-view engine's pixels through a GDI back
// buffer (RenderGDI). No engine is bound in this system (WebViewEngine.h),
// so what remains is a child window that moves with the control, paints
// the "bkimage" image, answers the cursor and focus messages and swallows
// keys and mouse input. Layout element "Wke", class name "Webkit" (the
// paint manager leaves Tab to a focused control of that class). UI thread
// only.
#pragma once

#include <windows.h>

#include <memory>

#include "ui/controls/RenderGDI.h"
#include "ui/controls/WebViewEngine.h"
#include "ui/core/ControlUI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/WindowWnd.h"

namespace Dovra {

class CWkeUI;

// The shell's child window. It deletes itself when it is destroyed and then
// clears its owner's pointer.
class CWkeWnd : public CWindowWnd {
 public:
  explicit CWkeWnd(CWkeUI* owner);
  ~CWkeWnd() override;

  // Marks the window initialised and creates it in the owner's host window
  // at the owner's rectangle, unless it exists.
  void Init(CWkeUI* owner);
  // Hands the url to the engine (UTF-8) when there is a view.
  void SetUrl(const StringW& url);
  // A changed image string is parsed again.
  void SetBkImage(const StringW& image);
  // The owner is going away first: it is no longer told of anything.
  void DetachOwner() { owner_ = nullptr; }
  // Called with data when the engine reports new pixels.
  void SetPaintCallback(void (*callback)(void* data), void* data);
  WebViewHandle GetView() const { return view_; }
  bool IsInitialized() const { return initialized_; }

  const wchar_t* WindowClassName() const override { return L"WkeWebkitWindowClass"; }
  LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnWindowDestroyed(HWND window) override;

  // The timer that renders a dirty view.
  static constexpr UINT_PTR kFrameTimer = 1;

 private:
  void OnCreate();
  void OnPaint();
  bool OnSetCursor();
  void OnMouse(UINT message, WPARAM wParam, LPARAM lParam);
  static void OnPaintUpdated(WebViewHandle view, void* param);

  CWkeUI* owner_;             // Borrowed; cleared when the owner goes first.
  CPaintManagerUI* manager_;  // The owner's manager.
  WebViewHandle view_ = nullptr;
  StringW url_;
  StringW bkImage_;
  ImageSpec imageSpec_;
  bool initialized_ = false;
  int cursorKind_ = 0;
  UINT_PTR frameTimer_ = 0;
  std::unique_ptr<RenderGDI> render_;
  void (*paintCallback_)(void* data) = nullptr;
  void* paintData_ = nullptr;
};

class CWkeUI : public CControlUI {
 public:
  CWkeUI();
  // Destroys the window.
  ~CWkeUI() override;

  StringW GetClassName() const override;  // "Webkit"
  // "Webkit" (with case), else the base answer.
  void* GetInterfaceByName(const StringW& name) override;
  // The base, then the window is moved onto the rectangle.
  void SetPos(const RECT& rc, bool invalidate = true) override;
  // Shows or hides the window, then the base, then the parent visibility
  // with the same value.
  void SetVisible(bool visible = true) override;
  // Makes and shows the window with the url and the background image.
  void OnInitialize() override;
  // The arrow cursor for set-cursor; other events go to the base.
  void HandleEvent(ControlEvent& event) override;
  // "url" and "bkimage" (with case; the control's own background image is
  // not set); others go to the base.
  void SetAttribute(const StringW& name, const StringW& value) override;

  StringW GetUrl() const { return url_; }
  StringW GetBkImageString() const { return bkImage_; }
  // Null before initialisation and after the window was destroyed.
  CWkeWnd* GetWindow() const { return window_; }

 private:
  friend class CWkeWnd;

  CWkeWnd* window_ = nullptr;  // Deletes itself; clears this pointer.
  StringW url_;
  StringW bkImage_;
};

}  // namespace Dovra
