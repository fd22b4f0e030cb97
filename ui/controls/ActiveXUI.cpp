/*
 * Hosts an ActiveX control as an element of the framework's layout. A class given as CLSID or
 * ProgID becomes a live control at once or, with delayed creation, at the next SetPos; both paths
 * end in DoCreateControl, which first releases the previous control. After that a windowless
 * control draws into the framework's DC and gets its input through MessageHandler, while a
 * windowed one works in a child window that is moved and shown with the element. Calls into the
 * control can re-enter this object, so DoCreateControl checks oleObject_ and site_ again after the
 * notification and after the activation.
 */
#include "ui/controls/ActiveXUI.h"

#include <ocidl.h>

#include "base/scoped_gdi.h"
#include "ui/controls/ActiveXSite.h"
#include "ui/core/ControlLifeGuard.h"

namespace Dovra {
namespace {

// CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
// CLSCTX_REMOTE_SERVER.
constexpr DWORD kCreateContext = 23;
constexpr size_t kMaxClassText = 99;

bool IsMouseMessage(UINT message) { return message >= WM_MOUSEFIRST && message <= 0x20D; }
bool IsKeyMessage(UINT message) { return message >= WM_KEYFIRST && message <= 0x109; }

// Pixels to HIMETRIC along one screen axis.
LONG ToHimetric(int pixels, int axis) {
  const ppx::base::ScopedGetDC screen(nullptr);
  const int perInch = screen.IsValid() ? ::GetDeviceCaps(screen.Get(), axis) : 96;
  // An inch is 2540 HIMETRIC units, so 192 pixels at 96 per inch give 5080. The fallback to 96
  // also keeps a zero divisor away from MulDiv.
  return ::MulDiv(2540, pixels, perInch > 0 ? perInch : 96);
}

}  // namespace

CActiveXUI::CActiveXUI() = default;

// The control may keep the site alive longer than this object, so the site's owner pointer has to
// be cleared before the memory goes.
CActiveXUI::~CActiveXUI() { CActiveXUI::ReleaseControl(); }

StringW CActiveXUI::GetClassName() const { return L"ActiveX"; }

void* CActiveXUI::GetInterfaceByName(const StringW& name) {
  // The pointer leaves as void*, so the caller must cast it back to exactly CActiveXUI*.
  if (name == StringW(L"ActiveX")) return static_cast<CActiveXUI*>(this);
  return CControlUI::GetInterfaceByName(name);
}

void CActiveXUI::SetPos(const RECT& rc, bool invalidate) {
  CControlUI::SetPos(rc, invalidate);
  // Delayed creation happens here, at the first layout. created_ is set by a failed attempt too,
  // so later layouts do not try again until CreateControl names a class.
  if (!created_) DoCreateControl();
  if (!oleObject_ || !site_) return;

  // SetExtent takes HIMETRIC units, whereas SetObjectRects below takes pixels.
  SIZEL extent = {ToHimetric(itemRect_.GetWidth(), LOGPIXELSX),
                  ToHimetric(itemRect_.GetHeight(), LOGPIXELSY)};
  IOleObject* object = oleObject_.Get();
  CallIntoControl(L"IOleObject::SetExtent", [&] { return object->SetExtent(DVASPECT_CONTENT, &extent); });
  if (IOleInPlaceObject* inPlace = site_->GetInPlaceObject()) {
    CUiRect rect = itemRect_;
    // A windowless control is placed in framework window coordinates, a windowed one relative to
    // its own host window: an item at (10,20)-(110,70) is passed on as (0,0)-(100,50).
    if (!site_->IsWindowless()) rect.MoveToOrigin();
    CallIntoControl(L"IOleInPlaceObject::SetObjectRects",
                    [&] { return inPlace->SetObjectRects(&rect, &rect); });
  }
  MoveHostWindow();
}

void CActiveXUI::Move(int dx, int dy, bool invalidate) {
  CControlUI::Move(dx, dy, invalidate);
  MoveHostWindow();
}

void CActiveXUI::SetVisible(bool visible) {
  // Hiding may take the focus, and "killfocus" handlers may delete this.
  ControlLifeGuard alive(this);
  CControlUI::SetVisible(visible);
  if (alive.IsAlive()) ShowHostWindow();
}

void CActiveXUI::SetParentVisible(bool visible) {
  ControlLifeGuard alive(this);
  CControlUI::SetParentVisible(visible);
  if (alive.IsAlive()) ShowHostWindow();
}

void CActiveXUI::MoveHostWindow() {
  if (!site_ || site_->IsWindowless() || hostWindow_ == nullptr) return;
  ::MoveWindow(hostWindow_, itemRect_.left, itemRect_.top, itemRect_.GetWidth(), itemRect_.GetHeight(), TRUE);
}

void CActiveXUI::ShowHostWindow() {
  if (!site_ || site_->IsWindowless() || hostWindow_ == nullptr) return;
  ::ShowWindow(hostWindow_, IsVisible() ? SW_SHOW : SW_HIDE);
}

void CActiveXUI::SetAttribute(const StringW& name, const StringW& value) {
  if (name == StringW(L"clsid")) {
    // With delayed creation off this creates the control immediately, using the module name known
    // so far; "modulename" therefore has to be set before "clsid" to take effect.
    CreateControl(value);
  } else if (name == StringW(L"modulename")) {
    SetModuleName(value);
  } else if (name == StringW(L"delaycreate")) {
    SetDelayCreate(value == StringW(L"true"));
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

bool CActiveXUI::PaintContent(HDC dc, const RECT& /*paint*/, CControlUI* /*stop*/) {
  // A windowed control paints in its own window, so there is nothing to draw here for it.
  if (!site_ || !site_->IsWindowless()) return true;
  IViewObject* view = site_->GetViewObject();
  if (view == nullptr) return true;
  RECTL bounds = {itemRect_.left, itemRect_.top, itemRect_.right, itemRect_.bottom};
  CallIntoControl(L"IViewObject::Draw", [&] {
    return view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, dc, &bounds, &bounds, nullptr, 0);
  });
  return true;
}

bool CActiveXUI::IsDelayCreate() const { return delayCreate_; }

void CActiveXUI::SetDelayCreate(bool delayCreate) {
  if (delayCreate_ == delayCreate) return;
  delayCreate_ = delayCreate;
  // Switching the delay off makes up for a creation still pending. Without a chosen class, or
  // after an attempt was already made, nothing happens.
  if (!delayCreate && !created_ && clsid_ != CLSID_NULL) DoCreateControl();
}

bool CActiveXUI::IsKeepOpen() const { return keepOpen_; }
void CActiveXUI::SetKeepOpen(bool keepOpen) { keepOpen_ = keepOpen; }

void CActiveXUI::SetModuleName(const StringW& module) { moduleName_ = module; }

bool CActiveXUI::CreateControl(const StringW& clsidOrProgId) {
  wchar_t text[kMaxClassText + 1] = {};
  const int length = clsidOrProgId.GetLength();
  // Longer text is cut so that the zeroed buffer keeps its terminator: of 120 characters 99 are
  // copied and text[99] stays 0.
  const size_t kept = length > static_cast<int>(kMaxClassText) ? kMaxClassText : static_cast<size_t>(length);
  if (kept > 0) ::memcpy(text, clsidOrProgId.GetData(), kept * sizeof(wchar_t));
  CLSID clsid = CLSID_NULL;
  // A leading brace selects the CLSID form; anything else is looked up as a ProgID. On failure
  // CLSID_NULL makes the other overload return false, leaving the current control and clsid_ as
  // they were.
  const HRESULT hr = text[0] == L'{' ? ::CLSIDFromString(text, &clsid) : ::CLSIDFromProgID(text, &clsid);
  if (FAILED(hr)) clsid = CLSID_NULL;
  return CreateControl(clsid);
}

// True means that the class was accepted, not that the control exists: the result of
// DoCreateControl is dropped. With delayed creation the previous control stays in place until the
// next SetPos replaces it.
bool CActiveXUI::CreateControl(const CLSID& clsid) {
  if (clsid == CLSID_NULL) return false;
  created_ = false;
  clsid_ = clsid;
  if (!delayCreate_) DoCreateControl();
  return true;
}

// Answers E_PENDING while there is no control. On success the caller owns the returned reference
// and must release it.
HRESULT CActiveXUI::GetControl(REFIID riid, void** object) const {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!oleObject_) return E_PENDING;
  IOleObject* ole = oleObject_.Get();
  return CallIntoControl(L"QueryInterface", [&] { return ole->QueryInterface(riid, object); });
}

// Takes the control down in order: its site pointer, Close, the client site, then the reference
// itself. It may be called with nothing held, as DoCreateControl does on first use.
void CActiveXUI::ReleaseControl() {
  // Every copy: a filter left behind would be called after the control is gone.
  if (manager_ != nullptr) {
    while (manager_->RemoveMessageFilter(this)) {
    }
  }
  if (oleObject_) {
    IOleObject* object = oleObject_.Get();
    {
      // The inner block drops this extra reference before Close is called.
      ControlRef<IObjectWithSite> withSite;
      QueryControl(object, IID_IObjectWithSite, withSite.Receive());
      if (withSite) {
        CallIntoControl(L"IObjectWithSite::SetSite", [&] { return withSite->SetSite(nullptr); });
      }
    }
    // With keepOpen_ set the control is not closed, but it is still detached from the site and
    // released.
    if (!keepOpen_) CallIntoControl(L"IOleObject::Close", [&] { return object->Close(OLECLOSE_NOSAVE); });
    CallIntoControl(L"IOleObject::SetClientSite", [&] { return object->SetClientSite(nullptr); });
    oleObject_.Reset();
  }
  if (site_) {
    // Must come before the release: if the control still holds the site, later callbacks then find
    // no owner instead of a stale one.
    site_->ClearOwner();
    site_.Reset();
  }
  // The site owns the window, so just the handle is forgotten here.
  hostWindow_ = nullptr;
}

bool CActiveXUI::DoCreateControl() {
  ReleaseControl();
  // Set before any control code runs, so that a SetPos re-entered during creation does not start a
  // second one.
  created_ = true;

  // The class object of a named module first, then COM's registration.
  ControlRef<IUnknown> first;
  if (!moduleName_.IsEmpty()) {
    if (HMODULE module = ::LoadLibraryW(moduleName_.GetData())) {
      using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
      auto getClassObject = reinterpret_cast<GetClassObjectFn>(
          reinterpret_cast<void*>(::GetProcAddress(module, "DllGetClassObject")));
      ControlRef<IClassFactory> factory;
      if (getClassObject != nullptr) {
        CallIntoControl(L"DllGetClassObject", [&] {
          return getClassObject(clsid_, IID_IClassFactory, reinterpret_cast<void**>(factory.Receive()));
        });
      }
      if (factory) {
        CallIntoControl(L"IClassFactory::CreateInstance", [&] {
          return factory->CreateInstance(nullptr, IID_IOleObject, reinterpret_cast<void**>(first.Receive()));
        });
      }
      // The module stays loaded: the control's code lives in it.
    }
  }
  // Also reached when the named module cannot be loaded, has no DllGetClassObject or yields no
  // object.
  if (!first) {
    const HRESULT hr = CallIntoControl(L"CoCreateInstance", [&] {
      return ::CoCreateInstance(clsid_, nullptr, kCreateContext, IID_IOleControl,
                                reinterpret_cast<void**>(first.Receive()));
    });
    if (FAILED(hr) || !first) return false;
  }

  IOleObject* object = nullptr;
  // first holds an IOleObject from the factory or an IOleControl from COM, so both are asked for
  // IOleObject here.
  QueryControl(first.Get(), IID_IOleObject, &object);
  first.Reset();
  if (object == nullptr) return false;
  // Takes over the reference from QueryControl. The raw object pointer stays as a borrowed copy,
  // used below to notice that the control was replaced.
  oleObject_.Attach(object);

  site_.Attach(new CActiveXCtrl(this));  // Born with the one reference.
  DWORD miscStatus = 0;
  CallIntoControl(L"IOleObject::GetMiscStatus",
                  [&] { return object->GetMiscStatus(DVASPECT_CONTENT, &miscStatus); });
  IOleClientSite* clientSite = static_cast<IOleClientSite*>(site_.Get());
  // Some controls need their site before InitNew, for instance to read ambient properties. If
  // GetMiscStatus fails, miscStatus stays 0 and the site is set afterwards.
  const bool clientSiteFirst = (miscStatus & OLEMISC_SETCLIENTSITEFIRST) != 0;
  if (clientSiteFirst) {
    CallIntoControl(L"IOleObject::SetClientSite", [&] { return object->SetClientSite(clientSite); });
  }

  {
    ControlRef<IPersistStreamInit> persist;
    QueryControl(object, IID_IPersistStreamInit, persist.Receive());
    if (persist) {
      const HRESULT hr = CallIntoControl(L"IPersistStreamInit::InitNew", [&] { return persist->InitNew(); });
      persist.Reset();
      // A control without IPersistStreamInit carries on; one whose InitNew fails ends the
      // creation.
      if (FAILED(hr)) return false;
    }
  }

  if (!clientSiteFirst) {
    CallIntoControl(L"IOleObject::SetClientSite", [&] { return object->SetClientSite(clientSite); });
  }
  const bool hasView = site_->TakeViewObject(object);
  CallIntoControl(L"IOleObject::SetHostNames", [&] { return object->SetHostNames(L"UIActiveX", nullptr); });
  if (manager_ != nullptr) manager_->SendNotification(this, L"showactivex", 0, 0, false);
  // The notification's listeners may have released or re-created the control.
  if (oleObject_.Get() != object || !site_) return false;

  bool verbCalled = false;
  HRESULT verb = E_FAIL;
  // Controls marked invisible at run time are not activated, and neither is one without a manager,
  // which supplies the parent window.
  if ((miscStatus & OLEMISC_INVISIBLEATRUNTIME) == 0 && manager_ != nullptr) {
    verbCalled = true;
    RECT rect = itemRect_;
    HWND frame = manager_->GetHostWindow();
    bool threw = false;
    verb = CallIntoControl(
        L"IOleObject::DoVerb",
        [&] { return object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, clientSite, 0, frame, &rect); },
        &threw);
    // A control that threw is judged by its view object, like one that was
    // never activated.
    if (threw) verbCalled = false;
  }
  // Activation runs control code that can call back and release or re-create the control.
  if (oleObject_.Get() != object || !site_) return false;

