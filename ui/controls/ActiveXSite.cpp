/*
 * Hosts an ActiveX control inside the UI framework by giving it the site, window, frame and
 * enumerator objects that OLE expects. The control calls CActiveXCtrl to activate; it then runs
 * windowless on the framework's window, with its owner as message filter, or gets a CActiveXWnd
 * child window. The owner, the site and that window share the owner's hostWindow_ and oleObject_,
 * so the handle must always name the window in use. Deactivation undoes the activation: running
 * lock, filter, in-place interface and child window. Most methods that need the owner answer
 * E_UNEXPECTED once it is gone, and calls into the control are mostly wrapped in CallIntoControl.
 */
#include "ui/controls/ActiveXSite.h"

#include "base/scoped_gdi.h"
#include "ui/controls/ActiveXUI.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {
namespace {

void Trace(const wchar_t* method) { ppx::base::DebugTraceW(L"AX: CActiveXCtrl::%s\n", method); }

// Null at either step gives a null window instead of a crash, so callers may pass an owner without
// a manager.
HWND FrameworkWindow(const CActiveXUI* owner) {
  CPaintManagerUI* manager = owner != nullptr ? owner->GetManager() : nullptr;
  return manager != nullptr ? manager->GetHostWindow() : nullptr;
}

}  // namespace

void SubscribeConnectionPoint(IUnknown* source, const IID& events, IUnknown* sink, bool subscribe,
                              DWORD& cookie) {
  // A cookie of 0 stands for "not connected", which makes the call repeatable: subscribing with a
  // cookie of 7 or unsubscribing with 0 returns at once, and no second connection is made.
  if (source == nullptr || subscribe == (cookie != 0)) return;
  ControlRef<IConnectionPointContainer> container;
  QueryControl(source, IID_IConnectionPointContainer, container.Receive());
  if (!container) return;
  // Declared after the container, so released before it.
  ControlRef<IConnectionPoint> point;
  CallIntoControl(L"IConnectionPointContainer::FindConnectionPoint",
                  [&] { return container->FindConnectionPoint(events, point.Receive()); });
  if (point) {
    if (subscribe) {
      // Advise writes to a local, so a failed call leaves cookie at 0 and a later attempt is still
      // possible.
      DWORD connected = 0;
      if (SUCCEEDED(CallIntoControl(L"IConnectionPoint::Advise",
                                    [&] { return point->Advise(sink, &connected); }))) {
        cookie = connected;
      }
    } else {
      const DWORD connected = cookie;
      CallIntoControl(L"IConnectionPoint::Unadvise", [&] { return point->Unadvise(connected); });
      // Cleared whatever Unadvise answered, so the same connection is not ended twice.
      cookie = 0;
    }
  }
}

// ---- CActiveXCtrl ----

CActiveXCtrl::CActiveXCtrl(CActiveXUI* owner) : owner_(owner) {}

CActiveXCtrl::~CActiveXCtrl() {
  // The window goes first: it holds a plain pointer to this site, and its message handler can
  // still run while it is being destroyed. The interfaces are released after that.
  DestroyActiveXWnd();
  site_.Reset();
  viewObject_.Reset();
  inPlaceObject_.Reset();
  if (accelerators_ != nullptr) ::DestroyAcceleratorTable(accelerators_);
}

bool CActiveXCtrl::TakeViewObject(IOleObject* object) {
  viewObject_.Reset();
  // Tried from the richest interface down. Each derives from the last one, so whichever is found
  // can be kept and used as an IViewObject. False means that the object offers none of them and
  // viewObject_ is empty.
  static const IID* const kViews[] = {&IID_IViewObjectEx, &IID_IViewObject2, &IID_IViewObject};
  for (const IID* iid : kViews) {
    QueryControl(object, *iid, viewObject_.Receive());
    if (viewObject_) return true;
  }
  return false;
}

bool CActiveXCtrl::CreateActiveXWnd() {
  // Calling this again is harmless: an existing window is kept, and its handle is merely given to
  // the owner once more.
  if (window_ == nullptr) {
    if (owner_ == nullptr || owner_->GetManager() == nullptr) return false;
    window_ = new CActiveXWnd;
    if (window_->Init(this, owner_->GetManager()) == nullptr) {
      // Null is stored again so that a later call can retry and no dead pointer is left for
      // DestroyActiveXWnd.
      delete window_;
      window_ = nullptr;
      return false;
    }
  }
  if (owner_ != nullptr) owner_->hostWindow_ = window_->GetHWND();
  return true;
}

