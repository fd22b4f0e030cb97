// The test ActiveX control DLL (see activex_test_control.h). Kept small:
// every interface method the hosts do not exercise answers E_NOTIMPL.
#include "activex_test_control.h"

#include <exdisp.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <olectl.h>

#include <stdexcept>

namespace axtest {
namespace {

// Implements a COM server DLL with controls that draw solid colours and record what their host
// does to them in one shared g_stats block. DllGetClassObject maps a CLSID to a Kind, ClassFactory
// passes that Kind to a new Control, and the Kind decides which interfaces the control admits to
// and how it activates. A host sets a client site and then calls DoVerb, which leads to Activate;
// Close, InPlaceDeactivate or the last Release leads to Deactivate. BrowserPart and FlashPart are
// members of Control that share its reference count, and ConnectionPoint carries events back to
// the host. Tests read and clear the counters through AxTestGetStats and AxTestReset.
constexpr IID kShockwaveFlash = {
    0xD27CDB6C, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// Differs from the identifier above only in the last digit of its first field, 6D against 6C.
// QueryInterface answers the 6C one, while this one is what a sink must support to connect to a
// Flash control.
constexpr IID kShockwaveFlashEvents = {
    0xD27CDB6D, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr IID kCustomDoc = {0x3050F3F0, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
// Control's constructor gives this event interface to every kind except kFlash, but only kBrowser
// and kFlash let a host reach the connection point.
constexpr IID kWebBrowserEvents2 = {
    0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};

// Set in DllMain and used by Activate when it creates a window, because the window class is
// registered under this module.
HINSTANCE g_module = nullptr;
// Shared by all controls in the process, so counters add up over instances and the "last" fields
// hold whichever control wrote most recently.
AxTestStats g_stats = {};

// kNoOleObject answers only IUnknown and IOleControl, and kThrows raises a C++ exception from
// DoVerb. These two let a host's failure paths be exercised, while the others activate normally.
enum class Kind { kWindowed, kWindowless, kNoOleObject, kThrows, kBrowser, kFlash };

// Looks the CLSID up in a fixed table. On a miss it returns false and leaves *kind untouched, so
// the caller must test the result before reading it.
bool KindOf(REFCLSID clsid, Kind* kind) {
  static const struct {
    const CLSID* clsid;
    Kind kind;
  } kKinds[] = {{&kWindowed, Kind::kWindowed},       {&kWindowless, Kind::kWindowless},
                {&kNoOleObject, Kind::kNoOleObject}, {&kThrows, Kind::kThrows},
                {&kBrowser, Kind::kBrowser},         {&kFlash, Kind::kFlash}};
  for (const auto& entry : kKinds) {
    if (IsEqualCLSID(clsid, *entry.clsid)) {
      *kind = entry.kind;
      return true;
    }
  }
  return false;
}

// Takes the pointer by reference so the caller's own variable becomes null. A null pointer is
// accepted, which makes a second call on the same variable harmless.
template <typename T>
void ReleaseInto(T*& pointer) {
  if (pointer != nullptr) pointer->Release();
  pointer = nullptr;
}

// Window procedure for windowed controls. It sees only its HWND, not the Control behind it, so
// everything it records goes straight to g_stats.
LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint also validates the update region; without it Windows would keep sending
      // WM_PAINT.
      HDC dc = ::BeginPaint(window, &ps);
      RECT client;
      ::GetClientRect(window, &client);
      HBRUSH brush = ::CreateSolidBrush(kWindowedColor);
      ::FillRect(dc, &client, brush);
      ::DeleteObject(brush);
      ::EndPaint(window, &ps);
      return 0;
    }
    case WM_SETFOCUS:
      ++g_stats.focusIn;
      return 0;
    case WM_KEYDOWN:
      ++g_stats.keyDowns;
      g_stats.lastKey = wParam;
      return 0;
    case WM_DESTROY:
      // Another control may have recorded its window since. If A and then B are created,
      // g_stats.window is B, and destroying A must leave it alone.
      if (g_stats.window == window) g_stats.window = nullptr;
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

// One connection point with a single sink.
class ConnectionPoint : public IConnectionPoint {
 public:
  // The container is held without AddRef. This object is a member of the control it points to, so
  // it cannot outlive it, and a counted reference would keep the control alive forever.
  ConnectionPoint(IUnknown* container, const IID& iid) : container_(container), iid_(iid) {}
  // A sink still connected here is released without raising g_stats.unadvised, so a host that
  // never called Unadvise leaves advised larger than unadvised.
  ~ConnectionPoint() { ReleaseInto(sink_); }

  IDispatch* sink() const { return sink_; }

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
      *object = static_cast<IConnectionPoint*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // References to the connection point count as references to the whole control, so a host holding
  // only this interface still keeps the control alive.
  STDMETHODIMP_(ULONG) AddRef() override { return container_->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return container_->Release(); }
  STDMETHODIMP GetConnectionInterface(IID* iid) override {
    *iid = iid_;
    return S_OK;
  }
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer**) override { return E_NOTIMPL; }
  // On success the sink reference obtained from QueryInterface is kept until Unadvise or
  // destruction. A refused sink changes neither sink_ nor the counter.
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
    if (sink == nullptr || cookie == nullptr) return E_POINTER;
    // There is one slot, so a second Advise fails until the first sink is removed; the cookie can
    // therefore be the constant 1.
    if (sink_ != nullptr) return CONNECT_E_ADVISELIMIT;
    // Like real sources, ask the sink for the event interface itself.
    IDispatch* dispatch = nullptr;
    if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&dispatch))) || dispatch == nullptr) {
      return CONNECT_E_CANNOTCONNECT;
    }
    sink_ = dispatch;
    *cookie = 1;
    ++g_stats.advised;
    return S_OK;
  }
  // After a successful call sink_ is null, so repeating it with cookie 1 returns
  // CONNECT_E_NOCONNECTION and is not counted.
  STDMETHODIMP Unadvise(DWORD cookie) override {
    if (cookie != 1 || sink_ == nullptr) return CONNECT_E_NOCONNECTION;
    ReleaseInto(sink_);
    ++g_stats.unadvised;
    return S_OK;
  }
  STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

 private:
  IUnknown* container_;
  IID iid_;
  IDispatch* sink_ = nullptr;
};

