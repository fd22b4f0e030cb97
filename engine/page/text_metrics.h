// Fonts and text measurement shared by layout (renderer) and painting
// (browser process), so that both see the same widths.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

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
  ~FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;

  // Borrowed; null when the font cannot be made.
  HFONT Get(int font_px, uint8_t font_flags);

 private:
  std::map<std::pair<int, uint8_t>, HFONT> fonts_;
};

// Widths of text in page fonts, measured on a memory DC of its own.
class TextMeasurer {
 public:
  TextMeasurer();
  ~TextMeasurer();
  TextMeasurer(const TextMeasurer&) = delete;
  TextMeasurer& operator=(const TextMeasurer&) = delete;

  // Width in pixels of `text` on one line; an estimate when GDI fails.
  int Width(const std::wstring& text, int font_px, uint8_t font_flags);

 private:
  HDC dc_;
  HGDIOBJ original_font_ = nullptr;
  FontCache fonts_;
};

}  // namespace page
