// The base of every application window: a frameless window whose content is
// a layout built into its own CPaintManagerUI. It supplies caption dragging
// (over empty or decorative areas only), border resizing, rounded window
// corners, minimum and maximum sizes, the Return/Escape default keys and
// overridable per-message handlers.
//
// Derived windows supply WindowClassName and GetLayoutFile, usually OnClick,
// OnUiReady, HandleDefaultKey and Notify, and override ProcessMessage
// calling the base for everything they do not handle. Handlers take
// (message, wParam, lParam, handled) and set handled to false (through
// DeclineMessage) to let the message go on.
//
// UI thread only.
#pragma once

#include <windows.h>

#include "base/string_w.h"
#include "ui/core/LayoutBuilder.h"
#include "ui/core/NotifyPump.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ResourceCatalog.h"
#include "ui/core/WindowWnd.h"

namespace Dovra {

class WindowImplBase : public CWindowWnd,
                       public CNotifyPump,
                       public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback,
                       public IQueryControlText {
 public:
  WindowImplBase() = default;
  ~WindowImplBase() override = default;

  // ---- CWindowWnd ----
  UINT WindowClassStyle() const override { return CS_DBLCLKS; }
  LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Drops the window's filter, listener and the manager's references to the
  // tree. Derived windows call it first.
  void OnWindowDestroyed(HWND window) override;

  // Called after the layout was built and installed.
  virtual void OnUiReady() {}
  virtual void OnClick(Notification& msg);
  // True when the control and all its ancestors are plain layout or text
  // classes, so that the caption drags the window over them.
  virtual bool IsStaticArea(CControlUI* control) const;
  // Empty: GetLayoutFile is a file (or zip entry) name; otherwise a resource
  // type and GetLayoutFile the decimal resource id.
  virtual StringW GetLayoutResourceType() const { return StringW(); }
  virtual StringW GetLayoutFile() const = 0;
  virtual const wchar_t* GetManagerName() const { return nullptr; }
  // Return and Escape pressed in the window; true for Escape. The keys still
  // reach the focused control.
  virtual bool HandleDefaultKey(WPARAM key);

  virtual LRESULT OnClose(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnDestroy(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcActivate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcCalcSize(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcPaint(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnNcHitTest(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnGetMinMaxInfo(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnMouseWheel(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnMouseHover(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSize(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnChar(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSysCommand(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnCreate(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnKeyDown(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnKillFocus(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnSetFocus(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnLButtonDown(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnLButtonUp(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnMouseMove(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  virtual LRESULT OnOtherMessage(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  // The window's GWL_STYLE. Written in parentheses: windowsx.h defines a
  // macro of the same name.
  virtual LONG_PTR(GetWindowStyle)() const;

  // A handler's "not mine": handled false, result 0.
  static LRESULT DeclineMessage(bool& handled) {
    handled = false;
    return 0;
  }

  // ---- INotifyUI: the notification maps ----
  void Notify(Notification& msg) override;
  // ---- IMessageFilterUI (pre-translate): FilterDefaultKeys ----
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;
  // Offers Return and Escape to HandleDefaultKey; never sets handled.
  LRESULT FilterDefaultKeys(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
  // ---- IDialogBuilderCallback: no custom controls ----
  CControlUI* CreateControl(const wchar_t* className) override;
  // ---- IQueryControlText: no texts ----
  const wchar_t* QueryControlText(const wchar_t* id, int type) override;

  CPaintManagerUI& GetPaintManager() { return paintManager_; }

  const NotifyMap* GetMessageMap() const override { return &kNotifyMap; }
  static const NotifyMap kNotifyMap;  // "click" from any control: OnClick.

 protected:
  CPaintManagerUI paintManager_;
};

}  // namespace Dovra
