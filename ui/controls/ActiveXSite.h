// The container side of an ActiveX control hosted by CActiveXUI:
//   CActiveXCtrl      the site: OLE client site, windowless in-place site,
//                     control site, object with site and container;
//   CActiveXWnd       the child window a windowed control lives in;
//   CActiveXFrameWnd  the in-place frame handed to the control;
//   CActiveXEnum      enumerates the one hosted object.
// The COM objects keep plain reference counts and are used on the UI
// thread only. Every site method writes a trace line "AX: CActiveXCtrl::"
// and its name to the debugger output.
#pragma once

#include <windows.h>

#include <ocidl.h>
#include <ole2.h>

#include "base/debug_print.h"
#include "ui/core/WindowWnd.h"

namespace Dovra {

class CActiveXUI;
class CActiveXWnd;
class CPaintManagerUI;

// Runs call (which returns an HRESULT) and turns a C++ exception thrown by
// the control into E_UNEXPECTED with a debug line naming what; threw, when
// given, tells whether that happened. Structured exceptions (access
// violations, exceptions of other compilers' runtimes) are beyond what this
// compiler can catch here and still end the process.
template <typename Call>
HRESULT CallIntoControl(const wchar_t* what, Call&& call, bool* threw = nullptr) {
  if (threw != nullptr) *threw = false;
  try {
    return call();
  } catch (...) {
    ppx::base::DebugPrintW(L"Dovra: Warning: the ActiveX control threw from %s.\n", what);
    if (threw != nullptr) *threw = true;
    return E_UNEXPECTED;
  }
}

// Releases a held interface through CallIntoControl and clears the pointer
// first, so that a re-entrant call never sees it.
template <typename T>
void ReleaseInterface(T*& pointer) {
  if (pointer == nullptr) return;
  T* held = pointer;
  pointer = nullptr;
  CallIntoControl(L"Release", [&] { return static_cast<HRESULT>(held->Release()); });
}

// The owner of one reference to an interface of a hosted control (or of a
// site object): released through ReleaseInterface, so that a control that
// throws from Release is contained and a re-entrant call never sees the
// pointer being released. Neither copyable nor movable: it lives in its
// object.
template <typename T>
class ControlRef {
 public:
  ControlRef() = default;
  // Takes over a reference the caller holds.
  explicit ControlRef(T* pointer) : pointer_(pointer) {}
  ~ControlRef() { Reset(); }
  ControlRef(const ControlRef&) = delete;
  ControlRef& operator=(const ControlRef&) = delete;

  // Borrowed: the owner keeps its reference.
  T* Get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  void Reset() { ReleaseInterface(pointer_); }
  // Releases what is held and takes over a reference the caller holds.
  void Attach(T* pointer) {
    Reset();
    pointer_ = pointer;
  }
  // For out-parameters: releases what is held and answers where the call
  // puts its reference.
  T** Receive() {
    Reset();
    return &pointer_;
  }

