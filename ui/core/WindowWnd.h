// One native window and the object behind it. CWindowWnd registers a window
// class (its own, or a superclass of an existing class), creates the window
// with the object as creation parameter and routes every message of the
// window to the virtual ProcessMessage. The object outlives its window:
// OnWindowDestroyed tells it the window is gone (derived windows often
// delete themselves there).
//
// The framework's popups and child windows (edit boxes, drop-downs, menus,
// pickers, ActiveX hosts) derive from it directly; application windows
// derive from WindowImplBase.
//
// UI thread only.
#pragma once

#include <windows.h>

namespace Dovra {

class CWindowWnd {
 public:
  CWindowWnd() = default;
  CWindowWnd(const CWindowWnd&) = delete;
  CWindowWnd& operator=(const CWindowWnd&) = delete;
  // A window that outlives its object is detached from it: its later
  // messages go to the default procedure.
  virtual ~CWindowWnd();

  // The window, null before creation and after destruction.
  HWND GetHWND() const { return window_; }

  // Registers the class on first use (one class per name and process) and
  // creates the window. Null when registration or creation fails.
  HWND Create(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle, int x = CW_USEDEFAULT,
              int y = CW_USEDEFAULT, int width = CW_USEDEFAULT, int height = CW_USEDEFAULT,
              HMENU menu = nullptr);
  HWND CreateInRect(HWND parent, const wchar_t* title, DWORD style, DWORD exStyle, const RECT& rect,
                    HMENU menu = nullptr);

  // Posts WM_CLOSE with the code in wParam.
  void Close(UINT code = 0);
  // SW_HIDE, SW_SHOWNORMAL or SW_SHOWNOACTIVATE.
  void Show(bool show = true, bool activate = true);
  // Centres on the owner (or on the work area without one), kept inside
  // the work area of the nearest monitor.
  void CenterOnOwner();
  // The top-left corner that centres a window of that size as
  // CenterOnOwner does; a minimised owner counts as none unless
  // minimisedOwnerCounts.
  static POINT CenteredOrigin(HWND window, SIZE size, bool minimisedOwnerCounts = true);
  // The icon resource of the framework's module as big and small icon.
  void SetIcon(UINT resourceId);

  LRESULT PostToWindow(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendToWindow(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  // Puts the saved window procedure back on a subclassed window.
  void Unsubclass();

  // ---- Overridables ----

  // The class name to register and create.
  virtual const wchar_t* WindowClassName() const = 0;
  // Non-null: the class is a superclass of that existing class.
  virtual const wchar_t* SuperclassName() const { return nullptr; }
  // Class style of own classes.
  virtual UINT WindowClassStyle() const { return 0; }
  // The saved window procedure (DefWindowProcW, or the superclass's).
  virtual LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Called last, after WM_NCDESTROY was processed and the handle cleared;
  // when the window was destroyed during a dispatch, once the outermost
  // dispatch has returned (ui/core/DispatchScope.h), so that an object may
  // delete itself here while its callers still run.
  virtual void OnWindowDestroyed(HWND window);

 protected:
  HWND window_ = nullptr;
  WNDPROC savedProc_ = ::DefWindowProcW;
  bool subclassed_ = false;

 private:
  bool RegisterOwnClass();
  bool RegisterSuperclass();
  static LRESULT CALLBACK OwnClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK SuperclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace Dovra
