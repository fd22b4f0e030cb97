#include "engine/page/text_metrics.h"

#include "engine/page/display_list.h"
#include "engine/page/painter.h"

namespace page {

const wchar_t kPageFontFace[] = L"Microsoft YaHei";

HFONT CreatePageFont(int font_px, uint8_t font_flags) {
  // Without anti-aliasing text pixels are exactly the text colour, the same
  // in every process and on every screen.
  return CreateFontW(-font_px, 0, 0, 0, (font_flags & kFontBold) ? FW_BOLD : FW_NORMAL, FALSE,
                     (font_flags & kFontUnderline) ? TRUE : FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, kPageFontFace);
}

HFONT FontCache::Get(int font_px, uint8_t font_flags) {
  const auto key = std::make_pair(font_px, font_flags);
  auto it = fonts_.find(key);
  if (it == fonts_.end()) it = fonts_.emplace(key, ScopedFont(CreatePageFont(font_px, font_flags))).first;
  return it->second.get();
}

TextMeasurer::TextMeasurer() : dc_(CreateCompatibleDC(nullptr)) {}

int TextMeasurer::Width(const std::wstring& text, int font_px, uint8_t font_flags) {
  if (text.empty()) return 0;
  HFONT font = dc_ ? fonts_.Get(font_px, font_flags) : nullptr;
  if (font) {
    font_selection_.select(dc_.get(), font);
    SIZE size;
    if (GetTextExtentPoint32W(dc_.get(), text.c_str(), static_cast<int>(text.size()), &size)) return size.cx;
  }
  // No DC or font: half the font size per character keeps layout going.
  return static_cast<int>(text.size()) * font_px / 2;
}

}  // namespace page