 private:
  T* pointer_ = nullptr;
};

// Asks from (which may be null) for iid through CallIntoControl; *to is null
// unless it succeeded.
template <typename T>
HRESULT QueryControl(IUnknown* from, const IID& iid, T** to) {
  *to = nullptr;
  if (from == nullptr) return E_NOINTERFACE;
  return CallIntoControl(L"QueryInterface",
                         [&] { return from->QueryInterface(iid, reinterpret_cast<void**>(to)); });
}

// Connects sink to (subscribe) or disconnects it from (not subscribe) the
// connection point of events on source, through CallIntoControl. cookie is
// the connection's: non-zero while connected, and nothing is done when the
// wish already holds. A source without the connection point is left alone.
void SubscribeConnectionPoint(IUnknown* source, const IID& events, IUnknown* sink, bool subscribe,
                              DWORD& cookie);

class CActiveXCtrl : public IOleClientSite,
                     public IOleInPlaceSiteWindowless,
                     public IOleControlSite,
                     public IObjectWithSite,
                     public IOleContainer {
 public:
  // Reference count 1, held by the owner.
  explicit CActiveXCtrl(CActiveXUI* owner);
  CActiveXCtrl(const CActiveXCtrl&) = delete;
  CActiveXCtrl& operator=(const CActiveXCtrl&) = delete;

  // The owner lets go (the site may live on while the control holds it).
  void ClearOwner() { owner_ = nullptr; }
  CActiveXUI* GetOwner() const { return owner_; }
  bool IsWindowless() const { return windowless_; }
  bool IsInPlaceActive() const { return inPlaceActive_; }
  bool IsUIActive() const { return uiActive_; }
  bool IsFocused() const { return focused_; }
  bool IsCaptured() const { return captured_; }
  void SetFocused(bool focused) { focused_ = focused; }
  IViewObject* GetViewObject() const { return viewObject_.Get(); }
  IOleInPlaceObject* GetInPlaceObject() const { return inPlaceObject_.Get(); }
  CActiveXWnd* GetWindow() const { return window_; }
  // Takes the control's view object (IViewObjectEx, else IViewObject2,
  // else IViewObject); false when it has none.
  bool TakeViewObject(IOleObject* object);
  // The site given through IObjectWithSite::SetSite, not AddRef'ed.
  IUnknown* GetObjectSite() const { return site_.Get(); }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IObjectWithSite
  STDMETHODIMP SetSite(IUnknown* site) override;
  STDMETHODIMP GetSite(REFIID riid, void** site) override;

  // IOleClientSite
  STDMETHODIMP SaveObject() override;
  STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  STDMETHODIMP GetContainer(IOleContainer** container) override;
  STDMETHODIMP ShowObject() override;
  STDMETHODIMP OnShowWindow(BOOL show) override;
  STDMETHODIMP RequestNewObjectLayout() override;

  // IOleInPlaceSiteWindowless
  STDMETHODIMP CanWindowlessActivate() override;
  STDMETHODIMP GetCapture() override;
  STDMETHODIMP SetCapture(BOOL capture) override;
  STDMETHODIMP GetFocus() override;
  STDMETHODIMP SetFocus(BOOL focus) override;
  STDMETHODIMP GetDC(LPCRECT rect, DWORD flags, HDC* dc) override;
  STDMETHODIMP ReleaseDC(HDC dc) override;
  STDMETHODIMP InvalidateRect(LPCRECT rect, BOOL erase) override;
  STDMETHODIMP InvalidateRgn(HRGN region, BOOL erase) override;
  STDMETHODIMP ScrollRect(INT dx, INT dy, LPCRECT scroll, LPCRECT clip) override;
  STDMETHODIMP AdjustRect(LPRECT rect) override;
  STDMETHODIMP OnDefWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  // IOleInPlaceSiteEx
  STDMETHODIMP OnInPlaceActivateEx(BOOL* noRedraw, DWORD flags) override;
  STDMETHODIMP OnInPlaceDeactivateEx(BOOL noRedraw) override;
  STDMETHODIMP RequestUIActivate() override;

  // IOleInPlaceSite
  STDMETHODIMP CanInPlaceActivate() override;
  STDMETHODIMP OnInPlaceActivate() override;
  STDMETHODIMP OnUIActivate() override;
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) override;
  STDMETHODIMP Scroll(SIZE extent) override;
  STDMETHODIMP OnUIDeactivate(BOOL undoable) override;
  STDMETHODIMP OnInPlaceDeactivate() override;
  STDMETHODIMP DiscardUndoState() override;
  STDMETHODIMP DeactivateAndUndo() override;
  STDMETHODIMP OnPosRectChange(LPCRECT position) override;

