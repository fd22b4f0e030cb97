// State of CPaintManagerUI shared by its source files: the per-manager lists
// and tables, and the process-wide shared tables and resource location.
// Not for use outside the paint manager's own sources.
#pragma once

#include <windows.h>

#include <vector>

#include "base/check.h"
#include "base/scoped_gdi.h"
#include "ui/core/DragDrop.h"
#include "ui/core/NamedPtrMap.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/PointerArray.h"

namespace Dovra {

struct ZipHandle;

// The "UI thread only" rule, checked in debug builds: a manager belongs to
// the thread of the window it is bound to (to any thread while it is not
// bound, or once the window is gone).
inline bool IsOnWindowThread(HWND window) {
  const DWORD owner = window != nullptr ? ::GetWindowThreadProcessId(window, nullptr) : 0;
  return owner == 0 || owner == ::GetCurrentThreadId();
}
#define DOVRA_DCHECK_UI_THREAD(window) \
  PPX_DCHECK(::Dovra::IsOnWindowThread(window), "a paint manager is used on its window's thread only")

// Whether control is a rich edit that takes Tab characters itself
// (ui/core/RichEditUI.cpp).
bool RichEditWantsTab(CControlUI* control);

// Indexes of ResourceTables::colors.
enum DefaultColor {
  kColorDisabledText = 0,
  kColorText,
  kColorLink,
  kColorLinkHover,
  kColorSelectedBk,
  kColorCount,
};

// One set of resource tables: every manager has its own, and one more is
// process-wide (shared). Values of the maps are owned heap objects:
// FontEntry, ImageData, StringW (defaults, styles) and ImageSpec.
struct ResourceTables {
  DWORD colors[kColorCount] = {};
  FontEntry defaultFont;  // Empty face name: not set.
  CNamedPtrMap fonts;     // Decimal id text -> FontEntry.
  CNamedPtrMap images;    // Name -> ImageData.
  CNamedPtrMap defaultAttributes;
  CNamedPtrMap styles;
  CNamedPtrMap imageSpecs;  // Image string + modifier -> ImageSpec (own tables only).
};

// The process-wide resource location and shared tables.
struct SharedState {
  CPointerArray managers;  // Live, bound managers.
  HINSTANCE instance = nullptr;
  HINSTANCE resourceModule = nullptr;  // Never set: lookups use the instance.
  StringW resourcePath;
  StringW zipName;
  StringW zipPassword;
  ZipHandle* zip = nullptr;
  int resourceKind = 1;
  short hue = 180;
  short saturation = 100;
  short lightness = 100;
  bool useHsl = false;
  ResourceTables tables;
  bool initialized = false;       // Shared defaults, pen, common controls.
  ppx::base::ScopedPen dirtyPen;  // Outlines repainted rectangles.
};

SharedState& Shared();

using UpdateLayeredWindowFn = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*,
                                            DWORD);
// UpdateLayeredWindow from User32.dll, looked up once; null where the
// system has none.
UpdateLayeredWindowFn UpdateLayeredWindowProc();

// The drop target proper. A separate, reference-counted object rather than
// a base of the manager: the manager is embedded in its window object and
// must never be deleted by a COM Release. The manager cuts the link when it
// goes, so a late call from OLE finds no manager and drops nothing.
class CPaintManagerUI::DropTarget : public CIDropTarget {
 public:
  explicit DropTarget(CPaintManagerUI* manager) : manager_(manager) {}

  bool OnDrop(FORMATETC* format, STGMEDIUM& medium, DWORD* effect) override {
    return manager_ != nullptr ? manager_->OnDrop(format, medium, effect) : true;
  }

  void ForgetManager() { manager_ = nullptr; }

 private:
  CPaintManagerUI* manager_;
};

struct CPaintManagerUI::TimerEntry {
  CControlUI* control = nullptr;
  UINT localId = 0;  // The control's own id.
  HWND window = nullptr;
  UINT windowsId = 0;  // Id given to SetTimer.
  bool stopped = false;
};

struct CPaintManagerUI::Lists {
  CPointerArray messageFilters;
  CPointerArray preTranslateFilters;
  CPointerArray accelerators;
  CPointerArray afterPaint;
  CPointerArray nativeWindows;   // HWND, parallel to nativeControls.
  CPointerArray nativeControls;  // CControlUI*.
  CPointerArray foundControls;
  CPointerArray timers;  // Owned TimerEntry.
  CPointerArray listeners;
  CPointerArray asyncNotifications;   // Owned Notification, oldest first.
  CPointerArray delayedDelete;        // Owned CControlUI.
  CNamedPtrMap names;                 // Control name -> control.
  CNamedPtrMap optionGroups;          // Group -> owned CPointerArray of options.
  CNamedPtrMap customAttributes;      // Owned StringW.
  std::vector<HANDLE> fontResources;  // From AddFontMemResourceEx.
  ResourceTables tables;
  StringW toolTipText;  // Backs toolInfo_.lpszText.
};

}  // namespace Dovra
