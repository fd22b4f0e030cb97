// Markup text: inline tags drawn with GDI, line by line. Each line is laid
// out once: the layout learns the line's height and records the link
// rectangles while it queues the line's text and images, which are drawn
// when the line ends and its height is known.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <deque>
#include <utility>
#include <vector>

#include "base/scoped_gdi.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {
namespace {

constexpr int kVariantFontId = 30000;
constexpr UINT kAlignFlags = DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM;

COLORREF ToColorRef(DWORD argb) { return RGB(GetBValue(argb), GetGValue(argb), GetRValue(argb)); }

bool IsLowerLetter(wchar_t ch) { return ch >= L'a' && ch <= L'z'; }
bool IsAsciiLetter(wchar_t ch) { return (ch >= L'a' && ch <= L'z') || (ch >= L'A' && ch <= L'Z'); }
bool IsTagOpen(wchar_t ch) { return ch == L'<' || ch == L'{'; }
bool IsTagClose(wchar_t ch) { return ch == L'>' || ch == L'}'; }

// What is measured of a font: its metrics, the width of a blank and the
// advances of the characters kFirstCached..kLastCached. Measured once and
// kept between calls (per thread: drawing is the UI thread's work), keyed
// by what decides them: the font's description and the device resolution.
struct FontFacts {
  LOGFONTW description = {};
  int dpi = 0;
  TEXTMETRICW metrics = {};
  int blankWidth = -1;        // measured on first use
  std::vector<int> advances;  // empty: not asked yet, or not to be used
  bool advancesAsked = false;
  // For an underlined font: whether its text may be drawn with the same
  // font without the underline plus the underline filled by hand (checked
  // once against GDI's own drawing: 0 not yet, 1 yes, -1 no), and the
  // rows of that underline below the text's top.
  int handUnderline = 0;
  int underlineTop = 0;
  int underlineHeight = 0;
};

// At most this many fonts' facts and variant fonts are kept; past that, the
// next call starts again with none.
constexpr size_t kMaxKeptFonts = 64;

std::deque<FontFacts>& KeptFacts() {
  thread_local std::deque<FontFacts> facts;
  return facts;
}

// Variant fonts that markup created, kept for later calls: the paint
// manager keeps only the last variant (all take the id 30000), so without
// them every call would create its variants again.
struct KeptVariant {
  StringW face;
  int size;
  bool bold;
  bool underline;
  bool italic;
  int height;  // the scaled height the font was made with
  ppx::base::ScopedFont font;
};

struct KeptVariants {
  void Clear() { list.clear(); }
  std::vector<KeptVariant> list;
};

KeptVariants& Variants() {
  thread_local KeptVariants variants;
  return variants;
}

// The thread's measuring DC for text drawn on the display.
HDC KeptMeasureDc() {
  thread_local ppx::base::ScopedCreateDC dc(CreateCompatibleDC(nullptr));
  return dc.Get();
}

// Between calls, when nothing holds a kept font: bounds what is kept.
void TrimKeptFonts() {
  if (KeptFacts().size() > kMaxKeptFonts) KeptFacts().clear();
  if (Variants().list.size() > kMaxKeptFonts) Variants().Clear();
}

// A font on the stack. Fonts of the paint manager are borrowed; a font that
// the manager was about to replace while it was still in use here is copied
// and owned by the call.
struct MarkupFont {
  HFONT font = nullptr;
  ppx::base::ScopedFont copy;  // set when font is the call's own copy
  TEXTMETRICW metrics = {};
  FontFacts* facts = nullptr;
  StringW face;
  int size = 0;
  bool bold = false;
  bool underline = false;
  bool italic = false;
  int plain = -2;  // the pool's font drawn under a hand underline; -1 none, -2 not looked for
};

// Characters whose advances are kept per font: Latin text and punctuation,
// which GDI measures glyph by glyph without shaping, so that a text's
// extent is the sum of its characters' advances. Controls (0x7F-0x9F) and
// anything else are measured by GDI.
constexpr wchar_t kFirstCached = 0x20;
constexpr wchar_t kLastCached = 0x2FF;
inline bool IsCached(wchar_t ch) {
  return ch >= kFirstCached && ch <= kLastCached && (ch < 0x7F || ch > 0x9F);
}

// One parsed tag.
struct Tag {
  wchar_t letter = 0;
  bool closing = false;
  const wchar_t* text = nullptr;  // the argument, trimmed, in the markup
  int length = 0;
  StringW argument;  // a copy, made only for the tags that read it as a string
  int end = 0;       // index after the tag
};

// A tag's argument ended by a null, as the number readers want it: in
// `buffer` when it fits (no allocation for the common tags), else in `spill`.
const wchar_t* Terminated(const Tag& tag, wchar_t (&buffer)[32], StringW* spill) {
  if (tag.length < 32) {
    wmemcpy(buffer, tag.text, static_cast<size_t>(tag.length));
    buffer[tag.length] = 0;
    return buffer;
  }
  *spill = StringW(tag.text, tag.length);
  return spill->GetData();
}

// The layout state that a line starts from; copied so that the drawing
// pass can start again where the measuring pass started.
struct Cursor {
  int pos = 0;
  int x = 0;
  std::vector<int> fonts;  // indices into the call's font pool
  std::vector<DWORD> colors;
  std::vector<int> spacing;
  bool raw = false;
  bool selected = false;
  bool inLink = false;
  int linkStartX = 0;
  const wchar_t* linkTarget = nullptr;  // into the text
  int linkTargetLength = 0;
};

enum class LineEnd { kText, kLineFeed, kBreak, kOverflow };

// Line spacing from "{p n}" is kept to what a window can show: a spacing
// read as 2147483647 would overflow every line height after it.
constexpr long kMaxSpacing = 32767;
int ClampSpacing(long spacing) {
  return static_cast<int>((std::max)(-kMaxSpacing, (std::min)(spacing, kMaxSpacing)));
}

int ClampToInt(long long value) {
  return static_cast<int>(
      (std::max)(static_cast<long long>(INT_MIN), (std::min)(value, static_cast<long long>(INT_MAX))));
}

// A piece of a line's text, queued to be drawn when the line ends.
struct Piece {
  int font;  // index into pool_
  COLORREF color;
  bool selected;
  int x;                // before the line's alignment, then where it is drawn
  int y;                // set at the line's end
  const wchar_t* text;  // into the text, or static
  int count;            // 0 once drawn
  int width;            // as laid out
};
// An image of a line, queued likewise.
struct PendingImage {
  HBITMAP bitmap;
  bool alpha;
  int x;  // before the line's alignment
  int width;
  int height;
  int frame;
};
class MarkupRenderer {
 public:
  MarkupRenderer(HDC dc, CPaintManagerUI* manager, const StringW& text, DWORD color, RECT* links,
                 StringW* targets, int capacity, UINT style)
      : dc_(dc),
        manager_(manager),
        text_(text.GetData()),
        length_(text.GetLength()),
        color_(color),
        links_(links),
        targets_(targets),
        capacity_(capacity > 0 && links && targets ? capacity : 0),
        style_(style),
        measureOnly_((style & DT_CALCRECT) != 0),
        singleLine_((style & DT_SINGLELINE) != 0) {
    lastClose_ = length_ - 1;
    while (lastClose_ >= 0 && !IsTagClose(text_[lastClose_])) --lastClose_;
    // Text is measured on a plain memory DC of its own: selecting fonts into
    // a DIB section's DC, done at every change of style, costs several times
    // more. Only a DC with the default mapping measures the same. For the
    // display, one DC kept by the thread does; other devices get their own.
    if (GetMapMode(dc) == MM_TEXT && GetGraphicsMode(dc) == GM_COMPATIBLE) {
      if (GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY) {
        measureDc_ = KeptMeasureDc();
      } else {
        createdMeasureDc_.Reset(CreateCompatibleDC(dc));
        measureDc_ = createdMeasureDc_.Get();
      }
    }
    ownMeasureDc_ = measureDc_ != nullptr;
    if (!measureDc_) measureDc_ = dc;
    // A hand-filled underline lands where GDI's would only with the text
    // placed by its top-left corner and filled as a plain brush would be.
    handUnderlines_ = ownMeasureDc_ && !measureOnly_ &&
                      GetTextAlign(dc) == (TA_LEFT | TA_TOP | TA_NOUPDATECP) && GetROP2(dc) == R2_COPYPEN &&
                      GetTextCharacterExtra(dc) == 0;
    dpi_ = GetDeviceCaps(measureDc_, LOGPIXELSY);
    // The caller's font stays selected until a piece needs another.
    originalFont_ = static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT));
    selectedFont_ = originalFont_;
  }

  ~MarkupRenderer() {
    // No font of this call stays selected anywhere once it may be deleted.
    if (GetCurrentObject(dc_, OBJ_FONT) != originalFont_) SelectObject(dc_, originalFont_);
    // The kept measuring DC must hold none of this call's fonts either; a
    // DC made for the call goes with it.
    if (!createdMeasureDc_ && measureDc_ != dc_) SelectObject(measureDc_, GetStockObject(SYSTEM_FONT));
    if (originalBrush_) SelectObject(dc_, originalBrush_);
    // The owned fonts, brushes and DC are freed with their members.
  }

  void SetHoveredTarget(const StringW& target) { hovered_ = target; }

  // Lays out (and draws) the text in rc; returns the link count, the
  // largest x reached and the bottom of the text.
  void Run(const RECT& rc, int baseFont) {
    rc_ = rc;
    Cursor cursor;
    cursor.x = rc.left;
    cursor.fonts.push_back(AddEntry(manager_->GetFontEntryById(baseFont)));
    cursor.colors.push_back(color_);
    cursor.spacing.push_back(0);
    maxX_ = rc.left;
    // 64 bits: tall lines near the bottom of a large rectangle must not wrap
    // around past it. Lines are laid out only while y is inside rc.
    long long y = rc.top;
    long long lastBottom = rc.top;
    while (cursor.pos < length_) {
      const int lineStart = cursor.pos;
      const int firstLink = linkCount_;
      // The line grows with what it holds; a line that holds nothing (two
      // line feeds in a row) is as high as the font.
      int lineHeight = 0;
      int lineRight = rc.left;
      const int lineTop = static_cast<int>(y);
      LineEnd end = Layout(&cursor, lineTop, &lineHeight, &lineRight);
      if (lineHeight == 0) lineHeight = FontHeight(cursor) + cursor.spacing.back();
      int offset = 0;
      if (!measureOnly_) {
        if (!singleLine_ && (style_ & (DT_CENTER | DT_RIGHT))) {
          // Multi-line text is aligned line by line, as a whole.
          const int spare = rc.right - lineRight;
          if (spare > 0) offset = (style_ & DT_CENTER) ? spare / 2 : spare;
        }
        EndLine(lineTop, lineHeight, offset);
      }
      const int lineBottom = ClampToInt(y + lineHeight);
      if (end != LineEnd::kText && cursor.inLink) CloseLinkAtLineEnd(&cursor, lineTop, lineHeight);
      for (int i = firstLink; i < linkCount_; ++i) {
        links_[i].bottom = lineBottom;
        links_[i].left += offset;
        links_[i].right += offset;
      }
      if (lineRight > maxX_) maxX_ = lineRight;
      lastBottom = y + lineHeight;
      if (cursor.pos == lineStart && end != LineEnd::kText) {
        // Nothing of the text was taken on this line: never loop on it.
        ++cursor.pos;
      }
      if (end == LineEnd::kText || singleLine_) break;
      y += lineHeight;
      cursor.x = rc.left;
      if (cursor.inLink) cursor.linkStartX = rc.left;
      if (y >= rc.bottom) break;
    }
    if (!pieces_.empty()) DrawQueued(pieces_.size());
    bottom_ = lastBottom > imageBottom_ ? ClampToInt(lastBottom) : imageBottom_;
  }

  int linkCount() const { return linkCount_; }
  int maxX() const { return maxX_; }
  int bottom() const { return bottom_; }

 private:
  int AddEntry(const FontEntry* entry) {
    MarkupFont font;
    if (entry) {
      font.font = entry->font.Get();
      font.face = entry->faceName;
      font.size = entry->size;
      font.bold = entry->bold;
      font.underline = entry->underline;
      font.italic = entry->italic;
    }
    return AddFont(std::move(font));
  }

  int AddFont(MarkupFont font) {
    if (!font.font) font.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    font.facts = FactsFor(font.font);
    font.metrics = font.facts->metrics;
    pool_.push_back(std::move(font));
    return static_cast<int>(pool_.size()) - 1;
  }

  // The font's facts: kept ones when the text is measured on a DC of its
  // own, else measured for this call, on the drawing DC, with the
  // character advances left to GDI.
  FontFacts* FactsFor(HFONT font) {
    LOGFONTW description = {};
    const bool kept =
        ownMeasureDc_ && GetObjectW(font, sizeof(description), &description) == sizeof(description);
    if (kept) {
      for (FontFacts& facts : KeptFacts()) {
        if (facts.dpi == dpi_ && memcmp(&facts.description, &description, sizeof(description)) == 0)
          return &facts;
      }
    }
    FontFacts facts;
    facts.description = description;
    facts.dpi = dpi_;
    SelectMeasureFont(font);
    GetTextMetricsW(measureDc_, &facts.metrics);
    if (!kept) facts.advancesAsked = true;
    std::deque<FontFacts>& into = kept ? KeptFacts() : callFacts_;
    into.push_back(facts);
    return &into.back();
  }

  const MarkupFont& Font(const Cursor& cursor) const { return pool_[cursor.fonts.back()]; }
  int FontHeight(const Cursor& cursor) const {
    const TEXTMETRICW& tm = Font(cursor).metrics;
    return tm.tmHeight + tm.tmExternalLeading;
  }

  // The manager replaces the font of id 30000 when a new variant is added;
  // every use of the current one in this call moves to a private copy first.
  void KeepVariantFontAlive() {
    FontEntry* entry = manager_->GetFontEntryById(kVariantFontId);
    if (!entry || entry == manager_->GetDefaultFontEntry() || !entry->font) return;
    const HFONT doomed = entry->font.Get();
    SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT));
    SelectObject(measureDc_, GetStockObject(DEFAULT_GUI_FONT));
    ForgetSelectedFont();
    for (MarkupFont& font : pool_) {
      if (font.font != doomed || font.copy) continue;
      LOGFONTW description = {};
      font.copy.Reset(GetObjectW(doomed, sizeof(description), &description)
                          ? CreateFontIndirectW(&description)
                          : nullptr);
      if (font.copy) font.font = font.copy.Get();
    }
  }

  // The font of face, size and style from the manager's tables, created
  // under id 30000 when none exists.
  int FindOrCreate(const StringW& face, int size, bool bold, bool underline, bool italic) {
    // A variant used before in this call is taken again, so that the two
    // passes over a line do not create fonts back and forth.
    for (size_t i = 0; i < pool_.size(); ++i) {
      const MarkupFont& font = pool_[i];
      if (font.size == size && font.bold == bold && font.underline == underline && font.italic == italic &&
          font.face == face) {
        return static_cast<int>(i);
      }
    }
    HFONT handle = manager_->FindFont(face, size, bold, underline, italic);
    const int height = manager_->GetDpiScaler() ? manager_->GetDpiScaler()->Scale(size) : size;
    if (!handle) {
      for (const KeptVariant& variant : Variants().list) {
        if (variant.size == size && variant.height == height && variant.bold == bold &&
            variant.underline == underline && variant.italic == italic && variant.face == face) {
          handle = variant.font.Get();
          break;
        }
      }
    }
    if (!handle) {
      KeepVariantFontAlive();
      handle = manager_->AddFont(kVariantFontId, face, size, bold, underline, italic);
      // A copy is kept: the manager drops its own with the next variant.
      LOGFONTW description = {};
      HFONT copy = handle && GetObjectW(handle, sizeof(description), &description)
                       ? CreateFontIndirectW(&description)
                       : nullptr;
      if (copy) {
        Variants().list.push_back(
            KeptVariant{face, size, bold, underline, italic, height, ppx::base::ScopedFont(copy)});
        handle = copy;
      }
    }
    if (!handle) return -1;
    MarkupFont font;
    font.font = handle;
    font.face = face;
    font.size = size;
    font.bold = bold;
    font.underline = underline;
    font.italic = italic;
    return AddFont(std::move(font));
  }

  // Pushes the variant of the current font; the current font itself when it
  // already has the style, so that every closing tag pops what its opening
  // tag pushed.
  void PushVariant(Cursor* cursor, bool bold, bool underline, bool italic) {
    // A reference: the pool is a deque, whose elements stay put as it grows.
    const MarkupFont& current = Font(*cursor);
    if ((!bold || current.bold) && (!underline || current.underline) && (!italic || current.italic)) {
      cursor->fonts.push_back(cursor->fonts.back());
      return;
    }
    const int index = FindOrCreate(current.face, current.size, current.bold || bold,
                                   current.underline || underline, current.italic || italic);
    cursor->fonts.push_back(index >= 0 ? index : cursor->fonts.back());
  }

  void PopFont(Cursor* cursor) {
    if (cursor->fonts.size() <= 1) return;  // never below the base font
    const MarkupFont& leaving = Font(*cursor);
    cursor->fonts.pop_back();
    const MarkupFont& back = Font(*cursor);
    if (leaving.italic && !back.italic) {
      // Leave room for the italic overhang.
      ABC abc = {};
      SelectMeasureFont(leaving.font);
      if (GetCharABCWidthsW(measureDc_, L' ', L' ', &abc)) cursor->x += abc.abcC / 2;
    }
  }

  // Parses a tag at pos (an opening bracket). False when the text there is
  // not a tag.
  bool ParseTag(int pos, Tag* tag) const {
    int i = pos + 1;
    if (i < length_ && text_[i] == L'/') {
      tag->closing = true;
      ++i;
    }
    if (i >= length_ || !IsLowerLetter(text_[i])) return false;
    tag->letter = text_[i++];
    if (!tag->closing && (i >= length_ || !(text_[i] == L' ' || IsTagClose(text_[i])))) return false;
    // Past the last closing bracket no tag ends: no scan for one.
    if (i > lastClose_) return false;
    int close = i;
    while (close < length_ && !IsTagClose(text_[close])) ++close;
    if (close >= length_) return false;
    int from = i;
    while (from < close && text_[from] == L' ') ++from;
    int to = close;
    while (to > from && text_[to - 1] == L' ') --to;
    tag->text = text_ + from;
    tag->length = to - from;
    if (!tag->closing && (tag->letter == L'f' || tag->letter == L'i'))
      tag->argument = StringW(tag->text, tag->length);
    tag->end = close + 1;
    return true;
  }

  // Index of the closing raw tag at or after pos, or -1.
  // The answer is remembered: a long raw run asks once per word, and the
  // first closing tag after pos is the same for every pos up to it.
  int FindRawEnd(int pos) {
    if (rawFrom_ >= 0 && rawFrom_ <= pos && (rawAt_ < 0 || rawAt_ >= pos)) return rawAt_;
    rawFrom_ = pos;
    rawAt_ = -1;
    for (int i = pos; i + 2 < length_; ++i) {
      if (IsTagOpen(text_[i]) && text_[i + 1] == L'/' && text_[i + 2] == L'r') {
        int close = i + 3;
        while (close < length_ && !IsTagClose(text_[close])) ++close;
        if (close < length_) rawAt_ = i;
        // Unclosed, no tag ends after it, so no later one closes either:
        // one scan to the end, not one per unclosed tag.
        break;
      }
    }
    return rawAt_;
  }

  // A font in the measuring DC (which may be the drawing DC).
  void SelectMeasureFont(HFONT font) {
    if (font != measureFont_) {
      SelectObject(measureDc_, font);
      measureFont_ = font;
      if (measureDc_ == dc_) selectedFont_ = font;
    }
  }

  // After something else selected a font into the DCs.
  void ForgetSelectedFont() {
    selectedFont_ = nullptr;
    measureFont_ = nullptr;
  }

  // The font's advances for the cached characters, asked once; null when
  // measuring is left to GDI (a DC that maps or transforms, whose extents
  // are rounded as a whole).
  const int* Advances(int index) {
    FontFacts& facts = *pool_[index].facts;
    if (!facts.advancesAsked) {
      facts.advancesAsked = true;
      facts.advances.resize(kLastCached - kFirstCached + 1);
      SelectMeasureFont(pool_[index].font);
      if (!GetCharWidth32W(measureDc_, kFirstCached, kLastCached, facts.advances.data()))
        facts.advances.clear();
    }
    return facts.advances.empty() ? nullptr : facts.advances.data();
  }

  // The extent of `count` characters in the pool's font `index`, as
  // GetTextExtentExPointW gives it; with `fit`, how many characters fit in
  // `maxExtent`.
  int Measure(int index, const wchar_t* text, int count, int maxExtent, int* fit) {
    measureFailed_ = false;
    if (count <= 0) {
      if (fit) *fit = 0;
      return 0;
    }
    if (const int* advances = Advances(index)) {
      int width = 0;
      int fits = 0;
      int i = 0;
      for (; i < count && IsCached(text[i]); ++i) {
        const int advance = advances[text[i] - kFirstCached];
        width += advance;
        if (width <= maxExtent && fits == i) fits = i + 1;
      }
      if (i == count) {
        if (fit) *fit = fits;
        return width;
      }
    }
    SelectMeasureFont(pool_[index].font);
    SIZE size = {0, 0};
    int fits = 0;
    if (!GetTextExtentExPointW(measureDc_, text, count, maxExtent, fit ? &fits : nullptr, nullptr, &size)) {
      measureFailed_ = true;  // taken as fitting whole, and 0 wide
      if (fit) *fit = count;
      return 0;
    }
    if (fit) *fit = fits;
    return size.cx;
  }

  int TextWidth(const Cursor& cursor, const wchar_t* text, int count) {
    return Measure(cursor.fonts.back(), text, count, 0, nullptr);
  }

  // Queues a piece of text at x (before the line's alignment) for the
  // line's end, when its height is known.
  void DrawPiece(const Cursor& cursor, int x, const wchar_t* text, int count, int width) {
    if (measureOnly_ || count <= 0) return;
    // A blank shows only through an underline or a selection background.
    if (count == 1 && text[0] == L' ' && !cursor.selected && !Font(cursor).underline) return;
    pieces_.push_back(Piece{cursor.fonts.back(), ToColorRef(cursor.colors.back()), cursor.selected, x, 0,
                            text, count, width});
  }

  // At a line's end: draws its images, and places its text, which waits to
  // be drawn with the lines after it. Text is drawn font by font, since
  // selecting a font into a DIB section's DC costs more than drawing a
  // word, and a line of tagged text holds several fonts. Lines are drawn
  // together only while they do not overlap, so that every pixel is drawn
  // in the same order as line by line; each piece is drawn on its own, at
  // the place the layout gave it (a call for several pieces would place
  // their glyphs differently).
  void EndLine(int lineTop, int lineHeight, int offset) {
    if (!images_.empty() && queuedBottom_ > lineTop) DrawQueued(lineFirst_);
    for (const PendingImage& image : images_) {
      int top = lineTop + lineHeight - image.height;
      if (image.height < lineHeight) top = lineTop + (lineHeight - image.height) / 2;
      const RECT dest = {image.x + offset, top, image.x + offset + image.width, top + image.height};
      const RECT source = {image.width * image.frame, 0, image.width * (image.frame + 1), image.height};
      CDrawEngine::BlitImage(dc_, image.bitmap, dest, rc_, source, RECT{0, 0, 0, 0}, image.alpha, 255);
    }
    images_.clear();
    long long top = LLONG_MAX;
    long long bottom = LLONG_MIN;
    for (size_t i = lineFirst_; i < pieces_.size(); ++i) {
      Piece& piece = pieces_[i];
      const int height = pool_[piece.font].metrics.tmHeight;
      piece.x += offset;
      piece.y = lineTop + lineHeight - height;
      top = (std::min)(top, static_cast<long long>(piece.y));
      bottom = (std::max)(bottom, static_cast<long long>(piece.y) + height);
    }
    if (lineFirst_ > 0 && top < queuedBottom_) DrawQueued(lineFirst_);
    if (bottom > queuedBottom_) queuedBottom_ = bottom;
    lineFirst_ = pieces_.size();
  }

  // Draws the first `count` queued pieces, font by font, each font's in
  // their order, and drops them from the queue.
  void DrawQueued(size_t count) {
    for (size_t first = 0; first < count; ++first) {
      if (pieces_[first].count == 0) continue;  // drawn with an earlier font
      const int font = pieces_[first].font;
      const int plain = PlainTwin(font);
      for (size_t i = first; i < count; ++i) {
        Piece& piece = pieces_[i];
        if (piece.count == 0 || piece.font != font) continue;
        const bool byHand = plain >= 0 && !piece.selected && AllCached(piece.text, piece.count);
        SelectDrawFont(pool_[byHand ? plain : font].font);
        if (piece.color != selectedColor_) {
          SetTextColor(dc_, piece.color);
          selectedColor_ = piece.color;
        }
        const int mode = piece.selected ? OPAQUE : TRANSPARENT;
        if (mode != selectedMode_) {
          SetBkMode(dc_, mode);
          selectedMode_ = mode;
        }
        TextOutW(dc_, piece.x, piece.y, piece.text, piece.count);
        if (byHand) {
          const FontFacts& facts = *pool_[font].facts;
          SelectBrush(piece.color);
          PatBlt(dc_, piece.x, piece.y + facts.underlineTop, piece.width, facts.underlineHeight, PATCOPY);
        }
        piece.count = 0;
      }
    }
    pieces_.erase(pieces_.begin(), pieces_.begin() + static_cast<std::ptrdiff_t>(count));
    lineFirst_ -= count;
    queuedBottom_ = LLONG_MIN;
    for (size_t i = 0; i < lineFirst_; ++i) {
      queuedBottom_ = (std::max)(
          queuedBottom_, static_cast<long long>(pieces_[i].y) + pool_[pieces_[i].font].metrics.tmHeight);
    }
  }

  static bool AllCached(const wchar_t* text, int count) {
    for (int i = 0; i < count; ++i) {
      if (!IsCached(text[i])) return false;
    }
    return true;
  }

  // A brush of the colour in the drawing DC (FillRect without selecting
  // it again for every word); the caller's brush is put back at the end.
  void SelectBrush(COLORREF color) {
    if (color == brushColor_) return;
    HBRUSH brush = nullptr;
    for (const auto& kept : brushes_) {
      if (kept.first == color) brush = kept.second.Get();
    }
    if (!brush) {
      brush = CreateSolidBrush(color);
      if (!brush) return;
      brushes_.emplace_back(color, ppx::base::ScopedBrush(brush));
    }
    const HGDIOBJ old = SelectObject(dc_, brush);
    if (!originalBrush_) originalBrush_ = old;
    brushColor_ = color;
  }

  // GDI underlines a string by filling a rectangle after its glyphs, and
  // under Wine that costs twice the string itself. So an underlined font's
  // text is drawn with the same font without the underline, when the call
  // holds it, and the rectangle filled here: the pool index of that font,
  // or -1 where GDI is left to underline.
  int PlainTwin(int index) {
    MarkupFont& font = pool_[index];
    if (font.plain != -2) return font.plain;
    font.plain = -1;
    FontFacts& facts = *font.facts;
    if (!handUnderlines_ || !font.metrics.tmUnderlined || font.metrics.tmStruckOut ||
        facts.handUnderline < 0 || !Advances(index))
      return -1;
    LOGFONTW description = facts.description;
    description.lfUnderline = FALSE;
    for (size_t i = 0; i < pool_.size(); ++i) {
      if (pool_[i].facts->dpi != dpi_ ||
          memcmp(&pool_[i].facts->description, &description, sizeof(description)) != 0)
        continue;
      if (facts.handUnderline == 0) facts.handUnderline = CheckUnderline(index, static_cast<int>(i)) ? 1 : -1;
      if (facts.handUnderline > 0) font.plain = static_cast<int>(i);
      break;
    }
    return font.plain;
  }

  // Finds the rows GDI underlines with the font `underlined` (the ink of an
  // underlined blank) and checks, on a scratch surface, that a sample drawn
  // with the font `plain` plus those rows filled is the same, pixel for
  // pixel, as the sample drawn by GDI.
  bool CheckUnderline(int underlined, int plain) {
    static const wchar_t kSample[] = L"Wg_j fly";
    const int sampleCount = static_cast<int>(wcslen(kSample));
    const int* advances = Advances(underlined);
    const TEXTMETRICW& metrics = pool_[underlined].metrics;
    if (!advances || pool_[plain].metrics.tmHeight != metrics.tmHeight) return false;
    int sampleWidth = 0;
    for (int i = 0; i < sampleCount; ++i) sampleWidth += advances[kSample[i] - kFirstCached];
    const int blankWidth = advances[0];
    const int width = sampleWidth + metrics.tmMaxCharWidth + 8;
    const int height = metrics.tmHeight * 2 + 8;
    if (blankWidth <= 0 || width > 4096 || height > 4096) return false;
    void* bits[2] = {nullptr, nullptr};
    const ppx::base::ScopedBitmap bitmaps[2] = {
        ppx::base::ScopedBitmap(ppx::base::CreateDib32(nullptr, width, height, &bits[0])),
        ppx::base::ScopedBitmap(ppx::base::CreateDib32(nullptr, width, height, &bits[1]))};
    const ppx::base::ScopedCreateDC scratchDc(CreateCompatibleDC(nullptr));
    const COLORREF color = RGB(0x20, 0x50, 0x80);
    const ppx::base::ScopedBrush brush(CreateSolidBrush(color));
    if (!bitmaps[0] || !bitmaps[1] || !scratchDc || !brush) return false;
    HDC scratch = scratchDc.Get();
    bool same = false;
    const size_t bytes = static_cast<size_t>(width) * height * 4;
    auto* gdi = static_cast<DWORD*>(bits[0]);
    auto* hand = static_cast<DWORD*>(bits[1]);
    memset(gdi, 0xFF, bytes);
    memset(hand, 0xFF, bytes);
    // Undone before the objects above go, whatever is selected meanwhile.
    const ppx::base::ScopedSelectObject selectBitmap(scratch, bitmaps[0].Get());
    const ppx::base::ScopedSelectObject selectFont(scratch, pool_[underlined].font);
    SetBkMode(scratch, TRANSPARENT);
    SetTextColor(scratch, color);
    // The blank's ink is the underline alone.
    TextOutW(scratch, 1, 1, L" ", 1);
    GdiFlush();
    int top = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (gdi[y * width + x] == 0xFFFFFFFF) continue;
        if (top < 0) top = y;
        bottom = y + 1;
      }
    }
    if (top > 0) {
      const int rowsTop = top - 1;
      const int rowsHeight = bottom - top;
      memset(gdi, 0xFF, bytes);
      TextOutW(scratch, 1, 1, L" ", 1);
      TextOutW(scratch, 1, height / 2, kSample, sampleCount);
      SelectObject(scratch, bitmaps[1].Get());
      SelectObject(scratch, pool_[plain].font);
      TextOutW(scratch, 1, height / 2, kSample, sampleCount);
      const RECT blank = {1, 1 + rowsTop, 1 + blankWidth, 1 + rowsTop + rowsHeight};
      const RECT sample = {1, height / 2 + rowsTop, 1 + sampleWidth, height / 2 + rowsTop + rowsHeight};
      FillRect(scratch, &blank, brush.Get());
      FillRect(scratch, &sample, brush.Get());
      GdiFlush();
      same = memcmp(gdi, hand, bytes) == 0;
      FontFacts& facts = *pool_[underlined].facts;
      facts.underlineTop = rowsTop;
      facts.underlineHeight = rowsHeight;
    }
    return same;
  }

  void SelectDrawFont(HFONT font) {
    if (font != selectedFont_) {
      SelectObject(dc_, font);
      selectedFont_ = font;
      if (measureDc_ == dc_) measureFont_ = selectedFont_;
    }
  }

  // Places a run of text (a word or a single blank); true when it
  // overflowed and ended the line.
  bool PlaceRun(Cursor* cursor, int count) {
    const wchar_t* run = text_ + cursor->pos;
    const int font = cursor->fonts.back();
    const bool atLineStart = cursor->x == rc_.left;
    int available = rc_.right - cursor->x;
    if (available < 0) available = 0;
    int fit = count;
    int width = 0;
    if (count == 1 && run[0] == L' ') {
      // Blanks are the most frequent run; their width is kept per font.
      FontFacts& facts = *pool_[font].facts;
      if (facts.blankWidth < 0) facts.blankWidth = Measure(font, run, 1, 0, nullptr);
      width = facts.blankWidth;
      fit = width <= available ? 1 : 0;
    } else {
      width = Measure(font, run, count, available, &fit);
    }
    if (fit >= count) {
      DrawPiece(*cursor, cursor->x, run, count, width);
      cursor->x += width;
      cursor->pos += count;
      return false;
    }
    // The character that overflows is kept only at the start of a line.
    int keep = atLineStart ? fit + 1 : fit;
    if (style_ & DT_WORDBREAK) {
      int boundary = 0;
      for (int i = keep; i > 0; --i) {
        if (run[i - 1] == L' ' || !IsAsciiLetter(run[i - 1])) {
          boundary = i;
          break;
        }
      }
      if (boundary > 0) {
        keep = boundary;
      } else if (!atLineStart) {
        keep = 0;  // the whole word moves to the next line
      }
    }
    const bool ellipsis = (style_ & DT_END_ELLIPSIS) != 0;
    static const wchar_t kDots[] = L"...";
    if (ellipsis) {
      keep = keep >= 2 ? keep - 2 : 0;
      // Fewer still when the dots would not fit after the kept part.
      int withDots = 0;
      const int room = available - TextWidth(*cursor, kDots, 3);
      if (room <= 0) {
        withDots = 0;
      } else {
        Measure(font, run, count, room, &withDots);
        if (measureFailed_) withDots = 0;
      }
      if (withDots < keep) keep = withDots;
    }
    // A line that cannot hold one character still takes one.
    if (atLineStart && keep == 0) keep = 1;
    if (keep > count) keep = count;
    const int kept = TextWidth(*cursor, run, keep);
    DrawPiece(*cursor, cursor->x, run, keep, kept);
    cursor->x += kept;
    cursor->pos += keep;
    if (ellipsis) {
      const int dots = TextWidth(*cursor, kDots, 3);
      DrawPiece(*cursor, cursor->x, kDots, 3, dots);
      cursor->x += dots;
    }
    return true;
  }

  // Text drawn from the escapes or a bracket that opens no tag.
  void PlaceLiteral(Cursor* cursor, const wchar_t* ch, int advance, int* lineHeight) {
    GrowLine(*cursor, lineHeight);
    const int width = TextWidth(*cursor, ch, 1);
    DrawPiece(*cursor, cursor->x, ch, 1, width);
    cursor->x += width;
    cursor->pos += advance;
  }

  // Records the rectangle of an open link that runs to the line's end and
  // moves it to the next slot for the next line.
  void CloseLinkAtLineEnd(Cursor* cursor, int lineTop, int lineHeight) {
    if (linkCount_ < capacity_) {
      int right = cursor->x < rc_.right ? cursor->x : rc_.right;
      links_[linkCount_] = RECT{cursor->linkStartX, lineTop, right, lineTop + lineHeight};
      ++linkCount_;
      if (linkCount_ < capacity_)
        targets_[linkCount_] = StringW(cursor->linkTarget, cursor->linkTargetLength);
    }
  }

  DWORD LinkColor(const wchar_t* target, int length) const {
    if (!hovered_.IsEmpty() && hovered_.GetLength() == length &&
        wmemcmp(hovered_.GetData(), target, static_cast<size_t>(length)) == 0)
      return manager_->GetDefaultLinkHoverColor();
    if (color_ != 0) return color_;
    return manager_->GetDefaultLinkColor();
  }

  // An image tag: "name [frames [frame]]" or key='value' pairs.
  bool PlaceImage(Cursor* cursor, const StringW& argument, int lineTop, int* lineHeight) {
    StringW name;
    StringW type;
    int frames = 1;
    int frame = 0;
    if (argument.Find(StringW(L"file='")) >= 0 || argument.Find(StringW(L"res='")) >= 0) {
      int i = 0;
      const int n = argument.GetLength();
      while (i < n) {
        while (i < n && argument.GetAt(i) == L' ') ++i;
        const int keyStart = i;
        while (i < n && argument.GetAt(i) != L'=' && argument.GetAt(i) != L' ') ++i;
        const StringW key = argument.Mid(keyStart, i - keyStart);
        while (i < n && argument.GetAt(i) == L' ') ++i;
        if (i >= n || argument.GetAt(i) != L'=') break;
        ++i;
        while (i < n && argument.GetAt(i) == L' ') ++i;
        if (i >= n || argument.GetAt(i) != L'\'') break;
        const int valueStart = ++i;
        while (i < n && argument.GetAt(i) != L'\'') ++i;
        if (i >= n) break;
        const StringW value = argument.Mid(valueStart, i - valueStart);
        ++i;
        if (key == StringW(L"file") || key == StringW(L"res")) {
          name = value;
        } else if (key == StringW(L"restype")) {
          type = value;
        }
      }
    } else {
      const int space = argument.Find(L' ');
      name = space < 0 ? argument : argument.Left(space);
      if (space >= 0) {
        const wchar_t* rest = argument.GetData() + space + 1;
        wchar_t* next = nullptr;
        frames = static_cast<int>(wcstol(rest, &next, 10));
        if (frames < 1) frames = 1;
        if (next && *next) {
          frame = static_cast<int>(wcstol(next, nullptr, 10));
          if (frame < 0 || frame >= frames) frame = 0;
        }
      }
    }
    if (name.IsEmpty()) return false;
    ImageData* image = manager_->GetOrLoadImage(name, type.IsEmpty() ? nullptr : type.GetData());
    if (!image || !image->bitmap) return false;
    const int width = image->width / frames;
    const int height = image->height;
    if (cursor->x + width > rc_.right && cursor->x != rc_.left && !singleLine_) return true;  // next line
    if (height > *lineHeight) *lineHeight = height;
    // Drawn when the line ends, placed in the line's final height.
    if (!measureOnly_ && width > 0) {
      images_.push_back(
          PendingImage{image->bitmap.Get(), image->hasAlpha != 0, cursor->x, width, height, frame});
    }
    if (lineTop + height > imageBottom_) imageBottom_ = lineTop + height;
    cursor->x += width;
    return false;
  }

  void GrowLine(const Cursor& cursor, int* lineHeight) const {
    const int height = FontHeight(cursor) + cursor.spacing.back();
    if (height > *lineHeight) *lineHeight = height;
  }

  // Handles a tag; true when it ends the line (the tag is then taken, or
  // left for the next line when it must start there).
  bool ApplyTag(Cursor* cursor, const Tag& tag, int lineTop, int* lineHeight, bool* consumed) {
    *consumed = true;
    return tag.closing ? CloseTag(cursor, tag, lineTop, lineHeight, consumed)
                       : OpenTag(cursor, tag, lineTop, lineHeight, consumed);
  }

  bool CloseTag(Cursor* cursor, const Tag& tag, int lineTop, int* lineHeight, bool* consumed) {
    switch (tag.letter) {
      case L'a':
        if (cursor->inLink) {
          if (linkCount_ < capacity_) {
            links_[linkCount_] = RECT{cursor->linkStartX, lineTop, cursor->x, lineTop + *lineHeight};
            ++linkCount_;
          }
          cursor->inLink = false;
        }
        if (cursor->colors.size() > 1) cursor->colors.pop_back();
        PopFont(cursor);
        break;
      case L'b':
      case L'f':
      case L'i':
      case L'u':
        PopFont(cursor);
        break;
      case L'c':
        if (cursor->colors.size() > 1) cursor->colors.pop_back();
        break;
      case L'p':
        if (cursor->x != rc_.left) {
          *consumed = false;
          return true;
        }
        if (cursor->spacing.size() > 1) cursor->spacing.pop_back();
        break;
      case L'r':
        cursor->raw = false;
        break;
      case L's':
        cursor->selected = false;
        break;
      default:
        break;
    }
    return false;
  }

  bool OpenTag(Cursor* cursor, const Tag& tag, int lineTop, int* lineHeight, bool* consumed) {
    switch (tag.letter) {
      case L'a':
        OpenLink(cursor, tag);
        GrowLine(*cursor, lineHeight);
        break;
      case L'b':
        PushVariant(cursor, true, false, false);
        GrowLine(*cursor, lineHeight);
        break;
      case L'c': {
        wchar_t buffer[32];
        StringW spill;
        const wchar_t* digits = Terminated(tag, buffer, &spill);
        if (*digits == L'#') ++digits;
        cursor->colors.push_back(static_cast<DWORD>(wcstoul(digits, nullptr, 16)));
        break;
      }
      case L'f':
        OpenFont(cursor, tag);
        GrowLine(*cursor, lineHeight);
        break;
      case L'i':
        if (tag.argument.IsEmpty()) {
          PushVariant(cursor, false, false, true);
          GrowLine(*cursor, lineHeight);
        } else if (PlaceImage(cursor, tag.argument, lineTop, lineHeight)) {
          *consumed = false;  // starts the next line
          return true;
        }
        break;
      case L'n':
        if (!singleLine_) return true;
        break;
      case L'p':
        if (cursor->x != rc_.left) {
          *consumed = false;
          return true;
        }
        cursor->spacing.push_back(ClampSpacing(TagNumber(tag)));
        GrowLine(*cursor, lineHeight);
        break;
      case L'r':
        cursor->raw = true;
        break;
      case L's':
        cursor->selected = true;
        break;
      case L'u':
        PushVariant(cursor, false, true, false);
        GrowLine(*cursor, lineHeight);
        break;
      case L'x':
        cursor->x += static_cast<int>(TagNumber(tag));
        break;
      case L'y': {
        const int height = static_cast<int>(TagNumber(tag));
        if (height > *lineHeight) *lineHeight = height;
        break;
      }
      default:
        break;
    }
    return false;
  }

  // The tag's argument read as a decimal number (0 when it is none).
  static long TagNumber(const Tag& tag) {
    wchar_t buffer[32];
    StringW spill;
    return wcstol(Terminated(tag, buffer, &spill), nullptr, 10);
  }

  void OpenLink(Cursor* cursor, const Tag& tag) {
    if (linkCount_ < capacity_) targets_[linkCount_] = StringW(tag.text, tag.length);
    cursor->inLink = true;
    cursor->linkStartX = cursor->x;
    cursor->linkTarget = tag.text;
    cursor->linkTargetLength = tag.length;
    cursor->colors.push_back(LinkColor(tag.text, tag.length));
    PushVariant(cursor, false, true, false);
  }

  // <f id> takes the manager's font of that id; <f face size style...> finds
  // or creates the variant; a font that cannot be had keeps the current one.
  void OpenFont(Cursor* cursor, const Tag& tag) {
    const wchar_t* arg = tag.argument.GetData();
    int index = -1;
    if (*arg >= L'0' && *arg <= L'9') {
      index = AddEntry(manager_->GetFontEntryById(static_cast<int>(wcstol(arg, nullptr, 10))));
    } else if (*arg) {
      const int space = tag.argument.Find(L' ');
      const StringW face = space < 0 ? tag.argument : tag.argument.Left(space);
      StringW rest = space < 0 ? StringW() : tag.argument.Mid(space + 1);
      int size = 10;
      if (!rest.IsEmpty() && rest.GetAt(0) >= L'0' && rest.GetAt(0) <= L'9') {
        size = static_cast<int>(wcstol(rest.GetData(), nullptr, 10));
      }
      rest.MakeLower();
      index = FindOrCreate(face, size, rest.Find(StringW(L"bold")) >= 0,
                           rest.Find(StringW(L"underline")) >= 0, rest.Find(StringW(L"italic")) >= 0);
    }
    cursor->fonts.push_back(index >= 0 ? index : cursor->fonts.back());
  }

  // How many characters of a run are taken at most: every character is at
  // least a pixel wide, so more than the room left plus two never fit. A
  // run without blanks thousands of characters long is then scanned and
  // measured a piece at a time, not whole again on every line.
  int MeasureCap(const Cursor& cursor) const {
    const long long room = static_cast<long long>(rc_.right) - cursor.x;
    return static_cast<int>((std::max)(0LL, (std::min)(room, static_cast<long long>(length_)))) + 2;
  }

  // Lays out one line from the cursor. The first pass (draw false) grows
  // lineHeight and records links; the second draws with the final height.
  LineEnd Layout(Cursor* cursor, int lineTop, int* lineHeight, int* lineRight) {
    LineEnd end = LineEnd::kText;
    while (cursor->pos < length_) {
      const wchar_t ch = text_[cursor->pos];
      if (ch == L'\n') {
        ++cursor->pos;
        end = LineEnd::kLineFeed;
        break;
      }
      if (cursor->raw) {
        const int rawEnd = FindRawEnd(cursor->pos);
        if (rawEnd == cursor->pos) {
          Tag tag;
          ParseTag(cursor->pos, &tag);
          cursor->pos = tag.end;
          cursor->raw = false;
          continue;
        }
        const int limit = (std::min)(rawEnd < 0 ? length_ : rawEnd, cursor->pos + MeasureCap(*cursor));
        int count = 1;
        if (ch != L' ') {
          while (cursor->pos + count < limit && text_[cursor->pos + count] != L' ' &&
                 text_[cursor->pos + count] != L'\n') {
            ++count;
          }
        }
        GrowLine(*cursor, lineHeight);
        if (PlaceRun(cursor, count)) {
          if (cursor->x > *lineRight) *lineRight = cursor->x;
          end = LineEnd::kOverflow;
          break;
        }
        if (cursor->x > *lineRight) *lineRight = cursor->x;
        continue;
      }
      if (IsTagOpen(ch)) {
        const wchar_t next = cursor->pos + 1 < length_ ? text_[cursor->pos + 1] : 0;
        const wchar_t after = cursor->pos + 2 < length_ ? text_[cursor->pos + 2] : 0;
        // Escapes: "<{>" and "<}>" draw the brace, "{<}" and "{>}" the angle.
        if ((ch == L'<' && (next == L'{' || next == L'}') && after == L'>') ||
            (ch == L'{' && (next == L'<' || next == L'>') && after == L'}')) {
          PlaceLiteral(cursor, text_ + cursor->pos + 1, 3, lineHeight);
          if (cursor->x > *lineRight) *lineRight = cursor->x;
          continue;
        }
        Tag tag;
        if (ParseTag(cursor->pos, &tag)) {
          const int tagStart = cursor->pos;
          cursor->pos = tag.end;
          bool consumed = true;
          const bool ends = ApplyTag(cursor, tag, lineTop, lineHeight, &consumed);
          if (!consumed) cursor->pos = tagStart;
          if (cursor->x > *lineRight) *lineRight = cursor->x;
          if (ends) {
            end = LineEnd::kBreak;
            break;
          }
          continue;
        }
        PlaceLiteral(cursor, text_ + cursor->pos, 1, lineHeight);
        if (cursor->x > *lineRight) *lineRight = cursor->x;
        continue;
      }
      int count = 1;
      if (ch != L' ') {
        const int limit = (std::min)(length_, cursor->pos + MeasureCap(*cursor));
        while (cursor->pos + count < limit) {
          const wchar_t c = text_[cursor->pos + count];
          if (c == L' ' || c == L'\n' || IsTagOpen(c)) break;
          ++count;
        }
      }
      GrowLine(*cursor, lineHeight);
      if (PlaceRun(cursor, count)) {
        if (cursor->x > *lineRight) *lineRight = cursor->x;
        end = LineEnd::kOverflow;
        break;
      }
      if (cursor->x > *lineRight) *lineRight = cursor->x;
    }
    return end;
  }

  HDC dc_;
  CPaintManagerUI* manager_;
  const wchar_t* text_;
  int length_;
  DWORD color_;
  RECT* links_;
  StringW* targets_;
  int capacity_;
  UINT style_;
  bool measureOnly_;
  bool singleLine_;
  RECT rc_ = {0, 0, 0, 0};
  std::deque<MarkupFont> pool_;
  // Text waiting to be drawn (lines that do not overlap), and the images of
  // the line being laid out.
  std::vector<Piece> pieces_;
  size_t lineFirst_ = 0;                // the first piece of that line
  long long queuedBottom_ = LLONG_MIN;  // the lowest bottom of the earlier lines' pieces
  std::vector<PendingImage> images_;
  int dpi_ = 0;                                 // of the measuring DC
  std::deque<FontFacts> callFacts_;             // facts not kept between calls
  bool measureFailed_ = false;                  // whether the last Measure's GDI call failed
  bool ownMeasureDc_ = false;                   // measuring on a DC other than the drawing DC
  ppx::base::ScopedCreateDC createdMeasureDc_;  // made for this call
  HDC measureDc_ = nullptr;                     // the kept or created DC, or the drawing DC
  HFONT originalFont_ = nullptr;                // the caller's, restored at the end
  HFONT measureFont_ = nullptr;
  HFONT selectedFont_ = nullptr;
  COLORREF selectedColor_ = CLR_INVALID;
  int selectedMode_ = -1;
  bool handUnderlines_ = false;                                       // whether underlines may be filled here
  std::vector<std::pair<COLORREF, ppx::base::ScopedBrush>> brushes_;  // made by this call, by colour
  COLORREF brushColor_ = CLR_INVALID;  // of the brush selected into the drawing DC
  HGDIOBJ originalBrush_ = nullptr;    // the caller's, once another is selected
  int lastClose_ = -1;                 // index of the text's last closing bracket, or -1
  int rawFrom_ = -1;                   // FindRawEnd's last search start and answer
  int rawAt_ = -1;
  StringW hovered_;
  int linkCount_ = 0;
  int maxX_ = 0;
  int bottom_ = 0;
  int imageBottom_ = 0;
};

}  // namespace

