// GDI painting of a display list. Used by the browser process for windowed
// browsers (into the view window's DC) and off-screen browsers (into a
// 32-bit DIB section whose bits go to OnPaint).
#pragma once

#include <windows.h>

#include "engine/page/display_list.h"

namespace page {

// Paints `list` into `dc` with its origin at the DC's (0, 0): the page
// background over the list's width and height, then every item in order.
// Only `clip` (view pixels) needs to come out right; items outside it may be
// skipped. Leaves the DC's selected objects, colours and modes as it found
// them. Any thread; no state is kept between calls.
void PaintDisplayList(HDC dc, const DisplayList& list, const RECT& clip);

// Same, over the whole list.
void PaintDisplayList(HDC dc, const DisplayList& list);

// The font face pages are laid out and painted with (CJK and Latin).
extern const wchar_t kPageFontFace[];

}  // namespace page
