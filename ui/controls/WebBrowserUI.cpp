/*
 * Connects a hosted browser and this control in both directions. DoCreateControl fetches the
 * browser interface, connects the event sink and may open the home page; ReleaseControl undoes
 * this and needs the browser reference until the sink is disconnected. In between, the browser
 * calls in: events reach Invoke, which checks their arguments and passes most of them to
 * Handler(), while document questions reach the IDocHostUIHandler methods, which ask the same
 * handler. A completed navigation makes this object the UI handler of the current document. Script
 * errors take their own path through Exec and don't reach the handler.
 */
#include "ui/controls/WebBrowserUI.h"

#include <mshtml.h>
#include <ocidl.h>

#include <initializer_list>

#include "base/scoped_variant.h"
#include "ui/controls/ActiveXSite.h"

namespace Dovra {
namespace {

constexpr CLSID kWebBrowserClsid = {
    0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};
constexpr IID kWebBrowser2 = {0xD30C1661, 0xCDAF, 0x11D0, {0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E}};
constexpr IID kWebBrowserEvents2 = {
    0x34A715A0, 0x6587, 0x11D0, {0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC, 0x4D}};
constexpr IID kCustomDoc = {0x3050F3F0, 0x98B5, 0x11CF, {0xBB, 0x82, 0x00, 0xAA, 0x00, 0xBD, 0xCE, 0x0B}};
constexpr IID kHtmlDocument2 = {0x332C4425, 0x26CB, 0x11D0, {0xB4, 0x83, 0x00, 0xC0, 0x4F, 0xD9, 0x01, 0x19}};
// The internet security manager: service and interface share the GUID.
constexpr IID kSecurityManager = {
    0x79EAC9EE, 0xBAF9, 0x11CE, {0x8C, 0x82, 0x00, 0xAA, 0x00, 0x4B, 0xA9, 0x0B}};
constexpr GUID kDocHostCommandHandler = {
    0xF38BC242, 0xB950, 0x11D1, {0x89, 0x18, 0x00, 0xC0, 0x4F, 0xC2, 0xC8, 0x36}};
constexpr DWORD kNoBorders = 0x200004;  // DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_NO3DOUTERBORDER

// DWebBrowserEvents2 dispatch ids.
enum : DISPID {
  kStatusTextChange = 102,
  kCommandStateChange = 105,
  kTitleChange = 113,
  kBeforeNavigate2 = 250,
  kNavigateComplete2 = 252,
  kDocumentComplete = 259,
  kNavigateError = 271,
  kNewWindow3 = 273,
};

// The arguments of an event, first argument first (DISPPARAMS keeps them
// in reverse order).
class EventArguments {
 public:
  // Only borrows the parameters for the length of one Invoke. Check must succeed before an
  // argument is read, because operator[] tests neither the pointer nor the index.
  explicit EventArguments(const DISPPARAMS* params) : params_(params) {}

  // S_OK when the event carries exactly these types, by-reference ones
  // with a pointer; a 32-bit integer may come signed or unsigned.
  HRESULT Check(std::initializer_list<VARTYPE> types) const {
    // An event without arguments may come with a null array; only a positive count needs one.
    if (params_ == nullptr || (params_->cArgs > 0 && params_->rgvarg == nullptr)) return E_INVALIDARG;
    if (params_->cArgs != types.size()) return DISP_E_BADPARAMCOUNT;
    UINT index = 0;
    for (VARTYPE want : types) {
      const VARIANTARG& arg = (*this)[index++];
      VARTYPE got = arg.vt;
      // Signed and unsigned 32-bit values share the same storage in the variant, so lVal reads
      // either one. The flags of NewWindow3, for example, may arrive as VT_UI4 and are cast back
      // to DWORD there.
      if (want == VT_I4 && got == VT_UI4) got = VT_I4;
      if (got != want) return DISP_E_TYPEMISMATCH;
      // The handler gets these pointers as they are, so a null one is stopped here.
      if ((got & VT_BYREF) != 0 && arg.byref == nullptr) return E_INVALIDARG;
    }
    return S_OK;
  }
  // With the five arguments of NewWindow3, index 0 reads rgvarg[4] and index 4 reads rgvarg[0].
  VARIANTARG& operator[](UINT index) const { return params_->rgvarg[params_->cArgs - 1 - index]; }