void CDrawEngine::DrawMarkupText(HDC dc, CPaintManagerUI* manager, RECT& rc, const StringW& text, DWORD color,
                                 RECT* links, StringW* linkTargets, int& linkCount, int font, UINT style) {
  const int capacity = linkCount;
  linkCount = 0;
  if (!dc || !manager || text.IsEmpty() || IsRectEmpty(&rc)) return;
  TrimKeptFonts();
  const bool measureOnly = (style & DT_CALCRECT) != 0;

  // The link under the mouse in the previous paint draws in the hover colour.
  StringW hovered;
  if (links && linkTargets) {
    const POINT mouse = manager->GetMousePos();
    for (int i = 0; i < capacity; ++i) {
      if (PtInRect(&links[i], mouse)) {
        hovered = linkTargets[i];
        break;
      }
    }
  }

  RECT area = rc;
  ClipRegion clip;
  if (!measureOnly) CDrawEngine::ClipRect(dc, rc, clip);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldText = SetTextColor(dc, ToColorRef(color));
  const COLORREF oldBack = SetBkColor(dc, ToColorRef(manager->GetDefaultSelectedBkColor()));

  if (!measureOnly && (style & kAlignFlags)) {
    const bool singleLine = (style & DT_SINGLELINE) != 0;
    // Wrapped text is measured at its own width so that its height is right.
    RECT measured = singleLine ? RECT{0, 0, 9999, 100} : RECT{0, 0, rc.right - rc.left, 9999};
    int none = 0;
    DrawMarkupText(dc, manager, measured, text, color, nullptr, nullptr, none, font,
                   (style & ~kAlignFlags) | DT_CALCRECT);
    const int width = measured.right - measured.left;
    const int height = measured.bottom - measured.top;
    if (singleLine) {
      if (style & DT_CENTER) {
        area.left += ((rc.right - rc.left) - width) / 2;
      } else if (style & DT_RIGHT) {
        area.left = rc.right - width;
      }
    }
    if (style & DT_VCENTER) {
      area.top += ((rc.bottom - rc.top) - height) / 2;
    } else if (style & DT_BOTTOM) {
      area.top = rc.bottom - height;
    }
  }

  MarkupRenderer renderer(dc, manager, text, color, links, linkTargets, capacity, style);
  renderer.SetHoveredTarget(hovered);
  renderer.Run(area, font);
  linkCount = renderer.linkCount();
  if (measureOnly) {
    rc.right = renderer.maxX() < rc.right ? renderer.maxX() : rc.right;
    rc.bottom = renderer.bottom();
  }

  SetBkColor(dc, oldBack);
  SetTextColor(dc, oldText);
  SetBkMode(dc, oldMode);
}

}  // namespace Dovra
