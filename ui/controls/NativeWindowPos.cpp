/*
 * Works out the rectangle a native window may cover, since such a window is not clipped by the
 * painted controls around it.
 */
#include "ui/controls/NativeWindowPos.h"

#include "ui/core/ControlUI.h"

namespace Dovra {

RECT ClipToAncestors(const CControlUI* control, RECT rc) {
  for (CControlUI* parent = control->GetParent(); parent != nullptr; parent = parent->GetParent()) {
    if (!parent->IsVisible()) return RECT{0, 0, 0, 0};
    RECT clipped = {0, 0, 0, 0};
    const RECT bounds = parent->GetPos();
    if (!::IntersectRect(&clipped, &rc, &bounds)) return RECT{0, 0, 0, 0};
    rc = clipped;
  }
  return rc;
}

RECT PaddedToFont(RECT rc, const RECT& padding, LONG fontHeight) {
  rc.left += padding.left;
  rc.top += padding.top;
  rc.right -= padding.right;
  rc.bottom -= padding.bottom;
  if (fontHeight < rc.bottom - rc.top) {
    // With 30 left and a font height of 16, top moves down by 7 and bottom becomes top + 16.
    rc.top += (rc.bottom - rc.top - fontHeight) / 2;
    rc.bottom = rc.top + fontHeight;
  }
  return rc;
}

}  // namespace Dovra