  ControlRef<IObjectWithSite> withSite;
  QueryControl(object, IID_IObjectWithSite, withSite.Receive());
  if (withSite) {
    // The site inherits IUnknown through five interfaces, so a direct conversion would be
    // ambiguous; going through IOleClientSite picks one.
    IUnknown* siteUnknown = static_cast<IOleClientSite*>(site_.Get());
    CallIntoControl(L"IObjectWithSite::SetSite", [&] { return withSite->SetSite(siteUnknown); });
    withSite.Reset();
  }
  // An attempted activation decides by its own result; otherwise having a view object counts as
  // success.
  return verbCalled ? SUCCEEDED(verb) : hasView;
}

// Offers a key message to the control's accelerators when the focus is in the host window or below
// it. S_FALSE means that the message was not taken, which is also the answer while there is no
// host window.
HRESULT CActiveXUI::TranslateForControl(MSG* msg, IUnknown* control) {
  if (msg == nullptr || !IsKeyMessage(msg->message)) return S_FALSE;
  if (control == nullptr) return E_NOTIMPL;
  if (hostWindow_ == nullptr) return S_FALSE;
  HWND focus = ::GetFocus();
  while (focus != nullptr && focus != hostWindow_) focus = ::GetParent(focus);
  if (focus == nullptr) return S_FALSE;
  ControlRef<IOleInPlaceActiveObject> active;
  QueryControl(control, IID_IOleInPlaceActiveObject, active.Receive());
  if (!active) return S_FALSE;
  return CallIntoControl(L"IOleInPlaceActiveObject::TranslateAccelerator",
                         [&] { return active->TranslateAccelerator(msg); });
}