void CActiveXCtrl::DestroyActiveXWnd() {
  if (window_ == nullptr) return;
  CActiveXWnd* window = window_;
  // Cleared before DestroyWindow, which sends messages: a nested call to this method then finds
  // null and returns instead of destroying the window twice.
  window_ = nullptr;
  const HWND handle = window->GetHWND();
  // The handle is removed from the owner only if it is this window's. After a windowless
  // activation hostWindow_ names the framework's window and has to stay.
  if (owner_ != nullptr && owner_->hostWindow_ == handle) owner_->hostWindow_ = nullptr;
  if (handle != nullptr) ::DestroyWindow(handle);
  // Comes last because the object handles the messages sent during DestroyWindow.
  delete window;
}

STDMETHODIMP CActiveXCtrl::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // The in-place interfaces form one inheritance chain, so a single pointer serves them all.
  // IUnknown must give the same pointer each time, since COM compares objects by it.
  if (riid == IID_IUnknown || riid == IID_IOleInPlaceSiteWindowless || riid == IID_IOleInPlaceSiteEx ||
      riid == IID_IOleInPlaceSite || riid == IID_IOleWindow) {
    *object = static_cast<IOleInPlaceSiteWindowless*>(this);
  } else if (riid == IID_IOleClientSite) {
    *object = static_cast<IOleClientSite*>(this);
  } else if (riid == IID_IOleControlSite) {
    *object = static_cast<IOleControlSite*>(this);
  } else if (riid == IID_IOleContainer) {
    *object = static_cast<IOleContainer*>(this);
  } else if (riid == IID_IObjectWithSite) {
    *object = static_cast<IObjectWithSite*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CActiveXCtrl::AddRef() { return static_cast<ULONG>(++refs_); }

STDMETHODIMP_(ULONG) CActiveXCtrl::Release() {
  // The count is copied because the member no longer exists after "delete this".
  const LONG left = --refs_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

// IObjectWithSite

STDMETHODIMP CActiveXCtrl::SetSite(IUnknown* site) {
  Trace(L"SetSite");
  // Counts the reference that site_ will hold. It is added before the old one is given up, so
  // setting the same site again cannot free it in between.
  if (site != nullptr) site->AddRef();
  site_.Attach(site);
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::GetSite(REFIID riid, void** site) {
  Trace(L"GetSite");
  if (site == nullptr) return E_POINTER;
  *site = nullptr;
  if (!site_) return E_FAIL;
  return site_->QueryInterface(riid, site);
}

// IOleClientSite

STDMETHODIMP CActiveXCtrl::SaveObject() {
  Trace(L"SaveObject");
  return E_NOTIMPL;
}

STDMETHODIMP CActiveXCtrl::GetMoniker(DWORD /*assign*/, DWORD /*which*/, IMoniker** moniker) {
  Trace(L"GetMoniker");
  if (moniker != nullptr) *moniker = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CActiveXCtrl::GetContainer(IOleContainer** container) {
  Trace(L"GetContainer");
  if (container == nullptr) return E_POINTER;
  *container = nullptr;
  // An outer site's container takes precedence. QueryInterface has already counted the reference
  // it returns, so this path adds none; the fallback to this object below has to.
  if (site_ && SUCCEEDED(site_->QueryInterface(IID_IOleContainer, reinterpret_cast<void**>(container))) &&
      *container != nullptr) {
    return S_OK;
  }
  *container = static_cast<IOleContainer*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::ShowObject() {
  Trace(L"ShowObject");
  if (owner_ == nullptr) return E_UNEXPECTED;
  const ppx::base::ScopedGetDC hostDc(owner_->hostWindow_);
  const HDC dc = hostDc.Get();
  if (dc == nullptr) return E_FAIL;
  if (viewObject_) {
    // The rectangle is copied field by field because Draw takes a RECTL, a type of its own. It is
    // used as both the drawing and the window bounds.
    const CUiRect& rc = owner_->GetPos();
    RECTL bounds = {rc.left, rc.top, rc.right, rc.bottom};
    IViewObject* view = viewObject_.Get();
    CallIntoControl(L"IViewObject::Draw", [&] {
      return view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, &bounds, nullptr, 0);
    });
  }
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::OnShowWindow(BOOL /*show*/) {
  Trace(L"OnShowWindow");
  return E_NOTIMPL;
}

STDMETHODIMP CActiveXCtrl::RequestNewObjectLayout() {
  Trace(L"RequestNewObjectLayout");
  return E_NOTIMPL;
}

// IOleWindow

STDMETHODIMP CActiveXCtrl::GetWindow(HWND* window) {
  Trace(L"GetWindow");
  if (window == nullptr) return E_POINTER;
  *window = nullptr;
  if (owner_ == nullptr) return E_UNEXPECTED;
  // The control may ask for its window before it is activated, so the window is made on demand.
  if (owner_->hostWindow_ == nullptr) CreateActiveXWnd();
  // The owner is tested again because creating a window runs message handlers, during which it may
  // have changed.
  if (owner_ == nullptr || owner_->hostWindow_ == nullptr) return E_FAIL;
  *window = owner_->hostWindow_;
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::ContextSensitiveHelp(BOOL /*enterMode*/) {
  Trace(L"ContextSensitiveHelp");
  return S_OK;
}

// IOleInPlaceSite

STDMETHODIMP CActiveXCtrl::CanInPlaceActivate() {
  Trace(L"CanInPlaceActivate");
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::OnInPlaceActivate() {
  Trace(L"OnInPlaceActivate");
  // Flags of 0 do not ask for windowless mode, so this older entry point leads to the child
  // window.
  return OnInPlaceActivateEx(nullptr, 0);
}

STDMETHODIMP CActiveXCtrl::OnUIActivate() {
  Trace(L"OnUIActivate");
  // Read by the window's WM_SETFOCUS handling, which sends the activation verb only while this is
  // false.
  uiActive_ = true;
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                            LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) {
  Trace(L"GetWindowContext");
  if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr ||
      frameInfo == nullptr) {
    return E_POINTER;
  }
  *frame = nullptr;
  *document = nullptr;
  if (owner_ == nullptr) return E_UNEXPECTED;
  // A windowed control lives at its window's origin; a windowless one at
  // the control's place in the framework window.
  RECT area = owner_->GetPos();
  if (window_ != nullptr && window_->GetHWND() != nullptr) ::GetClientRect(window_->GetHWND(), &area);
  *position = area;
  *clip = area;
  // The new frame object is handed over with its first reference, which the control must release.
  // The document pointer stays null, which in OLE says that frame and document share one window.
  const HWND frameWindow = FrameworkWindow(owner_);
  *frame = new CActiveXFrameWnd(frameWindow);
  // The table is created on the first call, shared by later ones and freed in the destructor. It
  // holds a single empty entry, matching the count of 1 reported below.
  if (accelerators_ == nullptr) {
    ACCEL empty = {};
    accelerators_ = ::CreateAcceleratorTableW(&empty, 1);
  }
  frameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
  frameInfo->fMDIApp = FALSE;
  frameInfo->hwndFrame = frameWindow;
  frameInfo->haccel = accelerators_;
  frameInfo->cAccelEntries = 1;
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::Scroll(SIZE /*extent*/) {
  Trace(L"Scroll");
  return E_NOTIMPL;
}

STDMETHODIMP CActiveXCtrl::OnUIDeactivate(BOOL /*undoable*/) {
  Trace(L"OnUIDeactivate");
  uiActive_ = false;
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::OnInPlaceDeactivate() {
  Trace(L"OnInPlaceDeactivate");
  // The plain and the extended call share one clean-up; the argument is ignored there.
  return OnInPlaceDeactivateEx(TRUE);
}

STDMETHODIMP CActiveXCtrl::DiscardUndoState() {
  Trace(L"DiscardUndoState");
  return E_NOTIMPL;
}

STDMETHODIMP CActiveXCtrl::DeactivateAndUndo() {
  Trace(L"DeactivateAndUndo");
  return E_NOTIMPL;
}

STDMETHODIMP CActiveXCtrl::OnPosRectChange(LPCRECT /*position*/) {
  Trace(L"OnPosRectChange");
  return E_NOTIMPL;
}

// IOleInPlaceSiteEx

STDMETHODIMP CActiveXCtrl::OnInPlaceActivateEx(BOOL* /*noRedraw*/, DWORD flags) {
  Trace(L"OnInPlaceActivateEx");
  if (owner_ == nullptr || !owner_->oleObject_) return E_UNEXPECTED;
  IOleObject* object = owner_->oleObject_.Get();
  // The flag keeps a repeated activation from locking a second time, so that the one unlock at
  // deactivation is enough. It stays false if locking failed.
  if (!lockedRunning_) lockedRunning_ = SUCCEEDED(::OleLockRunning(object, TRUE, FALSE));
  inPlaceObject_.Reset();

  // Starting with failure sends every case that does not end up windowless, including the one
  // where it was not asked for, into the fallback below.
  HRESULT hr = E_FAIL;
  CPaintManagerUI* manager = owner_->GetManager();
  // A manager is required because a windowless control has no window of its own and gets its
  // messages through the manager's filter.
  if ((flags & ACTIVATE_WINDOWLESS) != 0 && manager != nullptr) {
    windowless_ = true;
    hr = QueryControl(object, IID_IOleInPlaceObjectWindowless, inPlaceObject_.Receive());
    if (SUCCEEDED(hr) && inPlaceObject_) {
      // With no child window, drawing, capture and invalidation all go to the framework's window.
      owner_->hostWindow_ = manager->GetHostWindow();
      // A control may activate again (after a deactivation, or twice
      // outright): the owner stays one filter, which release takes away.
      manager->RemoveMessageFilter(owner_);
      manager->AddMessageFilter(owner_);
    } else {
      // Also covers a query that reports success but delivers no pointer.
      hr = E_FAIL;
    }
  }
  if (FAILED(hr)) {
    // Reset before the child window is made, since this flag decides below which coordinates the
    // control is given.
    windowless_ = false;
    hr = CreateActiveXWnd() ? S_OK : E_FAIL;
    if (SUCCEEDED(hr)) {
      hr = QueryControl(object, IID_IOleInPlaceObject, inPlaceObject_.Receive());
    }
  }
  if (inPlaceObject_ && !owner_->keepOpen_) {
    CUiRect rect = owner_->GetPos();
    // A child window has its own origin, a windowless control shares the framework's. A position
    // of (10, 20, 110, 70) becomes (0, 0, 100, 50) for the former and stays as it is for the
    // latter.
    if (!windowless_) rect.MoveToOrigin();
    IOleInPlaceObject* inPlace = inPlaceObject_.Get();
    CallIntoControl(L"IOleInPlaceObject::SetObjectRects",
                    [&] { return inPlace->SetObjectRects(&rect, &rect); });
  }
  // An in-place interface that could not be had counts as a failed activation, even if the window
  // was created.
  inPlaceActive_ = SUCCEEDED(hr);
  return hr;
}

STDMETHODIMP CActiveXCtrl::OnInPlaceDeactivateEx(BOOL /*noRedraw*/) {
  Trace(L"OnInPlaceDeactivateEx");
  inPlaceActive_ = false;
  // The lock taken at activation would otherwise keep the control running
  // after the host let it go.
  if (lockedRunning_ && owner_ != nullptr && owner_->oleObject_) {
    ::OleLockRunning(owner_->oleObject_.Get(), FALSE, FALSE);
  }
  // Cleared even when the owner or its object is already gone, so that a new activation takes a
  // fresh lock.
  lockedRunning_ = false;
  // An inactive windowless control takes no messages; its filter goes with
  // the activation that added it.
  if (windowless_ && owner_ != nullptr && owner_->GetManager() != nullptr) {
    owner_->GetManager()->RemoveMessageFilter(owner_);
  }
  // The interface is released before its window is destroyed. For a windowless control the next
  // call finds no window and does nothing.
  inPlaceObject_.Reset();
  DestroyActiveXWnd();
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::RequestUIActivate() {
  Trace(L"RequestUIActivate");
  return S_OK;
}

// IOleInPlaceSiteWindowless

STDMETHODIMP CActiveXCtrl::CanWindowlessActivate() {
  Trace(L"CanWindowlessActivate");
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::GetCapture() {
  Trace(L"GetCapture");
  // Both answers are success codes; S_FALSE is the "no". Callers must compare with S_OK instead of
  // using SUCCEEDED.
  return captured_ ? S_OK : S_FALSE;
}

STDMETHODIMP CActiveXCtrl::SetCapture(BOOL capture) {
  Trace(L"SetCapture");
  if (owner_ == nullptr) return E_UNEXPECTED;
  captured_ = capture != FALSE;
  // The leading :: is needed below, since the member functions of the same names would hide the
  // Win32 ones.
  if (captured_) {
    ::SetCapture(owner_->hostWindow_);
  } else {
    ::ReleaseCapture();
  }
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::GetFocus() {
  Trace(L"GetFocus");
  return focused_ ? S_OK : S_FALSE;
}

STDMETHODIMP CActiveXCtrl::SetFocus(BOOL focus) {
  Trace(L"SetFocus");
  if (owner_ == nullptr) return E_UNEXPECTED;
  // Gaining the focus moves the framework's focus to the owner; losing it changes just the flag.
  if (focus) owner_->SetFocus();
  focused_ = focus != FALSE;
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::GetDC(LPCRECT /*rect*/, DWORD flags, HDC* dc) {
  Trace(L"GetDC");
  if (dc == nullptr) return E_POINTER;
  *dc = nullptr;
  if (owner_ == nullptr) return E_UNEXPECTED;
  if (windowless_) return S_FALSE;
  *dc = ::GetDC(owner_->hostWindow_);
  if (*dc == nullptr) return E_FAIL;
  // The DC belongs to the window, so the fill starts at 0,0 and not at the owner's position.
  // FillRect accepts a system colour in place of a brush if it is passed as its index plus one.
  if ((flags & OLEDC_PAINTBKGND) != 0) {
    CUiRect rect = owner_->GetPos();
    rect.MoveToOrigin();
    ::FillRect(*dc, &rect, reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
  }
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::ReleaseDC(HDC dc) {
  Trace(L"ReleaseDC");
  if (owner_ == nullptr) return E_UNEXPECTED;
  ::ReleaseDC(owner_->hostWindow_, dc);
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::InvalidateRect(LPCRECT rect, BOOL erase) {
  Trace(L"InvalidateRect");
  if (owner_ == nullptr) return E_UNEXPECTED;
  if (owner_->hostWindow_ == nullptr) return E_FAIL;
  // A null rectangle is passed through and means the whole client area.
  return ::InvalidateRect(owner_->hostWindow_, rect, erase) ? S_OK : E_FAIL;
}

STDMETHODIMP CActiveXCtrl::InvalidateRgn(HRGN region, BOOL erase) {
  Trace(L"InvalidateRgn");
  if (owner_ == nullptr) return E_UNEXPECTED;
  if (owner_->hostWindow_ == nullptr) return E_FAIL;
  return ::InvalidateRgn(owner_->hostWindow_, region, erase) ? S_OK : E_FAIL;
}

STDMETHODIMP CActiveXCtrl::ScrollRect(INT /*dx*/, INT /*dy*/, LPCRECT /*scroll*/, LPCRECT /*clip*/) {
  Trace(L"ScrollRect");
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::AdjustRect(LPRECT /*rect*/) {
  Trace(L"AdjustRect");
  return S_OK;
}

// Gives the message straight to the system's default handling on the host window, without going
// through the framework's handlers.
STDMETHODIMP CActiveXCtrl::OnDefWindowMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  Trace(L"OnDefWindowMessage");
  if (result == nullptr) return E_POINTER;
  if (owner_ == nullptr) return E_UNEXPECTED;
  *result = ::DefWindowProcW(owner_->hostWindow_, message, wParam, lParam);
  return S_OK;
}

// IOleControlSite

STDMETHODIMP CActiveXCtrl::OnControlInfoChanged() {
  Trace(L"OnControlInfoChanged");
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::LockInPlaceActive(BOOL /*lock*/) {
  Trace(L"LockInPlaceActive");
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::GetExtendedControl(IDispatch** dispatch) {
  Trace(L"GetExtendedControl");
  if (dispatch == nullptr) return E_POINTER;
  *dispatch = nullptr;
  if (owner_ == nullptr) return E_UNEXPECTED;
  if (!owner_->oleObject_) return E_FAIL;
  // The reference returned belongs to the caller; with no object the pointer stays null.
  return owner_->GetControl(IID_IDispatch, reinterpret_cast<void**>(dispatch));
}

STDMETHODIMP CActiveXCtrl::TransformCoords(POINTL* /*himetric*/, POINTF* /*container*/, DWORD /*flags*/) {
  Trace(L"TransformCoords");
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::TranslateAccelerator(MSG* /*msg*/, DWORD /*modifiers*/) {
  Trace(L"TranslateAccelerator");
  // S_FALSE says that the key was not used here, so the control goes on to handle it.
  return S_FALSE;
}

STDMETHODIMP CActiveXCtrl::OnFocus(BOOL gotFocus) {
  Trace(L"OnFocus");
  // Records what the control reports and, unlike SetFocus, moves no focus.
  focused_ = gotFocus != FALSE;
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::ShowPropertyFrame() {
  Trace(L"ShowPropertyFrame");
  return E_NOTIMPL;
}

// IOleContainer

STDMETHODIMP CActiveXCtrl::ParseDisplayName(IBindCtx* /*context*/, LPOLESTR /*name*/, ULONG* /*eaten*/,
                                            IMoniker** moniker) {
  Trace(L"ParseDisplayName");
  // Output pointers are cleared on failure too, as COM callers may rely on it.
  if (moniker != nullptr) *moniker = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CActiveXCtrl::EnumObjects(DWORD /*flags*/, IEnumUnknown** enumerator) {
  Trace(L"EnumObjects");
  if (enumerator == nullptr) return E_POINTER;
  *enumerator = nullptr;
  if (owner_ == nullptr) return E_UNEXPECTED;
  // The enumerator built below takes its own reference to the object, so it does not depend on the
  // life of this site.
  if (!owner_->oleObject_) return E_FAIL;
  *enumerator = new CActiveXEnum(owner_->oleObject_.Get());
  return S_OK;
}

STDMETHODIMP CActiveXCtrl::LockContainer(BOOL lock) {
  Trace(L"LockContainer");
  locked_ = lock != FALSE;
  return S_OK;
}

// ---- CActiveXWnd ----

HWND CActiveXWnd::Init(CActiveXCtrl* site, CPaintManagerUI* manager) {
  // All three members must be set before Create, because WM_CREATE arrives during that call and
  // already uses them.
  site_ = site;
  manager_ = manager;
  // Read once and kept, so the registration at WM_CREATE and the removal when the window is
  // destroyed go by the same answer.
  layered_ = manager->IsLayered();
  return Create(manager->GetHostWindow(), L"UIActiveX",
                WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0, 0);
}

void CActiveXWnd::DoVerb(LONG verb) {
  CActiveXUI* owner = site_ != nullptr ? site_->GetOwner() : nullptr;
  // Without an owner or an object the verb is dropped silently; callers get no result to check.
  if (owner == nullptr || !owner->oleObject_) return;
  IOleObject* object = owner->oleObject_.Get();
  // Assigning to the interface type picks the right base of a class with several COM bases.
  IOleClientSite* clientSite = site_;
  RECT rect = owner->GetPos();
  HWND frame = manager_->GetHostWindow();
  CallIntoControl(L"IOleObject::DoVerb",
                  [&] { return object->DoVerb(verb, nullptr, clientSite, 0, frame, &rect); });
}

LRESULT CActiveXWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      // A blink time of 530 ms gives a timer of 53 ms. If it is 100 ms or less, or INFINITE
      // because the caret does not blink, the timer runs at 50 ms, which makes 500 ms between
      // changes.
      if (layered_) {
        // The caret is drawn into the layered image: blink it at the system's
        // rate, counted in tenths.
        const UINT blink = ::GetCaretBlinkTime();
        ::SetTimer(window_, kCaretTimer, blink > 100 && blink != INFINITE ? blink / 10 : 50, nullptr);
        manager_->AddNativeWindow(site_->GetOwner(), window_);
      }
      break;
    case WM_TIMER:
      if (wParam == kCaretTimer && layered_) {
        // Changes on every tenth tick, the first time at tick 10. Only the flag changes here;
        // OnPrint draws the caret by it. Other timers fall through to the base class.
        if (++ticks_ % 10 == 0) caretShown_ = !caretShown_;
        return 0;
      }
      break;
    case WM_SETFOCUS:
      site_->SetFocused(true);
      // Without the test each return of the focus would send the verb again to a control that is
      // already active.
      if (!site_->IsUIActive()) DoVerb(OLEIVERB_UIACTIVATE);
      return 0;
    case WM_KILLFOCUS:
      site_->SetFocused(false);
      return 0;
    case WM_PAINT: {
      // Draws nothing, but the paint must be begun and ended: otherwise the area stays invalid and
      // Windows keeps sending WM_PAINT.
      const ppx::base::ScopedPaint paint(window_);
      return 0;
    }
    case WM_ERASEBKGND:
      // A control with a view object draws its own background, so 1 reports it as erased and
      // avoids flicker; without one the default erasing applies.
      if (site_->GetViewObject() != nullptr) return 1;
      break;
    case WM_MOUSEACTIVATE: {
      CActiveXUI* owner = site_->GetOwner();
      if (owner != nullptr && owner->oleObject_) {
        // Starts at 0, so if the call fails no flag is set and the control is activated on a click
        // like an ordinary one.
        DWORD misc = 0;
        IOleObject* object = owner->oleObject_.Get();
        CallIntoControl(L"IOleObject::GetMiscStatus",
                        [&] { return object->GetMiscStatus(DVASPECT_CONTENT, &misc); });
        if ((misc & OLEMISC_NOUIACTIVATE) == 0 && !site_->IsInPlaceActive()) DoVerb(OLEIVERB_INPLACEACTIVATE);
      }
      // Goes on to the base class, which supplies the answer about activating the window.
      break;
    }
    case WM_MOUSEWHEEL:
      // Ends the message here; DefWindowProcW would pass it up to the parent window.
      return 0;
    case WM_PRINT:
      // WM_PRINT carries the target DC in wParam.
      OnPrint(reinterpret_cast<HDC>(wParam));
      return 0;
    default:
      break;
  }
  return CWindowWnd::ProcessMessage(message, wParam, lParam);
}

void CActiveXWnd::OnPrint(HDC dc) {
  IViewObject* view = site_->GetViewObject();
  if (view == nullptr || dc == nullptr) return;
  RECT client;
  ::GetClientRect(window_, &client);
  RECTL bounds = {client.left, client.top, client.right, client.bottom};
  CallIntoControl(L"IViewObject::Draw", [&] {
    return view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, &bounds, nullptr, 0);
  });
  // The system's caret is not part of what the control draws, so it is added by hand during the
  // visible half of the blink.
  if (!caretShown_) return;
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  if (!::GetGUIThreadInfo(::GetCurrentThreadId(), &info) || info.hwndCaret == nullptr) return;
  // The caret found is the thread's and may belong to another window; it counts if it is in this
  // window or one of its descendants.
  if (info.hwndCaret != window_ && !::IsChild(window_, info.hwndCaret)) return;
  // The rectangle is relative to the window that owns the caret, so it is converted as two points
  // to this window before its left edge is drawn as a line.
  RECT caret = info.rcCaret;
  ::MapWindowPoints(info.hwndCaret, window_, reinterpret_cast<POINT*>(&caret), 2);
  ::MoveToEx(dc, caret.left, caret.top, nullptr);
  ::LineTo(dc, caret.left, caret.bottom);
}

void CActiveXWnd::OnWindowDestroyed(HWND window) {
  // Mirrors WM_CREATE: only a layered window was registered with the manager.
  if (layered_ && manager_ != nullptr) manager_->RemoveNativeWindow(window);
}

// ---- CActiveXFrameWnd ----

CActiveXFrameWnd::CActiveXFrameWnd(HWND frame) : frame_(frame) {}

CActiveXFrameWnd::~CActiveXFrameWnd() = default;

STDMETHODIMP CActiveXFrameWnd::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // These interfaces are one chain ending in IOleInPlaceFrame, so one pointer answers for all of
  // them.
  if (riid != IID_IUnknown && riid != IID_IOleWindow && riid != IID_IOleInPlaceUIWindow &&
      riid != IID_IOleInPlaceFrame) {
    return E_NOINTERFACE;
  }
  *object = static_cast<IOleInPlaceFrame*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CActiveXFrameWnd::AddRef() { return static_cast<ULONG>(++refs_); }

STDMETHODIMP_(ULONG) CActiveXFrameWnd::Release() {
  const LONG left = --refs_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

STDMETHODIMP CActiveXFrameWnd::GetWindow(HWND* window) {
  if (window == nullptr) return E_POINTER;
  *window = frame_;
  return S_OK;
}

STDMETHODIMP CActiveXFrameWnd::ContextSensitiveHelp(BOOL /*enterMode*/) { return S_OK; }
STDMETHODIMP CActiveXFrameWnd::GetBorder(LPRECT /*border*/) { return S_OK; }
STDMETHODIMP CActiveXFrameWnd::RequestBorderSpace(LPCBORDERWIDTHS /*widths*/) {
  // Refuses room for toolbars at the frame's edges, so the control has to do without them.
  return INPLACE_E_NOTOOLSPACE;
}
STDMETHODIMP CActiveXFrameWnd::SetBorderSpace(LPCBORDERWIDTHS /*widths*/) { return S_OK; }

STDMETHODIMP CActiveXFrameWnd::SetActiveObject(IOleInPlaceActiveObject* object, LPCOLESTR /*name*/) {
  // Counts the new reference before the old one is replaced, which also makes setting the same
  // object twice harmless. Null clears it.
  if (object != nullptr) object->AddRef();
  activeObject_.Attach(object);
  return S_OK;
}

// The menu, status and modeless calls report success without doing anything, so a control that
// insists on them can still finish its activation.
STDMETHODIMP CActiveXFrameWnd::InsertMenus(HMENU /*shared*/, LPOLEMENUGROUPWIDTHS /*widths*/) { return S_OK; }
STDMETHODIMP CActiveXFrameWnd::SetMenu(HMENU /*shared*/, HOLEMENU /*ole*/, HWND /*activeObject*/) {
  return S_OK;
}
STDMETHODIMP CActiveXFrameWnd::RemoveMenus(HMENU /*shared*/) { return S_OK; }
STDMETHODIMP CActiveXFrameWnd::SetStatusText(LPCOLESTR /*text*/) { return S_OK; }
STDMETHODIMP CActiveXFrameWnd::EnableModeless(BOOL /*enable*/) { return S_OK; }
STDMETHODIMP CActiveXFrameWnd::TranslateAccelerator(LPMSG /*msg*/, WORD /*id*/) { return S_FALSE; }

// ---- CActiveXEnum ----

CActiveXEnum::CActiveXEnum(IUnknown* object) : object_(object) {
  // object_ was built from a plain pointer, so the reference it gives back on destruction is added
  // here.
  if (object_) object_->AddRef();
}

CActiveXEnum::~CActiveXEnum() = default;

STDMETHODIMP CActiveXEnum::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (riid != IID_IUnknown && riid != IID_IEnumUnknown) return E_NOINTERFACE;
  *object = static_cast<IEnumUnknown*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CActiveXEnum::AddRef() { return static_cast<ULONG>(++refs_); }

STDMETHODIMP_(ULONG) CActiveXEnum::Release() {
  const LONG left = --refs_;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

STDMETHODIMP CActiveXEnum::Next(ULONG count, IUnknown** objects, ULONG* fetched) {
  if (fetched != nullptr) *fetched = 0;
  if (count == 0) return S_OK;
  if (objects == nullptr) return E_POINTER;
  *objects = nullptr;
  // The sequence has one element, so any position other than 0 is the end.
  if (position_ != 0 || !object_) return S_FALSE;
  ++position_;
  *objects = object_.Get();
  // The caller gets a reference of its own, which it must release.
  object_->AddRef();
  if (fetched != nullptr) *fetched = 1;
  // S_OK means that the full count was delivered. A first call for 3 yields one object, a fetched
  // count of 1 and S_FALSE; the next yields none, until Reset.
  return count == 1 ? S_OK : S_FALSE;
}

STDMETHODIMP CActiveXEnum::Skip(ULONG count) {
  position_ += count;
  return S_OK;
}

STDMETHODIMP CActiveXEnum::Reset() {
  position_ = 0;
  return S_OK;
}

STDMETHODIMP CActiveXEnum::Clone(IEnumUnknown** copy) {
  if (copy != nullptr) *copy = nullptr;
  return E_NOTIMPL;
}

}  // namespace Dovra
