// Hosts the Shockwave Flash control ({D27CDB6E-AE6D-11CF-96B8-444553540000})
// through the ActiveX host. Layout element "Flash".
//
// The control keeps the player's IShockwaveFlash interface, subscribes to
// its _IShockwaveFlashEvents (and ignores them), and passes keyboard
// accelerators to it while the focus is inside it. The event part keeps an
// interlocked count but frees nothing. UI thread only.
#pragma once

#include <windows.h>

#include <memory>

#include "ui/controls/ActiveXUI.h"

namespace Dovra {

// An object the embedding program may attach to a Flash control, which
// keeps it for its own life.
class FlashHostHandler {
 public:
  virtual ~FlashHostHandler() = default;
};

class CFlashUI : public CActiveXUI, public IDispatch, public ITranslateAccelerator {
 public:
  // Reads the Flash CLSID; the player is made at the first SetPos.
  CFlashUI();
  // Lets the player go; the handler goes with the control.
  ~CFlashUI() override;

  StringW GetClassName() const override;  // "Flash"
  // "Flash" (with case), else the ActiveX host's answer.
  void* GetInterfaceByName(const StringW& name) override;
  // Stops the accelerators and the events, lets the player go, then
  // releases the control as the ActiveX host does.
  void ReleaseControl() override;
  // The ActiveX host's creation, then the accelerators, the player's
  // interface and the events.
  bool DoCreateControl() override;

  // Replaces the handler (the old one is deleted); null for none.
  void SetHandler(std::unique_ptr<FlashHostHandler> handler);
  // Borrowed; null for none.
  FlashHostHandler* GetHandler() const { return handler_.get(); }
  // The player's IShockwaveFlash, borrowed; null before creation.
  IUnknown* GetShockwaveFlash() const { return shockwaveFlash_.Get(); }

  // _IShockwaveFlashEvents (an IDispatch).
  STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) override;
  // Every event is accepted and ignored.
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID locale, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* exception, UINT* argumentError) override;

  // ITranslateAccelerator of the paint manager.
  LRESULT TranslateAccelerator(MSG* msg) override;

 protected:
  void SubscribeEvents(bool subscribe);

  ControlRef<IUnknown> shockwaveFlash_;
  LONG refs_ = 0;
  DWORD eventCookie_ = 0;
  std::unique_ptr<FlashHostHandler> handler_;
};

}  // namespace Dovra