 private:
  const DISPPARAMS* params_;
};

constexpr VARTYPE kVariantRef = VT_VARIANT | VT_BYREF;
constexpr VARTYPE kBoolRef = VT_BOOL | VT_BYREF;

}  // namespace

CWebBrowserUI::CWebBrowserUI() { clsid_ = kWebBrowserClsid; }

// The base destructor can no longer reach this override, so the release runs here, while the
// browser reference and the event cookie still exist.
CWebBrowserUI::~CWebBrowserUI() { CWebBrowserUI::ReleaseControl(); }

StringW CWebBrowserUI::GetClassName() const { return L"WebBrowser"; }

void* CWebBrowserUI::GetInterfaceByName(const StringW& name) {
  // The result travels as void*, so the caller must cast it back to exactly CWebBrowserUI*. With
  // this many bases, a cast to another one would give a wrong address.
  if (name.CompareNoCase(StringW(L"WebBrowser")) == 0) return static_cast<CWebBrowserUI*>(this);
  return CActiveXUI::GetInterfaceByName(name);
}

void CWebBrowserUI::SetAttribute(const StringW& name, const StringW& value) {
  if (name.CompareNoCase(StringW(L"homepage")) == 0) {
    homePage_ = value;
  } else if (name.CompareNoCase(StringW(L"autonavi")) == 0) {
    // Any other value switches automatic navigation off; it doesn't keep the earlier setting.
    autoNavigate_ = value == StringW(L"true");
  } else {
    CActiveXUI::SetAttribute(name, value);
  }
}

void CWebBrowserUI::ReleaseControl() {
  created_ = false;
  if (manager_ != nullptr) manager_->RemoveAcceleratorTranslator(this);
  // Disconnecting goes through the browser interface, so it has to come before the reference is
  // reset.
  SubscribeEvents(false);
  webBrowser2_.Reset();
  CActiveXUI::ReleaseControl();
}

bool CWebBrowserUI::DoCreateControl() {
  // When the host fails to create the control, nothing has been registered or subscribed yet, so
  // there is nothing to undo.
  if (!CActiveXUI::DoCreateControl()) return false;
  if (manager_ != nullptr) manager_->AddAcceleratorTranslator(this);
  // Creation still counts as successful if the reference stays empty. Navigate2,
  // SetDocumentUIHandler and ReadScriptError test it before they use the browser.
  GetControl(kWebBrowser2, reinterpret_cast<void**>(webBrowser2_.Receive()));
  // Subscribed before the home page opens: the browser raises
  // BeforeNavigate2 from inside Navigate2.
  SubscribeEvents(true);
  if (autoNavigate_ && !homePage_.IsEmpty()) Navigate2(homePage_);
  return true;
}

LRESULT CWebBrowserUI::ForwardToHandler(UINT code, WPARAM wParam, LPARAM lParam, void* first, void* second,
                                        void* third, void* fourth, void* fifth) {
  // Goes by handler_ itself and not by Handler(), so the default handler is never asked to
  // forward.
  if (handler_ == nullptr) return 0;
  return handler_->Forward(this, code, wParam, lParam, first, second, third, fourth, fifth);
}

void CWebBrowserUI::Navigate2(const StringW& url) {
  if (!webBrowser2_ || url.IsEmpty()) return;
  ppx::base::ScopedVariant target;
  // The browser takes its target as a VARIANT, so the text is copied into a BSTR first. If that
  // allocation fails, no navigation starts.
  target->vt = VT_BSTR;
  target->bstrVal = ::SysAllocString(url.GetData());
  if (target->bstrVal == nullptr) return;
  // An empty variant stands for each optional argument: flags, target frame, post data and
  // headers. One can serve all four, and as it owns nothing it needs no clearing.
  VARIANT none;
  ::VariantInit(&none);
  IWebBrowser2* browser = webBrowser2_.Get();
  CallIntoControl(L"IWebBrowser2::Navigate2",
                  [&] { return browser->Navigate2(target.Get(), &none, &none, &none, &none); });
}

void CWebBrowserUI::SubscribeEvents(bool subscribe) {
  // The cast picks the IDispatch base, whose Invoke receives the events. The same cookie member is
  // passed for connecting and disconnecting, so it must not be changed in between.
  SubscribeConnectionPoint(webBrowser2_.Get(), kWebBrowserEvents2, static_cast<IDispatch*>(this), subscribe,
                           eventCookie_);
}

BrowserHostHandler& CWebBrowserUI::Handler() {
  // One default handler serves all browser controls. The callbacks pass the control along as an
  // argument, and the choice is made anew at each call, so SetHostHandler takes effect with the
  // next callback.
  static BrowserHostHandler defaults;
  return handler_ != nullptr ? *handler_ : defaults;
}

// Called for each NavigateComplete2 event because the handler is set on a document, not on the
// browser, and a navigation can bring a new document.
void CWebBrowserUI::SetDocumentUIHandler() {
  if (!webBrowser2_) return;
  ControlRef<IDispatch> document;
  IWebBrowser2* browser = webBrowser2_.Get();
  CallIntoControl(L"IWebBrowser2::get_Document", [&] { return browser->get_Document(document.Receive()); });
  // Declared after the document, so released before it.
  ControlRef<ICustomDoc> custom;
  QueryControl(document.Get(), kCustomDoc, custom.Receive());
  // Content that offers no ICustomDoc is left without this handler; its events still arrive
  // through Invoke.
  if (custom) {
    IDocHostUIHandler* self = this;
    CallIntoControl(L"ICustomDoc::SetUIHandler", [&] { return custom->SetUIHandler(self); });
  }
}

// ---- COM parts ----

STDMETHODIMP CWebBrowserUI::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Each COM base carries its own IUnknown, while COM identifies an object by a single IUnknown
  // pointer. Requests for IUnknown are therefore always answered through the same base.
  if (riid == IID_IUnknown || riid == IID_IDocHostUIHandler) {
    *object = static_cast<IDocHostUIHandler*>(this);
  } else if (riid == IID_IDispatch || riid == kWebBrowserEvents2) {
    // Connection points may ask the sink for the event interface itself.
    *object = static_cast<IDispatch*>(this);
  } else if (riid == IID_IServiceProvider) {
    *object = static_cast<IServiceProvider*>(this);
  } else if (riid == kSecurityManager) {
    *object = static_cast<IInternetSecurityManager*>(this);
  } else if (riid == IID_IOleCommandTarget) {
    *object = static_cast<IOleCommandTarget*>(this);
  } else {
    return E_NOINTERFACE;
  }
  // All the interfaces share one counter, whichever pointer was handed out.
  AddRef();
  return S_OK;
}

