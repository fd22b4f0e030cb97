// The entry points of an off-screen web-view engine that the web-view shell
// (CWkeUI) would drive. Nothing in this system binds an engine: every entry
// stays null, and the shell then creates no view and forwards nothing. An
// embedding program that has such an engine fills the table before the
// first shell is created. UI thread only.
#pragma once

#include <windows.h>

namespace Dovra {

// An engine's view; null for none.
typedef void* WebViewHandle;
// Called by the engine when the view's pixels changed.
typedef void (*WebViewPaintUpdated)(WebViewHandle view, void* param);

struct WebViewEngineTable {
  WebViewHandle (*createView)() = nullptr;
  void (*destroyView)(WebViewHandle view) = nullptr;
  // Two view options; the shell sets both to 1 when it creates a view.
  void (*setFirstOption)(WebViewHandle view, int value) = nullptr;
  void (*setSecondOption)(WebViewHandle view, int value) = nullptr;
  void (*setPaintUpdated)(WebViewHandle view, WebViewPaintUpdated callback, void* param) = nullptr;
  void (*setHostWindow)(WebViewHandle view, HWND window) = nullptr;
  void (*resize)(WebViewHandle view, int width, int height) = nullptr;
  void (*loadUrl)(WebViewHandle view, const char* utf8Url) = nullptr;
  bool (*isDirty)(WebViewHandle view) = nullptr;
  // Paints the view into 32-bit top-down pixels of the view's size.
  void (*paint)(WebViewHandle view, void* pixels, int pitch) = nullptr;
  // Virtual key (or character), the key-data flags masked with 0x4100, and
  // whether it is a system key.
  bool (*keyDown)(WebViewHandle view, UINT key, UINT flags, bool systemKey) = nullptr;
  bool (*keyUp)(WebViewHandle view, UINT key, UINT flags, bool systemKey) = nullptr;
  bool (*keyPress)(WebViewHandle view, UINT character, UINT flags, bool systemKey) = nullptr;
  // Client coordinates; flags are the MK_ bits masked with 0x1F.
  bool (*mouseEvent)(WebViewHandle view, UINT message, int x, int y, UINT flags) = nullptr;
  bool (*mouseWheel)(WebViewHandle view, int x, int y, int delta, UINT flags) = nullptr;
  bool (*contextMenu)(WebViewHandle view, int x, int y, UINT flags) = nullptr;
  void (*focus)(WebViewHandle view) = nullptr;
  void (*killFocus)(WebViewHandle view) = nullptr;
  RECT (*caretRect)(WebViewHandle view) = nullptr;
  // 2 hand, 3 I-beam, 4 wait, 5 help, 6..17 sizing kinds, others the arrow.
  int (*cursorKind)(WebViewHandle view) = nullptr;
};

// The process-wide table (all entries null unless an embedding program set
// them).
WebViewEngineTable& WebViewEngine();

}  // namespace Dovra
