/*
 * Cuts oversized layout values with a log line, and saturates computed positions silently.
 */
#include "ui/core/LayoutLimits.h"

#include "base/debug_print.h"

namespace Dovra {

int ClampLayoutValue(int value, const wchar_t* what) {
  if (value >= -kMaxLayoutValue && value <= kMaxLayoutValue) return value;
  const int cut = value < 0 ? -kMaxLayoutValue : kMaxLayoutValue;
  ppx::base::DebugPrintW(L"Dovra: Warning: %s %d cannot be placed, cut to %d.\n",
                         what != nullptr ? what : L"value", value, cut);
  return cut;
}

// Edges are cut separately: left 2000000 and right 3000000 both become 1048576, which leaves zero
// width.
RECT ClampLayoutRect(const RECT& rect, const wchar_t* what) {
  return RECT{ClampLayoutValue(rect.left, what), ClampLayoutValue(rect.top, what),
              ClampLayoutValue(rect.right, what), ClampLayoutValue(rect.bottom, what)};
}

int SaturateCoordinate(long long value) {
  if (value > kMaxLayoutCoordinate) return kMaxLayoutCoordinate;
  if (value < -kMaxLayoutCoordinate) return -kMaxLayoutCoordinate;
  // The checks above bound the value to 268435456 either way, so narrowing to int loses nothing.
  return static_cast<int>(value);
}

}  // namespace Dovra
