// Hosts the system WebBrowser control ({8856F961-340A-11D0-A96B-00C04FD705A2})
// through the ActiveX host. Layout element "WebBrowser".
//
// Besides hosting it, the control keeps the browser's IWebBrowser2,
// receives its DWebBrowserEvents2, acts as document host (IDocHostUIHandler,
// IServiceProvider, IOleCommandTarget, IInternetSecurityManager), passes
// keyboard accelerators to the browser while the focus is inside it, keeps
// script errors from showing a dialog, and forwards events and host
// questions to an optional BrowserHostHandler.
//
// The COM parts keep an interlocked count but free nothing: the control is
// owned by its container like every other control. UI thread only.
#pragma once

#include <windows.h>

#include <docobj.h>
#include <exdisp.h>
#include <mshtmhst.h>
#include <servprov.h>
#include <urlmon.h>

#include "ui/controls/ActiveXUI.h"
#include "ui/controls/BrowserHostHandler.h"

namespace Dovra {

class CWebBrowserUI : public CActiveXUI,
                      public IDocHostUIHandler,
                      public IServiceProvider,
                      public IOleCommandTarget,
                      public IDispatch,
                      public ITranslateAccelerator,
                      public IInternetSecurityManager {
 public:
  // Stores the WebBrowser CLSID; the browser is made at the first SetPos.
  CWebBrowserUI();
  ~CWebBrowserUI() override;

  StringW GetClassName() const override;  // "WebBrowser"
  // "WebBrowser" (any case), else the ActiveX host's answer.
  void* GetInterfaceByName(const StringW& name) override;
  // "homepage" (text) and "autonavi" ("true"), any case; others go to the
  // ActiveX host.
  void SetAttribute(const StringW& name, const StringW& value) override;
  // Stops the accelerators and the events, lets the browser go, then
  // releases the control as the ActiveX host does.
  void ReleaseControl() override;
  // The ActiveX host's creation, then the accelerators, the browser
  // interface, the events and, with "autonavi", the home page.
  bool DoCreateControl() override;
  // Hands its arguments to the handler's Forward; 0 without a handler.
  virtual LRESULT ForwardToHandler(UINT code, WPARAM wParam, LPARAM lParam, void* first, void* second,
                                   void* third, void* fourth, void* fifth);

  // Opens url (nothing without a browser or a url).
  void Navigate2(const StringW& url);
  StringW GetHomePage() const { return homePage_; }
  void SetHomePage(const StringW& url) { homePage_ = url; }
  bool IsAutoNavigation() const { return autoNavigate_; }
  void SetAutoNavigation(bool autoNavigate) { autoNavigate_ = autoNavigate; }
  // Borrowed; null for none.
  void SetHostHandler(BrowserHostHandler* handler) { handler_ = handler; }
  BrowserHostHandler* GetHostHandler() const { return handler_; }
  // Borrowed; null before creation.
  IWebBrowser2* GetWebBrowser2() const { return webBrowser2_.Get(); }

  // IUnknown of the COM parts.
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;

  // IDispatch: the DWebBrowserEvents2 sink.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argumentError) override;

  // IDocHostUIHandler
  STDMETHODIMP ShowContextMenu(DWORD id, POINT* point, IUnknown* commandTarget, IDispatch* object) override;
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override;
  STDMETHODIMP ShowUI(DWORD id, IOleInPlaceActiveObject* activeObject, IOleCommandTarget* commandTarget,
                      IOleInPlaceFrame* frame, IOleInPlaceUIWindow* document) override;
  STDMETHODIMP HideUI() override;
  STDMETHODIMP UpdateUI() override;
  STDMETHODIMP EnableModeless(BOOL enable) override;
  STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
  STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
  STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frameWindow) override;
  STDMETHODIMP TranslateAccelerator(LPMSG msg, const GUID* group, DWORD command) override;
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD reserved) override;
  STDMETHODIMP GetDropTarget(IDropTarget* target, IDropTarget** replacement) override;
  STDMETHODIMP GetExternal(IDispatch** external) override;
  STDMETHODIMP TranslateUrl(DWORD translate, LPWSTR urlIn, LPWSTR* urlOut) override;
  STDMETHODIMP FilterDataObject(IDataObject* object, IDataObject** replacement) override;

  // IServiceProvider: the internet security manager only.
  STDMETHODIMP QueryService(REFGUID service, REFIID riid, void** object) override;

  // IOleCommandTarget: script errors of the document host's command group.
  STDMETHODIMP QueryStatus(const GUID* group, ULONG count, OLECMD* commands, OLECMDTEXT* text) override;
  STDMETHODIMP Exec(const GUID* group, DWORD command, DWORD options, VARIANT* in, VARIANT* out) override;

  // ITranslateAccelerator of the paint manager.
  LRESULT TranslateAccelerator(MSG* msg) override;

  // IInternetSecurityManager: decides nothing; every method leaves the
  // decision to the system's manager (INET_E_DEFAULT_ACTION).
  STDMETHODIMP SetSecuritySite(IInternetSecurityMgrSite* site) override;
  STDMETHODIMP GetSecuritySite(IInternetSecurityMgrSite** site) override;
  STDMETHODIMP MapUrlToZone(LPCWSTR url, DWORD* zone, DWORD flags) override;
  STDMETHODIMP GetSecurityId(LPCWSTR url, BYTE* id, DWORD* idSize, DWORD_PTR reserved) override;
  STDMETHODIMP ProcessUrlAction(LPCWSTR url, DWORD action, BYTE* policy, DWORD policySize, BYTE* context,
                                DWORD contextSize, DWORD flags, DWORD reserved) override;
  STDMETHODIMP QueryCustomPolicy(LPCWSTR url, REFGUID key, BYTE** policy, DWORD* policySize, BYTE* context,
                                 DWORD contextSize, DWORD reserved) override;
  STDMETHODIMP SetZoneMapping(DWORD zone, LPCWSTR pattern, DWORD flags) override;
  STDMETHODIMP GetZoneMappings(DWORD zone, IEnumString** mappings, DWORD flags) override;

 protected:
  // Connects or disconnects the events sink.
  void SubscribeEvents(bool subscribe);
  // The handler, or the one that gives the host's default answers.
  BrowserHostHandler& Handler();
  // Gives the current document this control as its UI handler.
  void SetDocumentUIHandler();
  // Reads the script error's fields from the document's event object.
  HRESULT ReadScriptError();

  ControlRef<IWebBrowser2> webBrowser2_;
  LONG refs_ = 0;
  DWORD eventCookie_ = 0;
  StringW homePage_;
  bool autoNavigate_ = false;
  BrowserHostHandler* handler_ = nullptr;  // Borrowed.
};

}  // namespace Dovra
