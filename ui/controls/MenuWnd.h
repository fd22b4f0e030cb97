// The windows of popup menus and the hub that ties the open ones together.
//
// CMenuWnd::OpenMenu opens a root menu from a layout (a CMenuUI of
// CMenuElementUI items) at a screen point; entering an item with sub-items
// opens a sub-menu window beside its menu (or on the other side when an
// ancestor or the work area's edge is in the way). Every open menu window is
// a receiver of the process-wide hub (GetMenuHub), which closes them together
// (a leaf click, a click outside every menu) or closes the descendants of one
// window (entering another item). The hub also remembers, for the menus open
// now, the paint manager of the window that receives the commands and the
// optional state map; both are set by every root menu that opens and cleared
// when the last menu window is gone.
//
// Closing is always a posted WM_CLOSE, so a whole tree of menus closes over
// the next turns of the message loop. A menu window deletes itself once its
// window is destroyed. UI thread only.
#pragma once

#include <windows.h>

#include "ui/core/LayoutBuilder.h"
#include "ui/core/NamedPtrMap.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/PointerArray.h"
#include "ui/core/WindowWnd.h"

namespace Dovra {

class CMenuElementUI;
class CMenuUI;
class MenuObserverImpl;
class MenuReceiverImpl;

// Alignment flags of CMenuWnd::OpenMenu: only the right and bottom flags
// change anything (the point is then the menu's right or bottom edge).
enum MenuAlignment : UINT {
  MenuAlignLeft = 2,
  MenuAlignTop = 4,
  MenuAlignRight = 8,
  MenuAlignBottom = 16,
};

// Broadcast kinds of the hub.
enum MenuBroadcast : int {
  MenuCloseAll = 1,
  MenuCloseDescendants = 2,  // Closes the menus whose owner chain holds the window.
};

// Where a menu that wants the rectangle `wanted`, opened at `anchor`, goes so
// that all of it can be reached: unchanged when it lies inside the work area;
// else, on each axis where it leaves, mirrored to the other side of the anchor
// when it fits there, or shifted inside (its top or left edge wins when the
// menu is larger than the work area).
RECT FitMenuToWorkArea(const RECT& wanted, POINT anchor, const RECT& work);
// The work area of the monitor nearest the point (screen coordinates).
RECT MenuWorkAreaAt(POINT point);

class MenuMenuObserverImplBase {
 public:
  virtual void AddReceiver(MenuReceiverImpl* receiver) = 0;
  virtual void RemoveReceiver(MenuReceiverImpl* receiver) = 0;
  virtual bool Broadcast(int kind, HWND window) = 0;
  virtual void SetOwnerManager(CPaintManagerUI* manager) = 0;
  virtual CPaintManagerUI* GetOwnerManager() const = 0;
  virtual void SetStateMap(CNamedPtrMap* map) = 0;
  virtual CNamedPtrMap* GetStateMap() const = 0;

 protected:
  virtual ~MenuMenuObserverImplBase() = default;
};

class MenuMenuReceiverImplBase {
 public:
  virtual void AddObserver(MenuObserverImpl* hub) = 0;
  virtual void RemoveObserver() = 0;
  virtual bool Receive(int kind, HWND window) = 0;

 protected:
  virtual ~MenuMenuReceiverImplBase() = default;
};

class MenuObserverImpl : public MenuMenuObserverImplBase {
 public:
  MenuObserverImpl();
  ~MenuObserverImpl() override;
  MenuObserverImpl(const MenuObserverImpl&) = delete;
  MenuObserverImpl& operator=(const MenuObserverImpl&) = delete;

  // Ignores null; appends and tells the receiver.
  void AddReceiver(MenuReceiverImpl* receiver) override;
  void RemoveReceiver(MenuReceiverImpl* receiver) override;
  // Every receiver, from the last added to the first. Returns false.
  bool Broadcast(int kind, HWND window) override;
  void SetOwnerManager(CPaintManagerUI* manager) override;
  CPaintManagerUI* GetOwnerManager() const override;
  void SetStateMap(CNamedPtrMap* map) override;
  CNamedPtrMap* GetStateMap() const override;