// Passes messages to an active windowless control and returns its result; a windowed control
// receives its own through its window.
LRESULT CActiveXUI::MessageHandler(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
  if (!site_ || !site_->IsInPlaceActive() || !site_->IsWindowless()) return 0;
  IOleInPlaceObject* inPlace = site_->GetInPlaceObject();
  if (inPlace == nullptr) return 0;

  const bool mouse = IsMouseMessage(message);
  if (mouse && !IsMouseEnabled()) return 0;
  bool offer = false;
  if (mouse || message == WM_SETCURSOR) {
    if (site_->IsCaptured()) {
      // While the control has the capture no hit test is made, so a drag that leaves its rectangle
      // still reaches it.
      offer = true;
    } else if (IViewObject* view = site_->GetViewObject()) {
      // WM_SETCURSOR and the wheel carry no client point: ask where the
      // cursor is.
      POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      if (message == WM_SETCURSOR || message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) {
        ::GetCursorPos(&point);
        if (manager_ != nullptr) ::ScreenToClient(manager_->GetHostWindow(), &point);
      }
      ControlRef<IViewObjectEx> viewEx;
      QueryControl(view, IID_IViewObjectEx, viewEx.Receive());
      if (viewEx) {
        // Stays 0 if the query fails or throws, which is not a hit. Points the control reports as
        // transparent or merely close are not offered either.
        DWORD hit = 0;
        RECT rect = itemRect_;
        CallIntoControl(L"IViewObjectEx::QueryHitPoint",
                        [&] { return viewEx->QueryHitPoint(DVASPECT_CONTENT, &rect, point, 0, &hit); });
        offer = hit == HITRESULT_HIT;
      }
    }
  } else if (IsKeyMessage(message)) {
    // Keys follow the focus flag kept by the site, since a windowless control has no window that
    // could hold the focus.
    offer = site_->IsFocused();
  } else if (message == WM_HELP || message == WM_CONTEXTMENU) {
    offer = true;
  }
  if (!offer) return 0;

  // The windowless site holds the windowless interface in this slot.
  auto* windowless = static_cast<IOleInPlaceObjectWindowless*>(inPlace);
  LRESULT result = 0;
  const HRESULT hr = CallIntoControl(L"IOleInPlaceObjectWindowless::OnWindowMessage", [&] {
    return windowless->OnWindowMessage(message, wParam, lParam, &result);
  });
  // S_FALSE means the control did not process the message, so handled is left as it was. The three
  // excluded messages leave it untouched even on S_OK, though their result is still returned.
  if (hr == S_OK && message != WM_SETCURSOR && message != WM_HELP && message != WM_CONTEXTMENU)
    handled = true;
  return result;
}

}  // namespace Dovra
