/*
 * Keeps a window's scale as a whole percentage and converts lengths, sizes and rectangles with it,
 * rounding through MulDiv. The constructor may raise the process's DPI awareness or start from the
 * main monitor's DPI; later changes go through SetDpi, whose limits keep scale_ usable as the
 * divisor in Unscale. The monitor and awareness queries are static and look up their Shcore
 * functions at run time, so the program also starts where that library is absent.
 */
#include "ui/core/DpiScaler.h"

#include <shellscalingapi.h>

#include "base/debug_print.h"
#include "base/module_export.h"
#include "base/scoped_gdi.h"

namespace Dovra {

namespace {

using GetProcessDpiAwarenessFn = HRESULT(WINAPI*)(HANDLE, PROCESS_DPI_AWARENESS*);
using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(PROCESS_DPI_AWARENESS);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);

// Shcore stays loaded for the life of the process once found; null on
// systems without it.
HMODULE Shcore() {
  // The static makes the load happen once; a failed load is remembered as null and not tried
  // again.
  static HMODULE module = LoadLibraryW(L"Shcore.dll");
  return module;
}

template <typename Fn>
Fn ShcoreFunction(const char* name) {
  return ppx::base::GetExport<Fn>(Shcore(), name);
}

}  // namespace

CDpiScaler::CDpiScaler() {
  Awareness awareness = kDpiUnaware;
  if (!GetProcessAwareness(&awareness)) return;
  switch (awareness) {
    // scale_ stays 100 here and the call's result is not looked at. Once the change has succeeded,
    // later scalers land in the kPerMonitorDpiAware case.
    case kDpiUnaware:
      SetProcessAwareness(kPerMonitorDpiAware);
      break;
    case kSystemDpiAware:
      SetDpi(GetMainMonitorDpi());
      ppx::base::DebugPrintW(
          L"Dovra: Since DPI Awareness is PROCESS_SYSTEM_DPI_AWARE, Set ScaleFactor to %d.\n", scale_);
      break;
    case kPerMonitorDpiAware:
      break;
  }
}

// Gives back the dpi that SetDpi accepted: rounding to a whole percent is off by at most 0.48 dpi,
// which rounds away again. 97 dpi is kept as 101, and 101 gives 96.96, so 97.
int CDpiScaler::GetDpi() const { return MulDiv(scale_, 96, 100); }

int CDpiScaler::SetDpi(int dpi) {
  // MulDiv answers -1 when the result would not fit an int.
  const int scale = MulDiv(dpi, 100, 96);
  // MulDiv's -1 falls below kMinScale, so an overflow is refused just as zero or a negative dpi
  // is.
  if (scale < kMinScale || scale > kMaxScale) {
    ppx::base::DebugPrintW(
        L"Dovra: Warning: %d dpi is outside the scales a window can take; the scale stays %d.\n", dpi,
        scale_);
    return scale_;
  }
  scale_ = scale;
  return scale_;
}

int CDpiScaler::Scale(int value) const {
  if (scale_ == 100) return value;
  return MulDiv(value, scale_, 100);
}

int CDpiScaler::Unscale(int value) const {
  if (scale_ == 100) return value;
  return MulDiv(value, 100, scale_);
}

SIZE CDpiScaler::ScaleSize(SIZE size) const {
  ScaleSizeInPlace(&size);
  return size;
}

void CDpiScaler::ScaleSizeInPlace(SIZE* size) const {
  size->cx = Scale(size->cx);
  size->cy = Scale(size->cy);
}

void CDpiScaler::ScaleRect(RECT* rect) const {
  // Both lengths are taken before left and top are overwritten. At 150 %, left 1 and right 2
  // become 2 and 2 + 2 = 4; scaling right by itself would give 3, and equal widths would then
  // differ by position.
  const LONG width = rect->right - rect->left;
  const LONG height = rect->bottom - rect->top;
  rect->left = Scale(rect->left);
  rect->top = Scale(rect->top);
  rect->right = rect->left + Scale(width);
  rect->bottom = rect->top + Scale(height);
}

RECT CDpiScaler::ScaleRect(RECT rect) const {
  ScaleRect(&rect);
  return rect;
}

void CDpiScaler::UnscaleRect(RECT* rect) const {
  const LONG width = rect->right - rect->left;
  const LONG height = rect->bottom - rect->top;
  rect->left = Unscale(rect->left);
  rect->top = Unscale(rect->top);
  rect->right = rect->left + Unscale(width);
  rect->bottom = rect->top + Unscale(height);
}

RECT CDpiScaler::UnscaleRect(RECT rect) const {
  UnscaleRect(&rect);
  return rect;
}

int CDpiScaler::GetMonitorDpi(HMONITOR monitor) {
  if (Shcore() == nullptr) {
    const ppx::base::ScopedGetDC screen(nullptr);
    return GetDeviceCaps(screen.Get(), LOGPIXELSX);
  }
  auto get_dpi = ShcoreFunction<GetDpiForMonitorFn>("GetDpiForMonitor");
  if (get_dpi == nullptr) return 96;
  UINT x = 96;
  UINT y = 96;
  if (FAILED(get_dpi(monitor, MDT_EFFECTIVE_DPI, &x, &y))) {
    ppx::base::DebugPrintW(L"GetDpiForMonitor failed.\n");
    return 96;
  }
  return static_cast<int>(x);
}

int CDpiScaler::GetDpiAtPoint(POINT point) {
  return GetMonitorDpi(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST));
}

// The primary monitor's top left corner is at (0, 0), so this point lies on it.
int CDpiScaler::GetMainMonitorDpi() { return GetDpiAtPoint(POINT{1, 1}); }

bool CDpiScaler::GetProcessAwareness(Awareness* value) {
  auto get_awareness = ShcoreFunction<GetProcessDpiAwarenessFn>("GetProcessDpiAwareness");
  if (get_awareness == nullptr) return false;
  PROCESS_DPI_AWARENESS awareness = PROCESS_DPI_UNAWARE;
  if (FAILED(get_awareness(nullptr, &awareness))) return false;
  *value = static_cast<Awareness>(awareness);
  return true;
}

// Windows lets a process set its awareness once, so this fails after a manifest or an earlier call
// has set it.
bool CDpiScaler::SetProcessAwareness(Awareness value) {
  auto set_awareness = ShcoreFunction<SetProcessDpiAwarenessFn>("SetProcessDpiAwareness");
  if (set_awareness == nullptr) return false;
  return SUCCEEDED(set_awareness(static_cast<PROCESS_DPI_AWARENESS>(value)));
}

bool InsertScaleSuffix(const ppx::base::StringW& name, int scale, ppx::base::StringW* result) {
  const int dot = name.ReverseFind(L'.');
  if (dot < 0) return false;
  ppx::base::StringW suffix;
  suffix.Format(L"@%d", scale);
  *result = name.Left(dot) + suffix + name.Mid(dot);
  return true;
}

}  // namespace Dovra
