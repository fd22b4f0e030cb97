// Fonts and text measurement shared by layout (renderer) and painting
// (browser process), so that both see the same widths.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "engine/page/scoped_win.h"

namespace page {

// Height of a line of text in a font of `font_px` pixels.
inline int LineHeight(int font_px) { return font_px + font_px / 4; }

// The GDI font pages use at `font_px` with FontFlags; the caller owns it.
HFONT CreatePageFont(int font_px, uint8_t font_flags);

// Fonts of one painting or layout pass, created on first use, deleted with
// the cache.
class FontCache {
 public:
  FontCache() = default;
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // Borrowed; null when the font cannot be made.
  HFONT Get(int font_px, uint8_t font_flags);

 private:
  std::map<std::pair<int, uint8_t>, ScopedFont> fonts_;
};

// Widths of text in page fonts, measured on a memory DC of its own.
class TextMeasurer {
 public:
  TextMeasurer();
  TextMeasurer(const TextMeasurer&) = delete;
  TextMeasurer& operator=(const TextMeasurer&) = delete;

  // Width in pixels of `text` on one line; an estimate when GDI fails.
  int Width(const std::wstring& text, int font_px, uint8_t font_flags);

 private:
  // In this order, so that the DC's own font is selected again before the
  // DC goes, and the DC before the fonts.
  FontCache fonts_;
  ScopedMemoryDC dc_;
  ScopedSelectObject font_selection_;
};

}  // namespace page
