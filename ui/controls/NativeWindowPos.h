// Where the native windows that controls open over themselves (edit,
// date-time, hot key) may appear.
#pragma once

#include <windows.h>

namespace Dovra {

class CControlUI;

// rc clipped to the rectangle of every ancestor of control in turn; empty
// when an ancestor is hidden or nothing is left.
RECT ClipToAncestors(const CControlUI* control, RECT rc);

// rc less the padding, narrowed to fontHeight and centred vertically when
// the font is lower than what is left.
RECT PaddedToFont(RECT rc, const RECT& padding, LONG fontHeight);

}  // namespace Dovra