// The count starts at 0 and decides no lifetime. An interface pointer held outside doesn't keep
// this control alive, so the sink has to be disconnected before the control goes away.
STDMETHODIMP_(ULONG) CWebBrowserUI::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }

// The control owns itself through its container: nothing is freed here.
STDMETHODIMP_(ULONG) CWebBrowserUI::Release() { return static_cast<ULONG>(::InterlockedDecrement(&refs_)); }

// ---- IDispatch ----

STDMETHODIMP CWebBrowserUI::GetTypeInfoCount(UINT* count) {
  if (count != nullptr) *count = 0;
  return E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::GetTypeInfo(UINT /*index*/, LCID /*locale*/, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::GetIDsOfNames(REFIID /*riid*/, LPOLESTR* /*names*/, UINT /*count*/,
                                          LCID /*locale*/, DISPID* /*ids*/) {
  // The browser fires its events by fixed dispatch id, so no name lookup is needed.
  return E_NOTIMPL;
}

STDMETHODIMP CWebBrowserUI::Invoke(DISPID id, REFIID riid, LCID /*locale*/, WORD /*flags*/,
                                   DISPPARAMS* params, VARIANT* /*result*/, EXCEPINFO* /*exception*/,
                                   UINT* /*argumentError*/) {
  // IDispatch reserves this parameter and requires IID_NULL.
  if (riid != IID_NULL) return E_INVALIDARG;
  const EventArguments args(params);
  HRESULT hr = S_OK;
  switch (id) {
    case kCommandStateChange:
      // The cases below follow one pattern: compare the exact argument list, return the error on a
      // mismatch, and only then read the union members that belong to those types.
      if (FAILED(hr = args.Check({VT_I4, VT_BOOL}))) return hr;
      Handler().CommandStateChange(this, args[0].lVal, args[1].boolVal);
      return S_OK;
    case kStatusTextChange:
      // Accepted without a look at its arguments and not passed on.
      return S_OK;
    case kTitleChange:
      if (FAILED(hr = args.Check({VT_BSTR}))) return hr;
      Handler().TitleChange(this, args[0].bstrVal);
      return S_OK;
    case kBeforeNavigate2:
      // The arguments are the browser object, URL, flags, target frame, post data, headers and the
      // cancel flag. The last is passed by pointer, so what the handler writes there reaches the
      // browser and can cancel the navigation.
      if (FAILED(hr = args.Check({VT_DISPATCH, kVariantRef, kVariantRef, kVariantRef, kVariantRef,
                                  kVariantRef, kBoolRef}))) {
        return hr;
      }
      Handler().BeforeNavigate2(this, args[0].pdispVal, args[1].pvarVal, args[2].pvarVal, args[3].pvarVal,
                                args[4].pvarVal, args[5].pvarVal, args[6].pboolVal);
      return S_OK;
    case kNavigateComplete2:
      if (FAILED(hr = args.Check({VT_DISPATCH, kVariantRef}))) return hr;
      // Set before the handler hears of the navigation, so the document already has its UI handler
      // when NavigateComplete2 runs there.
      SetDocumentUIHandler();
      Handler().NavigateComplete2(this, args[0].pdispVal, args[1].pvarVal);
      return S_OK;
    case kDocumentComplete:
      if (FAILED(hr = args.Check({VT_DISPATCH, kVariantRef}))) return hr;
      Handler().DocumentComplete(this, args[0].pdispVal, args[1].pvarVal);
      return S_OK;
    case kNavigateError:
      // Carries the browser object, URL, frame, status code and a cancel flag, which the handler
      // can again write through its pointer.
      if (FAILED(hr = args.Check({VT_DISPATCH, kVariantRef, kVariantRef, kVariantRef, kBoolRef}))) return hr;
      Handler().NavigateError(this, args[0].pdispVal, args[1].pvarVal, args[2].pvarVal, args[3].pvarVal,
                              args[4].pboolVal);
      return S_OK;
    case kNewWindow3:
      // The first argument is an in-out slot in which the handler can supply the browser object
      // for the new window; the second is the cancel flag. The last two texts are the URL of the
      // opening page and the new URL.
      if (FAILED(hr = args.Check({VT_DISPATCH | VT_BYREF, kBoolRef, VT_I4, VT_BSTR, VT_BSTR}))) return hr;
      Handler().NewWindow3(this, args[0].ppdispVal, args[1].pboolVal, static_cast<DWORD>(args[2].lVal),
                           args[3].bstrVal, args[4].bstrVal);
      return S_OK;
    default:
      // Events without a case here end with the usual answer for an unknown member.
      return DISP_E_MEMBERNOTFOUND;
  }
}

// ---- IDocHostUIHandler ----

STDMETHODIMP CWebBrowserUI::ShowContextMenu(DWORD id, POINT* point, IUnknown* commandTarget,
                                            IDispatch* object) {
  return Handler().ShowContextMenu(this, id, point, commandTarget, object);
}

STDMETHODIMP CWebBrowserUI::GetHostInfo(DOCHOSTUIINFO* info) {
  // The border flags are added to those already in the structure, before the handler sees it. The
  // handler can therefore still change them.
  if (info != nullptr) info->dwFlags |= kNoBorders;
  return Handler().GetHostInfo(this, info);
}

STDMETHODIMP CWebBrowserUI::ShowUI(DWORD id, IOleInPlaceActiveObject* activeObject,
                                   IOleCommandTarget* commandTarget, IOleInPlaceFrame* frame,
                                   IOleInPlaceUIWindow* document) {
  return Handler().ShowUI(this, id, activeObject, commandTarget, frame, document);
}

STDMETHODIMP CWebBrowserUI::HideUI() { return Handler().HideUI(this); }
STDMETHODIMP CWebBrowserUI::UpdateUI() { return Handler().UpdateUI(this); }
STDMETHODIMP CWebBrowserUI::EnableModeless(BOOL enable) { return Handler().EnableModeless(this, enable); }

STDMETHODIMP CWebBrowserUI::OnDocWindowActivate(BOOL activate) {
  return Handler().OnDocWindowActivate(this, activate);
}

STDMETHODIMP CWebBrowserUI::OnFrameWindowActivate(BOOL activate) {
  return Handler().OnFrameWindowActivate(this, activate);
}

STDMETHODIMP CWebBrowserUI::ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) {
  return Handler().ResizeBorder(this, border, window, frameWindow);
}

// The document asks this overload about keystrokes it is handling. The one that takes a MSG* alone
// serves the paint manager and passes keys the other way, to the browser.
STDMETHODIMP CWebBrowserUI::TranslateAccelerator(LPMSG msg, const GUID* group, DWORD command) {
  return Handler().TranslateAccelerator(this, msg, group, command);
}

STDMETHODIMP CWebBrowserUI::GetOptionKeyPath(LPOLESTR* key, DWORD reserved) {
  // Cleared before the handler is asked, so a handler that leaves the output alone returns null
  // and not an undefined pointer. The other methods here with an output pointer do the same.
  if (key != nullptr) *key = nullptr;
  return Handler().GetOptionKeyPath(this, key, reserved);
}

STDMETHODIMP CWebBrowserUI::GetDropTarget(IDropTarget* target, IDropTarget** replacement) {
  if (replacement != nullptr) *replacement = nullptr;
  return Handler().GetDropTarget(this, target, replacement);
}

STDMETHODIMP CWebBrowserUI::GetExternal(IDispatch** external) {
  if (external != nullptr) *external = nullptr;
  return Handler().GetExternal(this, external);
}

STDMETHODIMP CWebBrowserUI::TranslateUrl(DWORD translate, LPWSTR urlIn, LPWSTR* urlOut) {
  // A null result means the URL was not replaced.
  if (urlOut != nullptr) *urlOut = nullptr;
  return Handler().TranslateUrl(this, translate, urlIn, urlOut);
}

STDMETHODIMP CWebBrowserUI::FilterDataObject(IDataObject* object, IDataObject** replacement) {
  if (replacement != nullptr) *replacement = nullptr;
  return Handler().FilterDataObject(this, object, replacement);
}

// ---- IServiceProvider ----

STDMETHODIMP CWebBrowserUI::QueryService(REFGUID service, REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Both ids must match: asking this service for another interface fails, and so does asking
  // another service for the security manager.
  if (service != kSecurityManager || riid != kSecurityManager) return E_NOINTERFACE;
  *object = static_cast<IInternetSecurityManager*>(this);
  // The caller receives a counted reference, as with QueryInterface.
  AddRef();
  return S_OK;
}

// ---- IOleCommandTarget ----

STDMETHODIMP CWebBrowserUI::QueryStatus(const GUID* /*group*/, ULONG /*count*/, OLECMD* /*commands*/,
                                        OLECMDTEXT* /*text*/) {
  // No command is announced as supported, not even the script error command that Exec accepts.
  // That one arrives through Exec without needing an announcement here.
  return OLECMDERR_E_NOTSUPPORTED;
}

STDMETHODIMP CWebBrowserUI::Exec(const GUID* group, DWORD command, DWORD /*options*/, VARIANT* /*in*/,
                                 VARIANT* out) {
  // A null group means the standard commands, which are not handled here. The two error codes tell
  // the caller whether the group or only the command is unknown.
  if (group == nullptr || *group != kDocHostCommandHandler) return OLECMDERR_E_UNKNOWNGROUP;
  if (command != OLECMDID_SHOWSCRIPTERROR) return OLECMDERR_E_NOTSUPPORTED;
  // The answer in out is written whatever this returns; the result itself becomes the return value
  // of Exec.
  const HRESULT hr = ReadScriptError();
  // True lets the page's scripts go on without the error dialog.
  if (out != nullptr) {
    ::VariantInit(out);
    out->vt = VT_BOOL;
    out->boolVal = VARIANT_TRUE;
  }
  return hr;
}

// Walks from the document to its HTML interface, to the window and then to the window's event
// object. A step that yields nothing leaves the later references empty, and the walk ends with
// S_OK.
HRESULT CWebBrowserUI::ReadScriptError() {
  // Without an event object there is nothing to read, and the answer stays
  // "handled" so that no dialog appears.
  if (!webBrowser2_) return S_OK;
  // Each step's object goes as soon as the next one is had.
  ControlRef<IDispatch> document;
  IWebBrowser2* browser = webBrowser2_.Get();
  CallIntoControl(L"IWebBrowser2::get_Document", [&] { return browser->get_Document(document.Receive()); });
  ControlRef<IHTMLDocument2> html;
  QueryControl(document.Get(), kHtmlDocument2, html.Receive());
  document.Reset();
  ControlRef<IHTMLWindow2> window;
  if (html) {
    CallIntoControl(L"IHTMLDocument2::get_parentWindow",
                    [&] { return html->get_parentWindow(window.Receive()); });
  }
  html.Reset();
  ControlRef<IHTMLEventObj> event;
  // A window has an event object only while an event is being handled, so this works only from
  // inside the Exec call that reports the error.
  if (window) CallIntoControl(L"IHTMLWindow2::get_event", [&] { return window->get_event(event.Receive()); });
  window.Reset();
  if (!event) return S_OK;

  static const wchar_t* const kFields[] = {L"errorLine", L"errorCharacter", L"errorCode", L"errorMessage",
                                           L"errorUrl"};
  HRESULT hr = S_OK;
  for (const wchar_t* field : kFields) {
    // GetIDsOfNames takes a non-const pointer but only reads the name.
    LPOLESTR name = const_cast<LPOLESTR>(field);
    DISPID id = DISPID_UNKNOWN;
    hr = CallIntoControl(L"GetIDsOfNames", [&] {
      return event->GetIDsOfNames(IID_NULL, &name, 1, LOCALE_SYSTEM_DEFAULT, &id);
    });
    // A field the event doesn't know is passed over and the next one is tried. The value returned
    // at the end is the outcome of the last field, errorUrl, not a summary of all five.
    if (FAILED(hr)) continue;
    // A property read takes no arguments, so the parameter block is empty.
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // Declared inside the loop, so each field starts with a fresh variant.
    ppx::base::ScopedVariant value;
    hr = CallIntoControl(L"Invoke", [&] {
      return event->Invoke(id, IID_NULL, LOCALE_SYSTEM_DEFAULT, DISPATCH_PROPERTYGET, &none, value.Get(),
                           nullptr, nullptr);
    });
  }
  return hr;
}

// ---- Accelerators ----

LRESULT CWebBrowserUI::TranslateAccelerator(MSG* msg) { return TranslateForControl(msg, webBrowser2_.Get()); }

// ---- IInternetSecurityManager ----

STDMETHODIMP CWebBrowserUI::SetSecuritySite(IInternetSecurityMgrSite* /*site*/) {
  // This code makes the browser fall back to its own security manager for the question, as if this
  // object had not been asked.
  return INET_E_DEFAULT_ACTION;
}

STDMETHODIMP CWebBrowserUI::GetSecuritySite(IInternetSecurityMgrSite** site) {
  // Although the question is declined, outputs that are pointers are cleared so that the caller
  // finds no stale value.
  if (site != nullptr) *site = nullptr;
  return INET_E_DEFAULT_ACTION;
}

STDMETHODIMP CWebBrowserUI::MapUrlToZone(LPCWSTR /*url*/, DWORD* /*zone*/, DWORD /*flags*/) {
  return INET_E_DEFAULT_ACTION;
}

STDMETHODIMP CWebBrowserUI::GetSecurityId(LPCWSTR /*url*/, BYTE* /*id*/, DWORD* /*idSize*/,
                                          DWORD_PTR /*reserved*/) {
  return INET_E_DEFAULT_ACTION;
}

STDMETHODIMP CWebBrowserUI::ProcessUrlAction(LPCWSTR /*url*/, DWORD /*action*/, BYTE* /*policy*/,
                                             DWORD /*policySize*/, BYTE* /*context*/, DWORD /*contextSize*/,
                                             DWORD /*flags*/, DWORD /*reserved*/) {
  // The policy buffer stays untouched, since the default manager supplies the policy.
  return INET_E_DEFAULT_ACTION;
}

STDMETHODIMP CWebBrowserUI::QueryCustomPolicy(LPCWSTR /*url*/, REFGUID /*key*/, BYTE** policy,
                                              DWORD* policySize, BYTE* /*context*/, DWORD /*contextSize*/,
                                              DWORD /*reserved*/) {
  if (policy != nullptr) *policy = nullptr;
  // The size goes to 0 together with the null buffer, so the two outputs agree.
  if (policySize != nullptr) *policySize = 0;
  return INET_E_DEFAULT_ACTION;
}

STDMETHODIMP CWebBrowserUI::SetZoneMapping(DWORD /*zone*/, LPCWSTR /*pattern*/, DWORD /*flags*/) {
  return INET_E_DEFAULT_ACTION;
}

STDMETHODIMP CWebBrowserUI::GetZoneMappings(DWORD /*zone*/, IEnumString** mappings, DWORD /*flags*/) {
  if (mappings != nullptr) *mappings = nullptr;
  return INET_E_DEFAULT_ACTION;
}

}  // namespace Dovra
