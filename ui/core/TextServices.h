// The platform's windowless rich edit interfaces, declared here with the
// platform's slot order: ITextServices (the text services that
// "Msftedit.dll" creates with CreateTextServices) and ITextHost (what the
// text services call back into). The system's headers are not used for them
// because the library's methods follow the C++ member calling convention
// (thiscall on 32-bit x86, where COM would be stdcall); plain virtual
// functions get exactly that from this compiler, on both targets. IUnknown
// stays stdcall, as everywhere.
#pragma once

#include <windows.h>

#include <imm.h>
#include <ole2.h>
#include <richedit.h>

namespace Dovra {

// {8D33F740-CF58-11CE-A89D-00AA006CADC5}
constexpr GUID kIidTextServices = {
    0x8D33F740, 0xCF58, 0x11CE, {0xA8, 0x9D, 0x00, 0xAA, 0x00, 0x6C, 0xAD, 0xC5}};
// {13E670F4-1A5A-11CF-ABEB-00AA00B65EA1}
constexpr GUID kIidTextHost = {0x13E670F4, 0x1A5A, 0x11CF, {0xAB, 0xEB, 0x00, 0xAA, 0x00, 0xB6, 0x5E, 0xA1}};

// Property bits the host reports (TxGetPropertyBits) and announces as
// changed (OnTxPropertyBitsChange).
enum : DWORD {
  // The bits combine: a multi-line rich text host reports 0x1 | 0x2 = 0x3. The values are the
  // platform's own, so they must not be renumbered.
  kTextBitRichText = 0x1,
  kTextBitMultiLine = 0x2,
  kTextBitReadOnly = 0x4,
  kTextBitUsePassword = 0x10,
  kTextBitWordWrap = 0x400,
  // From here on the bits do not describe a state. They tell the services that a value they
  // obtained from the host has changed and must be fetched again.
  kTextBitBackStyleChange = 0x4000,
  kTextBitMaxLengthChange = 0x8000,
  kTextBitScrollBarChange = 0x10000,
  kTextBitCharFormatChange = 0x20000,
  kTextBitParaFormatChange = 0x40000,
  kTextBitExtentChange = 0x80000,
  kTextBitClientRectChange = 0x100000,
};

// The values are fixed by the platform: the host writes one of them through the pointer given to
// TxGetBackStyle.
enum TextBackStyle : int { kTextBackTransparent = 0, kTextBackOpaque = 1 };
// Values for the viewId argument of TxDraw, which tells the active view from an inactive one.
enum : LONG { kTextViewActive = 0, kTextViewInactive = -1 };

// Calls go by position in the virtual table, after the three IUnknown slots. Inserting, removing
// or reordering a method, or adding a virtual destructor ahead of the others, would send later
// calls to the wrong function of the library.
class ITextServices : public IUnknown {
 public:
  // The HRESULT tells whether the services handled the message, while the value a window procedure
  // would return comes back through result. The two must not be mixed up.
  virtual HRESULT TxSendMessage(UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result) = 0;
  // Draws without a window, so the caller supplies the device context and the bounds. The bounds
  // may be null only while the object is in-place active, when the services ask the host for the
  // client rectangle instead.
  virtual HRESULT TxDraw(DWORD drawAspect, LONG index, void* aspect, DVTARGETDEVICE* device, HDC draw,
                         HDC target, LPCRECTL bounds, LPCRECTL metafileBounds, LPRECT update,
                         BOOL(CALLBACK* proceed)(DWORD), DWORD proceedParam, LONG viewId) = 0;
  virtual HRESULT TxGetHScroll(LONG* min, LONG* max, LONG* pos, LONG* page, BOOL* enabled) = 0;
  virtual HRESULT TxGetVScroll(LONG* min, LONG* max, LONG* pos, LONG* page, BOOL* enabled) = 0;
  virtual HRESULT OnTxSetCursor(DWORD drawAspect, LONG index, void* aspect, DVTARGETDEVICE* device, HDC draw,
                                HDC target, LPCRECT client, INT x, INT y) = 0;
  // Writes a graded hit result through hit and not a plain yes or no, so that a transparent
  // control can tell its text from its empty background.
  virtual HRESULT TxQueryHitPoint(DWORD drawAspect, LONG index, void* aspect, DVTARGETDEVICE* device,
                                  HDC draw, HDC target, LPCRECT client, INT x, INT y, DWORD* hit) = 0;
  virtual HRESULT OnTxInPlaceActivate(LPCRECT client) = 0;
  virtual HRESULT OnTxInPlaceDeactivate() = 0;
  virtual HRESULT OnTxUIActivate() = 0;
  virtual HRESULT OnTxUIDeactivate() = 0;
  // The caller owns the returned BSTR and releases it with SysFreeString.
  virtual HRESULT TxGetText(BSTR* text) = 0;
  virtual HRESULT TxSetText(LPCWSTR text) = 0;
  virtual HRESULT TxGetCurTargetX(LONG* x) = 0;
  virtual HRESULT TxGetBaseLinePos(LONG* pos) = 0;
  // Width and height are read as well as written: they carry the proposed size in and the fitted
  // size out.
  virtual HRESULT TxGetNaturalSize(DWORD aspect, HDC draw, HDC target, DVTARGETDEVICE* device, DWORD mode,
                                   const SIZEL* extent, LONG* width, LONG* height) = 0;
  // The returned interface carries a reference that the caller has to release.
  virtual HRESULT TxGetDropTarget(IDropTarget** target) = 0;
  // Mask names the bits that changed and bits holds their new values. Turning read-only on passes
  // 0x4 and 0x4; turning it off passes 0x4 and 0.
  virtual HRESULT OnTxPropertyBitsChange(DWORD mask, DWORD bits) = 0;
  virtual HRESULT TxGetCachedSize(DWORD* width, DWORD* height) = 0;
};

// Implemented on the control's side and called by the library, so the slot order binds here just
// as it does for ITextServices. The services own no window: device contexts, caret, timers,
// capture and scroll bars are all requested through these methods.
class ITextHost : public IUnknown {
 public:
  // Paired with TxReleaseDC, which gets the same context back.
  virtual HDC TxGetDC() = 0;
  virtual INT TxReleaseDC(HDC dc) = 0;
  virtual BOOL TxShowScrollBar(INT bar, BOOL show) = 0;
  virtual BOOL TxEnableScrollBar(INT bars, INT arrows) = 0;
  virtual BOOL TxSetScrollRange(INT bar, LONG min, INT max, BOOL redraw) = 0;
  virtual BOOL TxSetScrollPos(INT bar, INT pos, BOOL redraw) = 0;
  // A null rectangle stands for the whole client area.
  virtual void TxInvalidateRect(LPCRECT rect, BOOL mode) = 0;
  virtual void TxViewChange(BOOL update) = 0;
  virtual BOOL TxCreateCaret(HBITMAP bitmap, INT width, INT height) = 0;
  virtual BOOL TxShowCaret(BOOL show) = 0;
  virtual BOOL TxSetCaretPos(INT x, INT y) = 0;
  virtual BOOL TxSetTimer(UINT id, UINT timeout) = 0;
  virtual void TxKillTimer(UINT id) = 0;
  virtual void TxScrollWindowEx(INT dx, INT dy, LPCRECT scroll, LPCRECT clip, HRGN update, LPRECT updateRect,
                                UINT flags) = 0;
  virtual void TxSetCapture(BOOL capture) = 0;
  virtual void TxSetFocus() = 0;
  virtual void TxSetCursor(HCURSOR cursor, BOOL text) = 0;
  virtual BOOL TxScreenToClient(LPPOINT point) = 0;
  virtual BOOL TxClientToScreen(LPPOINT point) = 0;
  // The state written to oldState is what the services later hand to TxDeactivate as newState,
  // which lets the host restore it.
  virtual HRESULT TxActivate(LONG* oldState) = 0;
  virtual HRESULT TxDeactivate(LONG newState) = 0;
  virtual HRESULT TxGetClientRect(LPRECT rect) = 0;
  virtual HRESULT TxGetViewInset(LPRECT rect) = 0;
  // The services receive a pointer into the host's data and not a copy, so the structure has to
  // outlive the call. The same holds for TxGetParaFormat.
  virtual HRESULT TxGetCharFormat(const CHARFORMATW** format) = 0;
  virtual HRESULT TxGetParaFormat(const PARAFORMAT** format) = 0;
  virtual COLORREF TxGetSysColor(int index) = 0;
  virtual HRESULT TxGetBackStyle(TextBackStyle* style) = 0;
  virtual HRESULT TxGetMaxLength(DWORD* length) = 0;
  virtual HRESULT TxGetScrollBars(DWORD* scrollBars) = 0;
  virtual HRESULT TxGetPasswordChar(WCHAR* ch) = 0;
  virtual HRESULT TxGetAcceleratorPos(LONG* cp) = 0;
  // In HIMETRIC units (0.01 mm) and not pixels, as are TxGetViewInset and TxGetSelectionBarWidth.
  virtual HRESULT TxGetExtent(LPSIZEL extent) = 0;
  virtual HRESULT OnTxCharFormatChange(const CHARFORMATW* format) = 0;
  virtual HRESULT OnTxParaFormatChange(const PARAFORMAT* format) = 0;
  // Only the bits named in mask are asked for.
  virtual HRESULT TxGetPropertyBits(DWORD mask, DWORD* bits) = 0;
  // The type behind data depends on the notification code, and it may be null.
  virtual HRESULT TxNotify(DWORD code, void* data) = 0;
  virtual HIMC TxImmGetContext() = 0;
  virtual void TxImmReleaseContext(HIMC context) = 0;
  virtual HRESULT TxGetSelectionBarWidth(LONG* width) = 0;
};

// CreateTextServices of "Msftedit.dll".
typedef HRESULT(WINAPI* CreateTextServicesFunction)(IUnknown* outer, ITextHost* host, IUnknown** services);

}  // namespace Dovra