// The browser's document: takes the host's UI handler.
class Document : public IDispatch, public ICustomDoc {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *object = static_cast<IDispatch*>(this);
    } else if (riid == kCustomDoc) {
      *object = static_cast<ICustomDoc*>(this);
    } else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  // The count is a plain LONG changed without interlocked operations, so AddRef and Release must
  // come from one thread. The value is copied to a local because refs_ is gone after the delete.
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  // The handler is recorded in g_stats rather than in the document, so the record outlasts this
  // object and is shared by all documents.
  STDMETHODIMP SetUIHandler(IDocHostUIHandler* handler) override {
    g_stats.uiHandler = handler;
    return S_OK;
  }

 private:
  virtual ~Document() = default;
  // Starts at 1, which is the reference get_Document hands to its caller.
  LONG refs_ = 1;
};

// Needed because the two parts below store a Control pointer before Control is defined. Their
// methods that call into it are therefore defined after the Control class.
class Control;

// IWebBrowser2 of the Browser kind; shares the control's identity.
class BrowserPart : public IWebBrowser2 {
 public:
  explicit BrowserPart(Control* control) : control_(control) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Navigate2(VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override;
  // Builds a new Document on each call, so two calls return different objects. The caller owns the
  // single reference and must release it.
  STDMETHODIMP get_Document(IDispatch** document) override {
    if (document == nullptr) return E_POINTER;
    *document = new Document;
    return S_OK;
  }
  STDMETHODIMP GoBack() override { return E_NOTIMPL; }
  STDMETHODIMP GoForward() override { return E_NOTIMPL; }
  STDMETHODIMP GoHome() override { return E_NOTIMPL; }
  STDMETHODIMP GoSearch() override { return E_NOTIMPL; }
  STDMETHODIMP Navigate(BSTR, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP Refresh() override { return E_NOTIMPL; }
  STDMETHODIMP Refresh2(VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP Stop() override { return E_NOTIMPL; }
  STDMETHODIMP get_Application(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_Parent(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_Container(IDispatch**) override { return E_NOTIMPL; }
  STDMETHODIMP get_TopLevelContainer(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Type(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Left(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Left(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Top(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Top(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Width(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Width(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_Height(LONG*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Height(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_LocationName(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_LocationURL(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Busy(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP Quit() override { return E_NOTIMPL; }
  STDMETHODIMP ClientToWindow(int*, int*) override { return E_NOTIMPL; }
  STDMETHODIMP PutProperty(BSTR, VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP GetProperty(BSTR, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Name(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_HWND(SHANDLE_PTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_FullName(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Path(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Visible(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Visible(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_StatusBar(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_StatusBar(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_StatusText(BSTR*) override { return E_NOTIMPL; }
  STDMETHODIMP put_StatusText(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_ToolBar(int*) override { return E_NOTIMPL; }
  STDMETHODIMP put_ToolBar(int) override { return E_NOTIMPL; }
  STDMETHODIMP get_MenuBar(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_MenuBar(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_FullScreen(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_FullScreen(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP QueryStatusWB(OLECMDID, OLECMDF*) override { return E_NOTIMPL; }
  STDMETHODIMP ExecWB(OLECMDID, OLECMDEXECOPT, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP ShowBrowserBar(VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
  STDMETHODIMP get_ReadyState(READYSTATE*) override { return E_NOTIMPL; }
  STDMETHODIMP get_Offline(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Offline(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_Silent(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Silent(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_RegisterAsBrowser(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_RegisterAsBrowser(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_RegisterAsDropTarget(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_RegisterAsDropTarget(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_TheaterMode(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_TheaterMode(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_AddressBar(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_AddressBar(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_Resizable(VARIANT_BOOL*) override { return E_NOTIMPL; }
  STDMETHODIMP put_Resizable(VARIANT_BOOL) override { return E_NOTIMPL; }

 private:
  Control* control_;
};

// IShockwaveFlash of the Flash kind: an IDispatch that does nothing.
class FlashPart : public IDispatch {
 public:
  // Keeps an uncounted back pointer, as the part is embedded in the control and shares its
  // lifetime.
  explicit FlashPart(Control* control) : control_(control) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

 private:
  Control* control_;
};

// The activation state lives in three pointers. inPlaceSite_ is non-null while the control is
// active, windowlessSite_ is also non-null when it runs without a window, and window_ is set when
// it has one. Activate and Deactivate must keep them in step, since the other methods test them to
// choose their behaviour.
class Control : public IOleObject,
                public IOleControl,
                public IOleInPlaceObjectWindowless,
                public IOleInPlaceActiveObject,
                public IViewObjectEx,
                public IPersistStreamInit,
                public IObjectWithSite,
                public IRunnableObject,
                public IConnectionPointContainer {
 public:
  // The cast to IOleObject picks one of several IUnknown bases, which would otherwise be
  // ambiguous. The event interface is fixed here for the control's whole life.
  explicit Control(Kind kind)
      : kind_(kind),
        browser_(this),
        flash_(this),
        events_(static_cast<IOleObject*>(this),
                kind == Kind::kFlash ? kShockwaveFlashEvents : kWebBrowserEvents2) {
    ++g_stats.liveObjects;
    ++g_stats.created;
  }

  // Fires one event with its arguments (already in reverse order).
  void Fire(DISPID id, VARIANTARG* args, UINT count) {
    // Without a connected sink the event is dropped silently and nothing is counted.
    IDispatch* sink = events_.sink();
    if (sink == nullptr) return;
    // The four fields are the arguments, no named-argument ids, the argument count and zero named
    // arguments.
    DISPPARAMS params = {args, nullptr, count, 0};
    // Only an exact S_OK counts as a delivered event; another success code such as S_FALSE does
    // not raise eventsFired.
    if (sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                     nullptr) == S_OK) {
      ++g_stats.eventsFired;
    }
  }

  // IUnknown
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Tested before the kind, since even kNoOleObject must answer IUnknown. IUnknown always comes
    // from the IOleControl base, so identity comparisons see one pointer whichever interface or
    // part was asked.
    if (riid == IID_IUnknown || riid == IID_IOleControl) {
      *object = static_cast<IOleControl*>(this);
    } else if (kind_ == Kind::kNoOleObject) {
      // Ends the search for this kind, so every interface tested further down is refused,
      // IOleObject included.
      return E_NOINTERFACE;
    } else if (riid == IID_IOleObject) {
      *object = static_cast<IOleObject*>(this);
    } else if (riid == IID_IOleInPlaceObject || riid == IID_IOleWindow) {
      *object = static_cast<IOleInPlaceObject*>(static_cast<IOleInPlaceObjectWindowless*>(this));
    } else if (riid == IID_IOleInPlaceObjectWindowless && kind_ == Kind::kWindowless) {
      *object = static_cast<IOleInPlaceObjectWindowless*>(this);
    } else if (riid == IID_IOleInPlaceActiveObject) {
      *object = static_cast<IOleInPlaceActiveObject*>(this);
    } else if (riid == IID_IViewObject || riid == IID_IViewObject2 || riid == IID_IViewObjectEx) {
      *object = static_cast<IViewObjectEx*>(this);
    } else if (riid == IID_IPersistStreamInit) {
      *object = static_cast<IPersistStreamInit*>(this);
    } else if (riid == IID_IObjectWithSite) {
      *object = static_cast<IObjectWithSite*>(this);
    } else if (riid == IID_IRunnableObject) {
      *object = static_cast<IRunnableObject*>(this);
    } else if (riid == IID_IConnectionPointContainer && (kind_ == Kind::kBrowser || kind_ == Kind::kFlash)) {
      *object = static_cast<IConnectionPointContainer*>(this);
    } else if ((riid == IID_IWebBrowser2 || riid == IID_IDispatch) && kind_ == Kind::kBrowser) {
      *object = static_cast<IWebBrowser2*>(&browser_);
    } else if ((riid == kShockwaveFlash || riid == IID_IDispatch) && kind_ == Kind::kFlash) {
      *object = static_cast<IDispatch*>(&flash_);
    } else {
      // Also reached when an interface exists but not for this kind. A kWindowed control asked for
      // IOleInPlaceObjectWindowless ends here even though the class implements it.
      return E_NOINTERFACE;
    }
    // One AddRef covers every branch, including those that return an embedded part, because the
    // parts forward their counting to this object.
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  // IOleObject
  STDMETHODIMP SetClientSite(IOleClientSite* site) override {
    // The new site gains its reference before the old one is released. If the host passes the same
    // site again, its count cannot drop to zero in between.
    if (site != nullptr) {
      site->AddRef();
      ++g_stats.setClientSite;
    } else {
      ++g_stats.clearClientSite;
    }
    ReleaseInto(clientSite_);
    clientSite_ = site;
    return S_OK;
  }
  STDMETHODIMP GetClientSite(IOleClientSite** site) override {
    *site = clientSite_;
    if (clientSite_ != nullptr) clientSite_->AddRef();
    return S_OK;
  }
  STDMETHODIMP SetHostNames(LPCOLESTR app, LPCOLESTR) override {
    // Copies at most 31 characters plus the terminator; longer names are cut. A null name is
    // stored as an empty string.
    lstrcpynW(g_stats.hostName, app != nullptr ? app : L"", 32);
    return S_OK;
  }
  STDMETHODIMP Close(DWORD) override {
    ++g_stats.close;
    Deactivate();
    return S_OK;
  }
  STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
  STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
  STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
  // The site argument is optional and falls back to the one from SetClientSite. With neither, the
  // call fails with E_UNEXPECTED, even for a verb that would not be supported.
  STDMETHODIMP DoVerb(LONG verb, LPMSG, IOleClientSite* site, LONG, HWND, LPCRECT) override {
    // Comes before all other checks, so this kind throws for every verb and whether or not a site
    // is set.
    if (kind_ == Kind::kThrows) throw std::runtime_error("the test control refuses to activate");
    if (site == nullptr) site = clientSite_;
    if (site == nullptr) return E_UNEXPECTED;
    if (verb == OLEIVERB_INPLACEACTIVATE) return Activate(site);
    if (verb == OLEIVERB_UIACTIVATE) {
      ++g_stats.uiActivations;
      // UI activation does not activate in place first. If the control is inactive, both pointers
      // are null and only the counter changes before S_OK is returned.
      if (inPlaceSite_ != nullptr) inPlaceSite_->OnUIActivate();
      if (window_ != nullptr) ::SetFocus(window_);
      return S_OK;
    }
    return E_NOTIMPL;
  }
  STDMETHODIMP EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
  STDMETHODIMP Update() override { return S_OK; }
  STDMETHODIMP IsUpToDate() override { return S_OK; }
  STDMETHODIMP GetUserClassID(CLSID*) override { return E_NOTIMPL; }
  STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
  // Records the requested size without resizing anything; the window follows SetObjectRects
  // instead.
  STDMETHODIMP SetExtent(DWORD, SIZEL* extent) override {
    ++g_stats.setExtent;
    if (extent != nullptr) g_stats.lastExtent = *extent;
    return S_OK;
  }
  STDMETHODIMP GetExtent(DWORD, SIZEL*) override { return E_NOTIMPL; }
  STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  // The same flags are reported for every kind and aspect. They tell the host to keep the control
  // active in place whenever it is visible, rather than only after a user action.
  STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
    *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE;
    return S_OK;
  }
  STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

  // IOleControl
  STDMETHODIMP GetControlInfo(CONTROLINFO*) override { return E_NOTIMPL; }
  STDMETHODIMP OnMnemonic(MSG*) override { return E_NOTIMPL; }
  STDMETHODIMP OnAmbientPropertyChange(DISPID) override { return S_OK; }
  STDMETHODIMP FreezeEvents(BOOL) override { return S_OK; }

  // IOleWindow (of the in-place object and the active object)
  STDMETHODIMP GetWindow(HWND* window) override {
    *window = window_;
    // A windowless or inactive control has no HWND, so it stores null and returns E_FAIL.
    return window_ != nullptr ? S_OK : E_FAIL;
  }
  STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

  // IOleInPlaceObject
  STDMETHODIMP InPlaceDeactivate() override {
    Deactivate();
    return S_OK;
  }
  STDMETHODIMP UIDeactivate() override { return S_OK; }
  // The call is counted before the null check, so a rejected call still shows in setObjectRects.
  // The clip rectangle is ignored.
  STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT) override {
    ++g_stats.setObjectRects;
    if (position == nullptr) return E_POINTER;
    g_stats.lastObjectRect = *position;
    // MoveWindow wants a size, not a corner: a position of 10, 20, 110, 70 places the window at
    // 10, 20 with width 100 and height 50. A windowless control only records the rectangle.
    if (window_ != nullptr) {
      ::MoveWindow(window_, position->left, position->top, position->right - position->left,
                   position->bottom - position->top, TRUE);
    }
    return S_OK;
  }
  STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

  // IOleInPlaceObjectWindowless
  STDMETHODIMP OnWindowMessage(UINT message, WPARAM wParam, LPARAM, LRESULT* result) override {
    ++g_stats.windowMessages;
    g_stats.lastMessage = message;
    *result = 0;
    // With no HWND to focus, the control has to ask its site for the keyboard focus on a click.
    if (message == WM_LBUTTONDOWN && windowlessSite_ != nullptr) windowlessSite_->SetFocus(TRUE);
    if (message == WM_KEYDOWN) {
      ++g_stats.keyDowns;
      g_stats.lastKey = wParam;
    }
    return S_OK;
  }
  STDMETHODIMP GetDropTarget(IDropTarget**) override { return E_NOTIMPL; }

  // IOleInPlaceActiveObject
  STDMETHODIMP TranslateAccelerator(LPMSG msg) override {
    ++g_stats.accelerators;
    g_stats.lastAcceleratorKey = msg != nullptr ? msg->wParam : 0;
    return S_OK;
  }
  STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP OnDocWindowActivate(BOOL) override { return S_OK; }
  STDMETHODIMP ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
  STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

  // IViewObjectEx
  STDMETHODIMP Draw(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, LPCRECTL bounds, LPCRECTL,
                    BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override {
    // Counted before the arguments are checked, so draws includes rejected calls while
    // lastDrawBounds changes only on valid ones.
    ++g_stats.draws;
    if (dc == nullptr || bounds == nullptr) return E_INVALIDARG;
    RECT rect = {bounds->left, bounds->top, bounds->right, bounds->bottom};
    g_stats.lastDrawBounds = rect;
    // The two colours let a pixel check tell a windowless control from the other kinds.
    HBRUSH brush = ::CreateSolidBrush(kind_ == Kind::kWindowless ? kWindowlessColor : kWindowedColor);
    ::FillRect(dc, &rect, brush);
    ::DeleteObject(brush);
    return S_OK;
  }
  STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
  STDMETHODIMP SetAdvise(DWORD, DWORD, IAdviseSink*) override { return E_NOTIMPL; }
  STDMETHODIMP GetAdvise(DWORD*, DWORD*, IAdviseSink**) override { return E_NOTIMPL; }
  STDMETHODIMP GetExtent(DWORD, LONG, DVTARGETDEVICE*, LPSIZEL) override { return E_NOTIMPL; }
  STDMETHODIMP GetRect(DWORD, LPRECTL) override { return E_NOTIMPL; }
  STDMETHODIMP GetViewStatus(DWORD*) override { return E_NOTIMPL; }
  // PtInRect includes the left and top edges but not the right and bottom ones. With bounds 0, 0,
  // 100, 50 the point 99, 49 is a hit and 100, 50 is outside.
  STDMETHODIMP QueryHitPoint(DWORD, LPCRECT bounds, POINT point, LONG, DWORD* hit) override {
    if (bounds == nullptr || hit == nullptr) return E_POINTER;
    *hit = ::PtInRect(bounds, point) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
  }
  STDMETHODIMP QueryHitRect(DWORD, LPCRECT, LPCRECT, LONG, DWORD*) override { return E_NOTIMPL; }
  STDMETHODIMP GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, LPSIZEL) override {
    return E_NOTIMPL;
  }

  // IPersistStreamInit
  STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
  STDMETHODIMP IsDirty() override { return S_FALSE; }
  STDMETHODIMP Load(LPSTREAM) override { return E_NOTIMPL; }
  STDMETHODIMP Save(LPSTREAM, BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP InitNew() override {
    ++g_stats.initNew;
    return S_OK;
  }

  // IObjectWithSite
  STDMETHODIMP SetSite(IUnknown* site) override {
    // Same order as in SetClientSite: take the new reference, then drop the old one, so setting
    // the current site again is harmless. This site is separate from clientSite_ and has its own
    // counters.
    if (site != nullptr) {
      site->AddRef();
      ++g_stats.objectSiteSet;
    } else {
      ++g_stats.objectSiteCleared;
    }
    ReleaseInto(objectSite_);
    objectSite_ = site;
    return S_OK;
  }
  STDMETHODIMP GetSite(REFIID riid, void** site) override {
    if (objectSite_ == nullptr) {
      *site = nullptr;
      return E_FAIL;
    }
    // QueryInterface adds the reference that the caller must release, and its failure code is
    // passed on unchanged.
    return objectSite_->QueryInterface(riid, site);
  }

  // IRunnableObject
  STDMETHODIMP GetRunningClass(LPCLSID) override { return E_NOTIMPL; }
  STDMETHODIMP Run(LPBINDCTX) override { return S_OK; }
  BOOL STDMETHODCALLTYPE IsRunning() override { return TRUE; }
  STDMETHODIMP LockRunning(BOOL lock, BOOL) override {
    // Holds a balance rather than a call count: two locks and one unlock leave 1, and balanced use
    // returns to 0.
    g_stats.runningLocks += lock ? 1 : -1;
    return S_OK;
  }
  STDMETHODIMP SetContainedObject(BOOL) override { return S_OK; }

  // IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
  STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
    if (point == nullptr) return E_POINTER;
    // The control offers a single event interface, so the lookup is one comparison with the
    // identifier chosen in the constructor.
    IID iid;
    events_.GetConnectionInterface(&iid);
    if (riid != iid) {
      *point = nullptr;
      return CONNECT_E_NOCONNECTION;
    }
    *point = &events_;
    // The returned pointer needs its own reference, which is added to the control's count.
    events_.AddRef();
    return S_OK;
  }

 private:
  // Private, so a control can be destroyed only through Release. Deactivate runs first because it
  // still has to notify the in-place site; the event sink is released after this body, when
  // events_ is destroyed.
  virtual ~Control() {
    Deactivate();
    ReleaseInto(objectSite_);
    ReleaseInto(clientSite_);
    --g_stats.liveObjects;
  }

  HRESULT Activate(IOleClientSite* site) {
    // A non-null site means the control is already active. The repeated request succeeds without
    // notifying the host again or raising a counter.
    if (inPlaceSite_ != nullptr) return S_OK;
    if (FAILED(site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&inPlaceSite_)))) {
      return E_NOINTERFACE;
    }
    // A refusal is normally S_FALSE, which SUCCEEDED would accept, so the result is compared with
    // S_OK. The site is released and nulled, as otherwise the next call would take the control for
    // active.
    if (inPlaceSite_->CanInPlaceActivate() != S_OK) {
      ReleaseInto(inPlaceSite_);
      return E_FAIL;
    }
    bool windowless = false;
    // The tests run in order and stop at the first failure: right kind, site supports the
    // interface, site agrees. Only then is OnInPlaceActivateEx called, and its success settles the
    // mode.
    if (kind_ == Kind::kWindowless &&
        SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSiteWindowless,
                                       reinterpret_cast<void**>(&windowlessSite_))) &&
        windowlessSite_->CanWindowlessActivate() == S_OK) {
      BOOL noRedraw = FALSE;
      windowless = SUCCEEDED(windowlessSite_->OnInPlaceActivateEx(&noRedraw, ACTIVATE_WINDOWLESS));
    }
    if (!windowless) {
      // Drops a site that offered the interface but declined. Deactivate takes a non-null
      // windowlessSite_ as the sign of windowless mode and would otherwise send the wrong
      // notification.
      ReleaseInto(windowlessSite_);
      inPlaceSite_->OnInPlaceActivate();
    } else {
      ++g_stats.windowless;
    }
    HWND parent = nullptr;
    inPlaceSite_->GetWindow(&parent);
    g_stats.parent = parent;
    IOleInPlaceFrame* frame = nullptr;
    IOleInPlaceUIWindow* document = nullptr;
    RECT position = {};
    RECT clip = {};
    OLEINPLACEFRAMEINFO info = {};
    // The host uses cb to see which version of the structure it was given, so it must be set
    // before GetWindowContext.
    info.cb = sizeof(info);
    if (SUCCEEDED(inPlaceSite_->GetWindowContext(&frame, &document, &position, &clip, &info))) {
      // Gives the frame this object's IOleInPlaceActiveObject, the interface through which
      // TranslateAccelerator receives keys.
      if (frame != nullptr) frame->SetActiveObject(this, L"AxTest");
      // GetWindowContext returns both pointers with references owned by the caller. Either may be
      // null, which ReleaseInto accepts.
      ReleaseInto(frame);
      ReleaseInto(document);
    }
    if (!windowless) {
      // The size is the difference of the corners. If GetWindowContext failed, position is still
      // all zeros and the window is created at 0, 0 with no area.
      window_ = ::CreateWindowExW(0, kWindowClass, L"", WS_CHILD | WS_VISIBLE, position.left, position.top,
                                  position.right - position.left, position.bottom - position.top, parent,
                                  nullptr, g_module, nullptr);
      g_stats.window = window_;
    }
    // Raised in both modes, so a windowless activation adds one here and one to
    // g_stats.windowless.
    ++g_stats.inPlaceActivations;
    return S_OK;
  }

  // Safe to call repeatedly: Close, InPlaceDeactivate and the destructor all come here, but the
  // pointers are cleared the first time, so the site hears of each activation's end once.
  void Deactivate() {
    // DestroyWindow sends WM_DESTROY before it returns, so g_stats.window is already cleared by
    // the window procedure if it named this window.
    if (window_ != nullptr) ::DestroyWindow(window_);
    window_ = nullptr;
    if (windowlessSite_ != nullptr) {
      // The site is told through the counterpart of the call that activated it,
      // OnInPlaceDeactivateEx here and OnInPlaceDeactivate below. TRUE says that no redraw is
      // needed.
      windowlessSite_->OnInPlaceDeactivateEx(TRUE);
      ReleaseInto(windowlessSite_);
      ReleaseInto(inPlaceSite_);
    } else if (inPlaceSite_ != nullptr) {
      inPlaceSite_->OnInPlaceDeactivate();
      ReleaseInto(inPlaceSite_);
    }
  }

  friend class BrowserPart;
  friend class FlashPart;

  // Starts at 1 for the creator; CreateInstance gives that reference up once QueryInterface has
  // run.
  LONG refs_ = 1;
  Kind kind_;
  BrowserPart browser_;
  FlashPart flash_;
  ConnectionPoint events_;
  IOleClientSite* clientSite_ = nullptr;
  IOleInPlaceSite* inPlaceSite_ = nullptr;
  IOleInPlaceSiteWindowless* windowlessSite_ = nullptr;
  IUnknown* objectSite_ = nullptr;
  HWND window_ = nullptr;
};

// Forwarding to the control gives the part and the control one COM identity: from IWebBrowser2 a
// host can reach IOleObject and back again.
STDMETHODIMP BrowserPart::QueryInterface(REFIID riid, void** object) {
  return static_cast<IOleObject*>(control_)->QueryInterface(riid, object);
}
STDMETHODIMP_(ULONG) BrowserPart::AddRef() { return static_cast<IOleObject*>(control_)->AddRef(); }
STDMETHODIMP_(ULONG) BrowserPart::Release() { return static_cast<IOleObject*>(control_)->Release(); }

// Loads nothing: it records the URL and fires the three events synchronously, so the sink has seen
// them all by the time this returns. Each variant only borrows its pointer, which is why none is
// cleared afterwards.
STDMETHODIMP BrowserPart::Navigate2(VARIANT* url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
  // Accepts only a plain, non-null BSTR. A VARIANT passed by reference is rejected, and a rejected
  // call is neither counted nor announced by events.
  if (url == nullptr || url->vt != VT_BSTR || url->bstrVal == nullptr) return E_INVALIDARG;
  ++g_stats.navigations;
  // Stores at most 255 characters plus the terminator. The events pass the caller's own variant,
  // so the sink still sees the full URL.
  lstrcpynW(g_stats.lastUrl, url->bstrVal, 256);

  // BeforeNavigate2(pDisp, URL, Flags, TargetFrameName, PostData, Headers,
  // Cancel), arguments in reverse order.
  VARIANT empty;
  VariantInit(&empty);
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANTARG before[7];
  // VariantInit sets only the type to VT_EMPTY; each element gets its real type and value below.
  for (VARIANTARG& arg : before) VariantInit(&arg);
  // Reversed order puts parameter n of 7, counting from 0, at index 6 - n: Cancel, the last, is
  // element 0, URL is element 5 and pDisp is element 6.
  before[0].vt = VT_BYREF | VT_BOOL;
  before[0].pboolVal = &cancel;
  // Headers, PostData, TargetFrameName and Flags occupy elements 1 to 4 and all refer to the same
  // empty variant.
  for (int i = 1; i <= 4; ++i) {
    before[i].vt = VT_BYREF | VT_VARIANT;
    before[i].pvarVal = &empty;
  }
  before[5].vt = VT_BYREF | VT_VARIANT;
  before[5].pvarVal = url;
  before[6].vt = VT_DISPATCH;
  before[6].pdispVal = this;
  control_->Fire(250, before, 7);

  // NavigateComplete2 and DocumentComplete (pDisp, URL).
  VARIANTARG complete[2];
  VariantInit(&complete[0]);
  VariantInit(&complete[1]);
  complete[0].vt = VT_BYREF | VT_VARIANT;
  complete[0].pvarVal = url;
  complete[1].vt = VT_DISPATCH;
  complete[1].pdispVal = this;
  // Both events take the same two arguments, so one array serves for both calls.
  control_->Fire(252, complete, 2);
  control_->Fire(259, complete, 2);
  return S_OK;
}

STDMETHODIMP FlashPart::QueryInterface(REFIID riid, void** object) {
  return static_cast<IOleObject*>(control_)->QueryInterface(riid, object);
}
STDMETHODIMP_(ULONG) FlashPart::AddRef() { return static_cast<IOleObject*>(control_)->AddRef(); }
STDMETHODIMP_(ULONG) FlashPart::Release() { return static_cast<IOleObject*>(control_)->Release(); }

// Creates controls of one fixed kind. Unlike the parts, it has its own reference count and does
// not depend on the controls it made.
class ClassFactory : public IClassFactory {
 public:
  explicit ClassFactory(Kind kind) : kind_(kind) {}
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Aggregation is refused because Control counts references itself and never delegates to an
    // outer object.
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    Control* control = new Control(kind_);
    // The new control starts with one reference and a successful query makes it two; the Release
    // below leaves the caller with one. If the query fails, that Release takes the count to zero
    // and deletes the control, though created stays raised.
    const HRESULT hr = static_cast<IOleObject*>(control)->QueryInterface(riid, object);
    static_cast<IOleObject*>(control)->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL) override { return S_OK; }

 private:
  virtual ~ClassFactory() = default;
  LONG refs_ = 1;
  Kind kind_;
};

}  // namespace
}  // namespace axtest

extern "C" {

// Registers the window class once, when the process loads the DLL. This has to happen before the
// first windowed activation, which creates its window by that class name.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    axtest::g_module = instance;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &axtest::ControlWindowProc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = axtest::kWindowClass;
    ::RegisterClassW(&wc);
  }
  return TRUE;
}

// Fails with CLASS_E_CLASSNOTAVAILABLE for a CLSID outside the table. The factory's first
// reference is dropped after the query, so the caller holds the only one, or the factory is
// deleted if the interface was refused.
__declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  axtest::Kind kind;
  if (!axtest::KindOf(clsid, &kind)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = new axtest::ClassFactory(kind);
  const HRESULT hr = factory->QueryInterface(riid, object);
  factory->Release();
  return hr;
}

// Always refuses, so COM does not unload the DLL when it frees unused libraries, and the pointer
// from AxTestGetStats stays valid across such a call.
__declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() { return S_FALSE; }

// Returns the live block, not a copy, so values change as controls run. AxTestReset assigns into
// the same object, and a pointer obtained earlier remains usable.
__declspec(dllexport) axtest::AxTestStats* __cdecl AxTestGetStats() { return &axtest::g_stats; }

__declspec(dllexport) void __cdecl AxTestReset() {
  // The number of live controls survives the reset. With two controls alive it stays 2 and falls
  // to 0 as they are destroyed; zeroing it would end at -2.
  const LONG live = axtest::g_stats.liveObjects;
  axtest::g_stats = axtest::AxTestStats();
  axtest::g_stats.liveObjects = live;
}

}  // extern "C"