  // IOleWindow
  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL enterMode) override;

  // IOleControlSite
  STDMETHODIMP OnControlInfoChanged() override;
  STDMETHODIMP LockInPlaceActive(BOOL lock) override;
  STDMETHODIMP GetExtendedControl(IDispatch** dispatch) override;
  STDMETHODIMP TransformCoords(POINTL* himetric, POINTF* container, DWORD flags) override;
  STDMETHODIMP TranslateAccelerator(MSG* msg, DWORD modifiers) override;
  STDMETHODIMP OnFocus(BOOL gotFocus) override;
  STDMETHODIMP ShowPropertyFrame() override;

  // IOleContainer
  STDMETHODIMP EnumObjects(DWORD flags, IEnumUnknown** enumerator) override;
  STDMETHODIMP LockContainer(BOOL lock) override;

  // IParseDisplayName
  STDMETHODIMP ParseDisplayName(IBindCtx* context, LPOLESTR name, ULONG* eaten, IMoniker** moniker) override;

 private:
  // Deletes the window and releases what the site holds.
  virtual ~CActiveXCtrl();
  // Creates the control's host window (windowed site) in the framework
  // window; false when it cannot be made.
  bool CreateActiveXWnd();
  void DestroyActiveXWnd();

  LONG refs_ = 1;
  CActiveXUI* owner_;              // Cleared by the owner when it lets go.
  CActiveXWnd* window_ = nullptr;  // Owned.
  ControlRef<IUnknown> site_;      // Given through IObjectWithSite.
  ControlRef<IViewObject> viewObject_;
  ControlRef<IOleInPlaceObject> inPlaceObject_;  // Windowless sites hold the windowless interface.
  HACCEL accelerators_ = nullptr;                // The empty table handed out by GetWindowContext.
  bool locked_ = false;
  bool lockedRunning_ = false;  // The control was locked running at activation.
  bool focused_ = false;
  bool captured_ = false;
  bool uiActive_ = false;
  bool inPlaceActive_ = false;
  bool windowless_ = true;
};

// The child window of a windowed control, in the framework window at the
// control's rectangle. Owned by the site.
class CActiveXWnd : public CWindowWnd {
 public:
  CActiveXWnd() = default;

  // Creates the window (empty rectangle) in the framework window of the
  // site's owner.
  HWND Init(CActiveXCtrl* site, CPaintManagerUI* manager);

  const wchar_t* WindowClassName() const override { return L"ActiveXWnd"; }
  LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnWindowDestroyed(HWND window) override;

  // Timer that blinks the caret drawn into a layered window's image.
  static constexpr UINT_PTR kCaretTimer = 20;

 private:
  void OnPrint(HDC dc);

  // Asks the control to activate with verb over the owner's rectangle.
  void DoVerb(LONG verb);

  CActiveXCtrl* site_ = nullptr;        // Borrowed: the site owns this window.
  CPaintManagerUI* manager_ = nullptr;  // The owner's manager when created.
  bool layered_ = false;
  int ticks_ = 0;
  bool caretShown_ = false;
};

// The in-place frame handed to the control: the framework window.
class CActiveXFrameWnd : public IOleInPlaceFrame {
 public:
  // Reference count 1, handed to the caller.
  explicit CActiveXFrameWnd(HWND frame);
  CActiveXFrameWnd(const CActiveXFrameWnd&) = delete;
  CActiveXFrameWnd& operator=(const CActiveXFrameWnd&) = delete;

  IOleInPlaceActiveObject* GetActiveObject() const { return activeObject_.Get(); }

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL enterMode) override;

  STDMETHODIMP GetBorder(LPRECT border) override;
  STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS widths) override;
  STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS widths) override;
  STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR name) override;

  STDMETHODIMP InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) override;
  STDMETHODIMP SetMenu(HMENU shared, HOLEMENU ole, HWND activeObject) override;
  STDMETHODIMP RemoveMenus(HMENU shared) override;
  STDMETHODIMP SetStatusText(LPCOLESTR text) override;
  STDMETHODIMP EnableModeless(BOOL enable) override;
  STDMETHODIMP TranslateAccelerator(LPMSG msg, WORD id) override;

 private:
  virtual ~CActiveXFrameWnd();

  LONG refs_ = 1;
  HWND frame_;
  ControlRef<IOleInPlaceActiveObject> activeObject_;
};

// Enumerates one object: given once by Next, then S_FALSE.
class CActiveXEnum : public IEnumUnknown {
 public:
  // Reference count 1; holds a reference to object.
  explicit CActiveXEnum(IUnknown* object);
  CActiveXEnum(const CActiveXEnum&) = delete;
  CActiveXEnum& operator=(const CActiveXEnum&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  STDMETHODIMP Next(ULONG count, IUnknown** objects, ULONG* fetched) override;
  STDMETHODIMP Skip(ULONG count) override;
  STDMETHODIMP Reset() override;
  STDMETHODIMP Clone(IEnumUnknown** copy) override;

 private:
  virtual ~CActiveXEnum();

  LONG refs_ = 1;
  ControlRef<IUnknown> object_;
  ULONG position_ = 0;
};

}  // namespace Dovra
