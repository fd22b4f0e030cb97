// A small in-process ActiveX control for the host tests, built as its own
// DLL (AxTestControl.dll). One class object serves several classes:
//   Windowed     a child window painted in kWindowedColor;
//   Windowless   activates windowless and draws kWindowlessColor through
//                its view object, taking messages from the site;
//   NoOleObject  gives IOleControl but no IOleObject;
//   Throws       a windowed control whose DoVerb throws a C++ exception;
//   Browser      a windowed control that stands in for the system web
//                browser: IWebBrowser2 (Navigate2 fires BeforeNavigate2,
//                NavigateComplete2 and DocumentComplete to its
//                DWebBrowserEvents2 sink) and a document taking a UI
//                handler through ICustomDoc;
//   Flash        a windowed control that answers IShockwaveFlash and has
//                the _IShockwaveFlashEvents connection point.
// What the host did to the controls is counted in one AxTestStats block
// that the test reads through the exported AxTestGetStats.
#pragma once

#include <windows.h>

#include <ole2.h>

namespace axtest {

// {6B0F3A51-1C3E-4D8B-9F77-2C1D5A4E0B0n}, n = 1..6.
constexpr CLSID kWindowed = {0x6B0F3A51, 0x1C3E, 0x4D8B, {0x9F, 0x77, 0x2C, 0x1D, 0x5A, 0x4E, 0x0B, 0x01}};
constexpr CLSID kWindowless = {0x6B0F3A51, 0x1C3E, 0x4D8B, {0x9F, 0x77, 0x2C, 0x1D, 0x5A, 0x4E, 0x0B, 0x02}};
constexpr CLSID kNoOleObject = {0x6B0F3A51, 0x1C3E, 0x4D8B, {0x9F, 0x77, 0x2C, 0x1D, 0x5A, 0x4E, 0x0B, 0x03}};
constexpr CLSID kThrows = {0x6B0F3A51, 0x1C3E, 0x4D8B, {0x9F, 0x77, 0x2C, 0x1D, 0x5A, 0x4E, 0x0B, 0x04}};
constexpr CLSID kBrowser = {0x6B0F3A51, 0x1C3E, 0x4D8B, {0x9F, 0x77, 0x2C, 0x1D, 0x5A, 0x4E, 0x0B, 0x05}};
constexpr CLSID kFlash = {0x6B0F3A51, 0x1C3E, 0x4D8B, {0x9F, 0x77, 0x2C, 0x1D, 0x5A, 0x4E, 0x0B, 0x06}};

constexpr COLORREF kWindowedColor = RGB(0x20, 0x80, 0xC0);
constexpr COLORREF kWindowlessColor = RGB(0xC0, 0x40, 0x20);

// The control's own window class (windowed kinds).
constexpr wchar_t kWindowClass[] = L"VellomoAxTestControl";

struct AxTestStats {
  LONG liveObjects;  // Control objects not yet freed.
  LONG created;
  LONG inPlaceActivations;  // DoVerb(OLEIVERB_INPLACEACTIVATE) that activated.
  LONG uiActivations;       // DoVerb(OLEIVERB_UIACTIVATE).
  LONG windowless;          // Activations that the site took windowless.
  LONG initNew;
  LONG setClientSite;  // With a site; clearing is counted in clearClientSite.
  LONG clearClientSite;
  LONG close;
  LONG objectSiteSet;  // IObjectWithSite::SetSite with a site.
  LONG objectSiteCleared;
  wchar_t hostName[32];
  LONG setExtent;
  SIZEL lastExtent;
  LONG setObjectRects;
  RECT lastObjectRect;
  HWND window;  // The control's window (windowed kinds), null once destroyed.
  HWND parent;  // What the site's GetWindow answered.
  LONG draws;
  RECT lastDrawBounds;
  LONG windowMessages;  // Through IOleInPlaceObjectWindowless::OnWindowMessage.
  UINT lastMessage;
  LONG keyDowns;  // Offered WM_KEYDOWN, or WM_KEYDOWN in the control's window.
  WPARAM lastKey;
  LONG focusIn;       // WM_SETFOCUS in the control's window.
  LONG accelerators;  // IOleInPlaceActiveObject::TranslateAccelerator.
  WPARAM lastAcceleratorKey;
  LONG navigations;
  wchar_t lastUrl[256];
  LONG advised;
  LONG unadvised;
  IUnknown* uiHandler;  // Borrowed: the last ICustomDoc::SetUIHandler.
  LONG eventsFired;     // Events that reached the sink with S_OK.
  LONG runningLocks;    // IRunnableObject::LockRunning locks not yet unlocked.
};

using GetStatsFn = AxTestStats*(__cdecl*)();
using ResetFn = void(__cdecl*)();

}  // namespace axtest