  // Receivers in the order they were added (the root menu first).
  int GetReceiverCount() const { return receivers_->GetSize(); }
  MenuReceiverImpl* GetReceiverAt(int index) const;

 private:
  CPointerArray* receivers_;                 // MenuReceiverImpl*, not owned.
  CPaintManagerUI* ownerManager_ = nullptr;  // Of the window receiving the commands.
  CNamedPtrMap* stateMap_ = nullptr;         // The opener's; not owned.
};

// The process's hub (created on first use, destroyed at process exit).
MenuObserverImpl& GetMenuHub();

class MenuReceiverImpl : public MenuMenuReceiverImplBase {
 public:
  MenuReceiverImpl();
  ~MenuReceiverImpl() override;
  MenuReceiverImpl(const MenuReceiverImpl&) = delete;
  MenuReceiverImpl& operator=(const MenuReceiverImpl&) = delete;

  void AddObserver(MenuObserverImpl* hub) override;
  // Leaves every hub it joined.
  void RemoveObserver() override;
  // Does nothing; false.
  bool Receive(int kind, HWND window) override;

 private:
  CPointerArray* hubs_;  // MenuObserverImpl*, not owned.
};

class CMenuWnd : public CWindowWnd, public MenuReceiverImpl, public INotifyUI, public IDialogBuilderCallback {
 public:
  CMenuWnd();

  // Opens a menu window and returns it, or null when the window could not
  // be made. ownerItem is null for a root menu; source is a layout file, a
  // resource id (type "xml") or XML text; point is in screen coordinates;
  // ownerManager is the paint manager of the window that receives the
  // commands; stateMap may be null. A root menu that would leave the work
  // area is moved inside it (FitMenuToWorkArea). The menu deletes itself once closed,
  // which may happen on any turn of the message loop (the focus leaving it
  // closes it): the caller may move it at once, and must look it up again
  // (GetMenuHub) after the loop has run.
  static CMenuWnd* OpenMenu(CMenuElementUI* ownerItem, const wchar_t* source, POINT point,
                            CPaintManagerUI* ownerManager, CNamedPtrMap* stateMap = nullptr,
                            UINT flags = MenuAlignLeft | MenuAlignTop);

  // False when the window could not be made: the object is then deleted.
  bool Init(CMenuElementUI* ownerItem, const wchar_t* source, POINT point, CPaintManagerUI* ownerManager,
            CNamedPtrMap* stateMap, UINT flags, bool show);
  // Posts WM_CLOSE (wParam 1) and marks the window closing.
  void Close();
  bool IsClosing() const { return closing_; }

  CPaintManagerUI& GetManager() { return manager_; }
  CMenuUI* GetMenuRoot() const { return root_; }
  CMenuElementUI* GetOwnerItem() const { return ownerItem_; }
  // True for the window of any menu open now.
  static bool IsMenuWindow(HWND window);

  // ---- CWindowWnd ----
  const wchar_t* WindowClassName() const override;  // "DovraMenuWnd"
  UINT WindowClassStyle() const override;
  LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  // Leaves the hub, hands the sub-items back to their item and deletes this.
  void OnWindowDestroyed(HWND window) override;

  // ---- MenuReceiverImpl ----
  bool Receive(int kind, HWND window) override;

  // ---- INotifyUI ----
  // "click" and "valuechanged" from controls inside items go to the owner
  // window's listeners; the menu closes.
  void Notify(Notification& msg) override;

  // ---- IDialogBuilderCallback ----
  CControlUI* CreateControl(const wchar_t* className) override;

 private:
  ~CMenuWnd() override;

  LRESULT OnCreate();
  void ResizeMenu();
  void ResizeSubMenu();
  void OnKillFocus(HWND gaining);

  bool closing_ = false;
  POINT point_ = {0, 0};
  StringW source_;
  const wchar_t* sourceId_ = nullptr;  // A resource id, when the source is one.
  CPaintManagerUI manager_;
  CMenuElementUI* ownerItem_ = nullptr;  // Null for a root menu.
  CMenuUI* root_ = nullptr;              // Owned by manager_.
  UINT flags_ = MenuAlignLeft | MenuAlignTop;
};

}  // namespace Dovra
