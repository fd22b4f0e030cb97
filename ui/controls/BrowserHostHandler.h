// What an embedding program can learn of, and answer for, a CWebBrowserUI:
// the web browser's events (DWebBrowserEvents2) and the document host's
// questions (IDocHostUIHandler). Every operation receives the control
// first; the other arguments are those of the event or method of the same
// name. The defaults do nothing and give the host's own answers, so that a
// handler overrides only what it cares about.
//
// The control only reads the pointer it is given (SetHostHandler) and does
// not own it. UI thread only.
#pragma once

#include <windows.h>

#include <docobj.h>
#include <mshtmhst.h>
#include <oleidl.h>

namespace Dovra {

class CWebBrowserUI;

class BrowserHostHandler {
 public:
  virtual ~BrowserHostHandler() = default;

  // ---- Events ----
  virtual void BeforeNavigate2(CWebBrowserUI* /*browser*/, IDispatch* /*dispatch*/, VARIANT* /*url*/,
                               VARIANT* /*flags*/, VARIANT* /*targetFrameName*/, VARIANT* /*postData*/,
                               VARIANT* /*headers*/, VARIANT_BOOL* /*cancel*/) {}
  virtual void NavigateError(CWebBrowserUI* /*browser*/, IDispatch* /*dispatch*/, VARIANT* /*url*/,
                             VARIANT* /*targetFrameName*/, VARIANT* /*statusCode*/,
                             VARIANT_BOOL* /*cancel*/) {}
  virtual void NavigateComplete2(CWebBrowserUI* /*browser*/, IDispatch* /*dispatch*/, VARIANT* /*url*/) {}
  // Not raised by the control.
  virtual void ProgressChange(CWebBrowserUI* /*browser*/, LONG /*progress*/, LONG /*progressMax*/) {}
  virtual void NewWindow3(CWebBrowserUI* /*browser*/, IDispatch** /*dispatch*/, VARIANT_BOOL* /*cancel*/,
                          DWORD /*flags*/, BSTR /*urlContext*/, BSTR /*url*/) {}
  virtual void CommandStateChange(CWebBrowserUI* /*browser*/, LONG /*command*/, VARIANT_BOOL /*enable*/) {}
  virtual void TitleChange(CWebBrowserUI* /*browser*/, BSTR /*text*/) {}
  virtual void DocumentComplete(CWebBrowserUI* /*browser*/, IDispatch* /*dispatch*/, VARIANT* /*url*/) {}

  // ---- Document host (the defaults are the host's answers) ----
  virtual HRESULT ShowContextMenu(CWebBrowserUI* /*browser*/, DWORD /*id*/, POINT* /*point*/,
                                  IUnknown* /*commandTarget*/, IDispatch* /*object*/) {
    return S_FALSE;
  }
  virtual HRESULT GetHostInfo(CWebBrowserUI* /*browser*/, DOCHOSTUIINFO* /*info*/) { return S_OK; }
  virtual HRESULT ShowUI(CWebBrowserUI* /*browser*/, DWORD /*id*/, IOleInPlaceActiveObject* /*activeObject*/,
                         IOleCommandTarget* /*commandTarget*/, IOleInPlaceFrame* /*frame*/,
                         IOleInPlaceUIWindow* /*document*/) {
    return S_OK;
  }
  virtual HRESULT HideUI(CWebBrowserUI* /*browser*/) { return S_OK; }
  virtual HRESULT UpdateUI(CWebBrowserUI* /*browser*/) { return S_OK; }
  virtual HRESULT EnableModeless(CWebBrowserUI* /*browser*/, BOOL /*enable*/) { return E_NOTIMPL; }
  virtual HRESULT OnDocWindowActivate(CWebBrowserUI* /*browser*/, BOOL /*activate*/) { return E_NOTIMPL; }
  virtual HRESULT OnFrameWindowActivate(CWebBrowserUI* /*browser*/, BOOL /*activate*/) { return E_NOTIMPL; }
  virtual HRESULT ResizeBorder(CWebBrowserUI* /*browser*/, LPCRECT /*border*/,
                               IOleInPlaceUIWindow* /*window*/, BOOL /*frameWindow*/) {
    return E_NOTIMPL;
  }
  virtual HRESULT TranslateAccelerator(CWebBrowserUI* /*browser*/, LPMSG /*msg*/, const GUID* /*group*/,
                                       DWORD /*command*/) {
    return S_FALSE;
  }
  virtual HRESULT GetOptionKeyPath(CWebBrowserUI* /*browser*/, LPOLESTR* /*key*/, DWORD /*reserved*/) {
    return E_NOTIMPL;
  }
  virtual HRESULT GetDropTarget(CWebBrowserUI* /*browser*/, IDropTarget* /*target*/,
                                IDropTarget** /*replacement*/) {
    return S_FALSE;
  }
  virtual HRESULT GetExternal(CWebBrowserUI* /*browser*/, IDispatch** /*external*/) { return S_FALSE; }
  virtual HRESULT TranslateUrl(CWebBrowserUI* /*browser*/, DWORD /*translate*/, LPWSTR /*urlIn*/,
                               LPWSTR* /*urlOut*/) {
    return E_NOTIMPL;
  }
  virtual HRESULT FilterDataObject(CWebBrowserUI* /*browser*/, IDataObject* /*object*/,
                                   IDataObject** /*replacement*/) {
    return E_NOTIMPL;
  }

  // Whatever the embedding program passes through
  // CWebBrowserUI::ForwardToHandler.
  virtual LRESULT Forward(CWebBrowserUI* /*browser*/, UINT /*code*/, WPARAM /*wParam*/, LPARAM /*lParam*/,
                          void* /*first*/, void* /*second*/, void* /*third*/, void* /*fourth*/,
                          void* /*fifth*/) {
    return 0;
  }
};

}  // namespace Dovra
