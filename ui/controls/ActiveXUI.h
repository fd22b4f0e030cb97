// Hosts a COM ActiveX control inside a framework window. Layout element
// "ActiveX".
//
// The control is made from a CLSID, a ProgID ("clsid" attribute) or the
// class object of a named DLL ("modulename"), normally at the first SetPos
// ("delaycreate", default true). The host is its container through a site
// object (ActiveXSite.h): a windowless control is painted by PaintContent
// and receives the framework window's messages through the paint manager's
// message filter; a windowed control gets a child window of its own that
// follows this control's position and visibility.
//
// COM must be initialised on the UI thread by the host program. Calls into
// the control are guarded against C++ exceptions thrown by the control;
// structured exceptions (access violations, other compilers' exceptions)
// are not caught. UI thread only.
#pragma once

#include <windows.h>

#include <ole2.h>

#include "ui/controls/ActiveXSite.h"
#include "ui/core/ControlUI.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

class CActiveXCtrl;

class CActiveXUI : public CControlUI, public IMessageFilterUI {
 public:
  CActiveXUI();
  // Releases the control (ReleaseControl).
  ~CActiveXUI() override;

  StringW GetClassName() const override;  // "ActiveX"
  // "ActiveX" (with case), else the base answer.
  void* GetInterfaceByName(const StringW& name) override;
  // Creates the control on the first call, then keeps its extent, its
  // in-place rectangles and a windowed control's window in step.
  void SetPos(const RECT& rc, bool invalidate = true) override;
  void Move(int dx, int dy, bool invalidate = true) override;
  // A windowed control's window is shown or hidden with the control.
  void SetVisible(bool visible = true) override;
  void SetParentVisible(bool visible) override;
  // "clsid" (a "{...}" CLSID or a ProgID), "modulename", "delaycreate";
  // names and "true" matched with case. Others go to the base.
  void SetAttribute(const StringW& name, const StringW& value) override;
  // Draws a windowless control through its view object; windowed controls
  // paint themselves.
  bool PaintContent(HDC dc, const RECT& paint, CControlUI* stop) override;

  virtual bool IsDelayCreate() const;
  // Turning it off with a CLSID stored and nothing created creates now.
  virtual void SetDelayCreate(bool delayCreate = true);
  // When set, releasing does not close the control and in-place activation
  // passes it no rectangles.
  virtual bool IsKeepOpen() const;
  virtual void SetKeepOpen(bool keepOpen);
  // Removes the message filter, clears the control's sites, closes and
  // releases it and lets the site go.
  virtual void ReleaseControl();
  // Makes, initialises and in-place activates the control; true when it is
  // active (or, for a control that was not activated, shows a view).
  virtual bool DoCreateControl();

  // The paint-manager message filter: window messages for a windowless
  // control that is in-place active.
  LRESULT MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) override;

  // Text of at most 99 characters: "{...}" is read as a CLSID, anything
  // else as a ProgID. False when it names no class.
  bool CreateControl(const StringW& clsidOrProgId);
  // False for the null CLSID. Stores it and creates at once unless
  // creation is delayed.
  bool CreateControl(const CLSID& clsid);
  // A DLL whose DllGetClassObject is asked for the class before COM is.
  void SetModuleName(const StringW& module);
  StringW GetModuleName() const { return moduleName_; }
  CLSID GetClsid() const { return clsid_; }
  bool IsCreated() const { return created_; }
  // The control's interface riid (AddRef'ed), or E_NOINTERFACE / E_PENDING
  // when there is no control yet.
  HRESULT GetControl(REFIID riid, void** object) const;
  // The framework window for a windowless control, the control's own host
  // window for a windowed one; null before activation.
  HWND GetHostWindow() const { return hostWindow_; }

 protected:
  friend class CActiveXCtrl;
  friend class CActiveXWnd;

  // For the hosts' accelerator translators: a key message (WM_KEYFIRST to
  // 0x109) while the keyboard focus is in the host window or a window inside
  // it goes to control's IOleInPlaceActiveObject, whose answer is returned.
  // S_FALSE for other messages or a focus elsewhere; E_NOTIMPL without
  // control.
  HRESULT TranslateForControl(MSG* msg, IUnknown* control);
  // Moves a windowed control's host window onto the item rectangle.
  void MoveHostWindow();
  // Shows or hides a windowed control's host window with IsVisible().
  void ShowHostWindow();

  CLSID clsid_ = CLSID_NULL;
  StringW moduleName_;
  bool created_ = false;
  bool delayCreate_ = true;
  bool keepOpen_ = false;
  ControlRef<IOleObject> oleObject_;
  ControlRef<CActiveXCtrl> site_;
  HWND hostWindow_ = nullptr;  // Borrowed.
};

}  // namespace Dovra
