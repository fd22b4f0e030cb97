// One window's DPI scale, in percent of 96 dpi, and the conversions between
// layout units (designed at 96 dpi) and pixels. Every DPI-scaled getter of
// controls and of the paint manager goes through its manager's scaler.
//
// The first scaler of a process makes an unaware process per-monitor aware;
// a process that a manifest already made system aware starts at the main
// monitor's scale. Afterwards the scale changes only through SetDpi (the
// layout's "dpi" attribute, CPaintManagerUI::ChangeDpi).
//
// UI thread only.
#pragma once

#include <windows.h>

#include "base/string_w.h"

namespace Dovra {

class CDpiScaler {
 public:
  // Process awareness values of Shcore (PROCESS_DPI_AWARENESS).
  enum Awareness { kDpiUnaware = 0, kSystemDpiAware = 1, kPerMonitorDpiAware = 2 };

  CDpiScaler();

  // Percent: 100 is 96 dpi, 150 is 144 dpi.
  int GetScale() const { return scale_; }
  int GetDpi() const;
  // The scales a window may take, in percent: down to a quarter of 96 dpi
  // and up to five times it (the largest Windows offers). Sizes scaled
  // within these bounds stay far inside an int.
  static constexpr int kMinScale = 25;
  static constexpr int kMaxScale = 500;

  // Sets the scale to MulDiv(dpi, 100, 96) and returns it. A dpi whose
  // scale falls outside kMinScale..kMaxScale is refused with a log line
  // (the scale is a divisor of Unscale and a factor of every size); the
  // current scale is returned then.
  int SetDpi(int dpi);

  // MulDiv rounding: half away from zero (at 150 %, 1 gives 2 and -1 gives -2).
  int Scale(int value) const;
  int Unscale(int value) const;

  SIZE ScaleSize(SIZE size) const;
  void ScaleSizeInPlace(SIZE* size) const;
  // Left and top are scaled as coordinates, width and height as lengths:
  // right = Scale(left) + Scale(right - left), likewise for the bottom.
  void ScaleRect(RECT* rect) const;
  RECT ScaleRect(RECT rect) const;
  void UnscaleRect(RECT* rect) const;
  RECT UnscaleRect(RECT rect) const;

  // Effective DPI of a monitor; 96 when Shcore answers with an error or
  // lacks GetDpiForMonitor, LOGPIXELSX of the screen without Shcore.
  static int GetMonitorDpi(HMONITOR monitor);
  // DPI of the monitor nearest to a screen point.
  static int GetDpiAtPoint(POINT point);
  // DPI of the monitor at screen point (1, 1).
  static int GetMainMonitorDpi();

  // Shcore's process awareness; false when Shcore.dll or the function is
  // missing or the call fails.
  static bool GetProcessAwareness(Awareness* value);
  static bool SetProcessAwareness(Awareness value);

 private:
  int scale_ = 100;
};

// Name of the scaled artwork variant: "@" and the scale are inserted before
// the last '.' ("bk.png" at 150 gives "bk@150.png"). False, with result
// untouched, when the name has no dot.
bool InsertScaleSuffix(const ppx::base::StringW& name, int scale, ppx::base::StringW* result);

}  // namespace Dovra
