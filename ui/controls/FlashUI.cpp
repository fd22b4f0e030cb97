/*
 * Hosts the Flash player on top of the ActiveX host and listens to its events. DoCreateControl
 * lets the base make the control, then registers for accelerators, fetches the player's interface
 * and connects this object as event sink. ReleaseControl undoes this in reverse before the base
 * lets the control go. The sink is a bare IDispatch whose Invoke accepts each event without acting
 * on it.
 */
#include "ui/controls/FlashUI.h"

#include <ocidl.h>

#include "ui/controls/ActiveXSite.h"

namespace Dovra {
namespace {

constexpr wchar_t kFlashClsid[] = L"{D27CDB6E-AE6D-11CF-96B8-444553540000}";
constexpr IID kShockwaveFlash = {
    0xD27CDB6C, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
constexpr IID kShockwaveFlashEvents = {
    0xD27CDB6D, 0xAE6D, 0x11CF, {0x96, 0xB8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

}  // namespace

CFlashUI::CFlashUI() {
  CLSID clsid = CLSID_NULL;
  if (SUCCEEDED(::CLSIDFromString(kFlashClsid, &clsid))) clsid_ = clsid;
}

// Named with its class because a destructor calls its own class's version in any case; the base
// destructor could no longer reach this override.
CFlashUI::~CFlashUI() { CFlashUI::ReleaseControl(); }

StringW CFlashUI::GetClassName() const { return L"Flash"; }

void* CFlashUI::GetInterfaceByName(const StringW& name) {
  if (name == StringW(L"Flash")) return static_cast<CFlashUI*>(this);
  return CActiveXUI::GetInterfaceByName(name);
}

void CFlashUI::SetHandler(std::unique_ptr<FlashHostHandler> handler) { handler_ = std::move(handler); }

void CFlashUI::ReleaseControl() {
  if (manager_ != nullptr) manager_->RemoveAcceleratorTranslator(this);
  // Must come before the Reset below: the disconnection goes through the player's interface.
  SubscribeEvents(false);
  shockwaveFlash_.Reset();
  CActiveXUI::ReleaseControl();
}

bool CFlashUI::DoCreateControl() {
  if (!CActiveXUI::DoCreateControl()) return false;
  if (manager_ != nullptr) manager_->AddAcceleratorTranslator(this);
  // The result is not checked, so creation counts as done even when the player does not offer this
  // interface.
  GetControl(kShockwaveFlash, reinterpret_cast<void**>(shockwaveFlash_.Receive()));
  SubscribeEvents(true);
  return true;
}

void CFlashUI::SubscribeEvents(bool subscribe) {
  // The cookie identifies the connection, so the same field has to serve both the connecting and
  // the disconnecting call.
  SubscribeConnectionPoint(shockwaveFlash_.Get(), kShockwaveFlashEvents, static_cast<IDispatch*>(this),
                           subscribe, eventCookie_);
}

STDMETHODIMP CFlashUI::QueryInterface(REFIID riid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // Only the sink's identities are answered. The event interface is a dispatch interface, so one
  // IDispatch pointer fits all three.
  if (riid != IID_IUnknown && riid != IID_IDispatch && riid != kShockwaveFlashEvents) return E_NOINTERFACE;
  *object = static_cast<IDispatch*>(this);
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) CFlashUI::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&refs_)); }

// The control owns itself through its container: nothing is freed here.
STDMETHODIMP_(ULONG) CFlashUI::Release() { return static_cast<ULONG>(::InterlockedDecrement(&refs_)); }

STDMETHODIMP CFlashUI::GetTypeInfoCount(UINT* count) {
  if (count != nullptr) *count = 0;
  return E_NOTIMPL;
}

STDMETHODIMP CFlashUI::GetTypeInfo(UINT /*index*/, LCID /*locale*/, ITypeInfo** info) {
  if (info != nullptr) *info = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CFlashUI::GetIDsOfNames(REFIID /*riid*/, LPOLESTR* /*names*/, UINT /*count*/, LCID /*locale*/,
                                     DISPID* /*ids*/) {
  // Events arrive by number through Invoke, which needs no names.
  return E_NOTIMPL;
}

STDMETHODIMP CFlashUI::Invoke(DISPID /*id*/, REFIID /*riid*/, LCID /*locale*/, WORD /*flags*/,
                              DISPPARAMS* /*params*/, VARIANT* /*result*/, EXCEPINFO* /*exception*/,
                              UINT* /*argumentError*/) {
  return S_OK;
}

LRESULT CFlashUI::TranslateAccelerator(MSG* msg) { return TranslateForControl(msg, shockwaveFlash_.Get()); }

}  // namespace Dovra
