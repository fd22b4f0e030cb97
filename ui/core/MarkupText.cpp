// Markup text: inline tags drawn with GDI, line by line. When drawing, each
// line is laid out twice: a first pass learns its height and records the
// link rectangles, the second draws with that height from the same start
// state.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <deque>
#include <vector>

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

// A font on the stack. Fonts of the paint manager are borrowed; a font that
// the manager was about to replace while it was still in use here is copied
// and owned by the call.
struct MarkupFont {
  HFONT font = nullptr;
  bool owned = false;
  TEXTMETRICW metrics = {};
  int blankWidth = -1;  // measured on first use
  StringW face;
  int size = 0;
  bool bold = false;
  bool underline = false;
  bool italic = false;
};

// One parsed tag.
struct Tag {
  wchar_t letter = 0;
  bool closing = false;
  StringW argument;
  int end = 0;  // index after the tag
};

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
  StringW linkTarget;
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
    // Text is measured on a plain memory DC of its own: selecting fonts into
    // a DIB section's DC, done at every change of style, costs several times
    // more. Only a DC with the default mapping measures the same.
    if (GetMapMode(dc) == MM_TEXT && GetGraphicsMode(dc) == GM_COMPATIBLE)
      ownMeasureDc_ = CreateCompatibleDC(dc);
    measureDc_ = ownMeasureDc_ ? ownMeasureDc_ : dc;
  }

  ~MarkupRenderer() {
    if (ownMeasureDc_) DeleteDC(ownMeasureDc_);
    for (MarkupFont& font : pool_) {
      if (font.owned) DeleteObject(font.font);
    }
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
      Cursor start = cursor;
      // The line grows with what it holds; a line that holds nothing (two
      // line feeds in a row) is as high as the font.
      int lineHeight = 0;
      int lineRight = rc.left;
      const int lineTop = static_cast<int>(y);
      LineEnd end = Layout(&cursor, lineTop, &lineHeight, false, 0, &lineRight);
      if (lineHeight == 0) lineHeight = FontHeight(cursor) + cursor.spacing.back();
      int offset = 0;
      if (!measureOnly_) {
        if (!singleLine_ && (style_ & (DT_CENTER | DT_RIGHT))) {
          // Multi-line text is aligned line by line, as a whole.
          const int spare = rc.right - lineRight;
          if (spare > 0) offset = (style_ & DT_CENTER) ? spare / 2 : spare;
        }
        cursor = start;
        int unused = 0;
        Layout(&cursor, lineTop, &lineHeight, true, offset, &unused);
        FlushLine();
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
    bottom_ = lastBottom > imageBottom_ ? ClampToInt(lastBottom) : imageBottom_;
  }

  int linkCount() const { return linkCount_; }
  int maxX() const { return maxX_; }
  int bottom() const { return bottom_; }

 private:
  int AddEntry(const FontEntry* entry) {
    MarkupFont font;
    if (entry) {
      font.font = entry->font;
      font.face = entry->faceName;
      font.size = entry->size;
      font.bold = entry->bold;
      font.underline = entry->underline;
      font.italic = entry->italic;
    }
    return AddFont(font);
  }

  int AddFont(MarkupFont font) {
    if (!font.font) font.font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    HGDIOBJ old = SelectObject(measureDc_, font.font);
    GetTextMetricsW(measureDc_, &font.metrics);
    SelectObject(measureDc_, old);
    ForgetSelectedFont();
    pool_.push_back(font);
    return static_cast<int>(pool_.size()) - 1;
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
    const HFONT doomed = entry->font;
    SelectObject(dc_, GetStockObject(DEFAULT_GUI_FONT));
    SelectObject(measureDc_, GetStockObject(DEFAULT_GUI_FONT));
    ForgetSelectedFont();
    for (MarkupFont& font : pool_) {
      if (font.font != doomed || font.owned) continue;
      LOGFONTW description = {};
      HFONT copy =
          GetObjectW(doomed, sizeof(description), &description) ? CreateFontIndirectW(&description) : nullptr;
      if (!copy) continue;
      font.font = copy;
      font.owned = true;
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
    if (!handle) {
      KeepVariantFontAlive();
      handle = manager_->AddFont(kVariantFontId, face, size, bold, underline, italic);
    }
    if (!handle) return -1;
    MarkupFont font;
    font.font = handle;
    font.face = face;
    font.size = size;
    font.bold = bold;
    font.underline = underline;
    font.italic = italic;
    return AddFont(font);
  }

  // Pushes the variant of the current font; the current font itself when it
  // already has the style, so that every closing tag pops what its opening
  // tag pushed.
  void PushVariant(Cursor* cursor, bool bold, bool underline, bool italic) {
    const MarkupFont current = Font(*cursor);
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
      HGDIOBJ old = SelectObject(measureDc_, leaving.font);
      if (GetCharABCWidthsW(measureDc_, L' ', L' ', &abc)) cursor->x += abc.abcC / 2;
      SelectObject(measureDc_, old);
      ForgetSelectedFont();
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
    int close = i;
    while (close < length_ && !IsTagClose(text_[close])) ++close;
    if (close >= length_) return false;
    int from = i;
    while (from < close && text_[from] == L' ') ++from;
    int to = close;
    while (to > from && text_[to - 1] == L' ') --to;
    tag->argument = StringW(text_ + from, to - from);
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
        if (close < length_) {
          rawAt_ = i;
          break;
        }
      }
    }
    return rawAt_;
  }

  // The cursor's font in the measuring DC.
  void SetupMeasure(const Cursor& cursor) {
    const HFONT font = Font(cursor).font;
    if (font != measureFont_) {
      SelectObject(measureDc_, font);
      measureFont_ = font;
    }
  }

  // After something else selected a font into the DCs.
  void ForgetSelectedFont() {
    selectedFont_ = nullptr;
    measureFont_ = nullptr;
  }

  int TextWidth(const wchar_t* text, int count) {
    SIZE size = {0, 0};
    if (count > 0) GetTextExtentPoint32W(measureDc_, text, count, &size);
    return size.cx;
  }

  // Queues a piece of text; FlushLine draws the line's pieces font by
  // font, so that a line selects each of its fonts into the DC once.
  void DrawPiece(const Cursor& cursor, int x, int lineTop, int lineHeight, const wchar_t* text, int count) {
    if (count <= 0) return;
    // A blank shows only through an underline or a selection background.
    if (count == 1 && text[0] == L' ' && !cursor.selected && !Font(cursor).underline) return;
    const int y = lineTop + lineHeight - Font(cursor).metrics.tmHeight;
    pieces_.push_back(
        Piece{cursor.fonts.back(), ToColorRef(cursor.colors.back()), cursor.selected, x, y, text, count});
  }

  void FlushLine() {
    for (size_t first = 0; first < pieces_.size(); ++first) {
      if (pieces_[first].count == 0) continue;  // drawn with an earlier font
      const int font = pieces_[first].font;
      if (pool_[font].font != selectedFont_) {
        SelectObject(dc_, pool_[font].font);
        selectedFont_ = pool_[font].font;
        if (measureDc_ == dc_) measureFont_ = selectedFont_;
      }
      for (size_t i = first; i < pieces_.size(); ++i) {
        Piece& piece = pieces_[i];
        if (piece.count == 0 || piece.font != font) continue;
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
        piece.count = 0;
      }
    }
    pieces_.clear();
  }

  // Places a run of text (a word or a single blank); true when it
  // overflowed and ended the line.
  bool PlaceRun(Cursor* cursor, int count, int lineTop, int lineHeight, bool draw, int offset) {
    const wchar_t* run = text_ + cursor->pos;
    SetupMeasure(*cursor);
    const bool atLineStart = cursor->x == rc_.left;
    int available = rc_.right - cursor->x;
    if (available < 0) available = 0;
    int fit = count;
    SIZE size = {0, 0};
    // The drawing pass repeats the measuring pass's runs in the same order
    // and state, so their measurements are taken again from it.
    if (draw && runIndex_ < runs_.size()) {
      fit = runs_[runIndex_].fit;
      size.cx = runs_[runIndex_].width;
      ++runIndex_;
    } else {
      if (count == 1 && run[0] == L' ') {
        // Blanks are the most frequent run; their width is kept per font.
        MarkupFont& font = pool_[cursor->fonts.back()];
        if (font.blankWidth < 0) font.blankWidth = TextWidth(run, 1);
        size.cx = font.blankWidth;
        fit = size.cx <= available ? 1 : 0;
      } else if (!GetTextExtentExPointW(measureDc_, run, count, available, &fit, nullptr, &size)) {
        fit = count;
      }
      if (!draw) runs_.push_back(RunMeasure{fit, static_cast<int>(size.cx)});
    }
    if (fit >= count) {
      if (draw) DrawPiece(*cursor, cursor->x + offset, lineTop, lineHeight, run, count);
      cursor->x += size.cx;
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
      const int room = available - TextWidth(kDots, 3);
      if (room <= 0 || !GetTextExtentExPointW(measureDc_, run, count, room, &withDots, nullptr, &size)) {
        withDots = 0;
      }
      if (withDots < keep) keep = withDots;
    }
    // A line that cannot hold one character still takes one.
    if (atLineStart && keep == 0) keep = 1;
    if (keep > count) keep = count;
    const int width = TextWidth(run, keep);
    if (draw) DrawPiece(*cursor, cursor->x + offset, lineTop, lineHeight, run, keep);
    cursor->x += width;
    cursor->pos += keep;
    if (ellipsis) {
      if (draw) DrawPiece(*cursor, cursor->x + offset, lineTop, lineHeight, kDots, 3);
      cursor->x += TextWidth(kDots, 3);
    }
    return true;
  }

  // Text drawn from the escapes or a bracket that opens no tag.
  void PlaceLiteral(Cursor* cursor, const wchar_t* ch, int advance, int lineTop, int* lineHeight, bool draw,
                    int offset) {
    GrowLine(*cursor, lineHeight);
    SetupMeasure(*cursor);
    if (draw) DrawPiece(*cursor, cursor->x + offset, lineTop, *lineHeight, ch, 1);
    cursor->x += TextWidth(ch, 1);
    cursor->pos += advance;
  }

  // Records the rectangle of an open link that runs to the line's end and
  // moves it to the next slot for the next line.
  void CloseLinkAtLineEnd(Cursor* cursor, int lineTop, int lineHeight) {
    if (linkCount_ < capacity_) {
      int right = cursor->x < rc_.right ? cursor->x : rc_.right;
      links_[linkCount_] = RECT{cursor->linkStartX, lineTop, right, lineTop + lineHeight};
      ++linkCount_;
      if (linkCount_ < capacity_) targets_[linkCount_] = cursor->linkTarget;
    }
  }

  DWORD LinkColor(const StringW& target) const {
    if (!hovered_.IsEmpty() && target == hovered_) return manager_->GetDefaultLinkHoverColor();
    if (color_ != 0) return color_;
    return manager_->GetDefaultLinkColor();
  }

  // An image tag: "name [frames [frame]]" or key='value' pairs.
  bool PlaceImage(Cursor* cursor, const StringW& argument, int lineTop, int* lineHeight, bool draw,
                  int offset) {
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
    if (draw && width > 0) {
      int top = lineTop + *lineHeight - height;
      if (height < *lineHeight) top = lineTop + (*lineHeight - height) / 2;
      const RECT dest = {cursor->x + offset, top, cursor->x + offset + width, top + height};
      const RECT source = {width * frame, 0, width * (frame + 1), height};
      CDrawEngine::BlitImage(dc_, image->bitmap, dest, rc_, source, RECT{0, 0, 0, 0}, image->hasAlpha, 255);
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
  bool ApplyTag(Cursor* cursor, const Tag& tag, int lineTop, int* lineHeight, bool draw, int offset,
                bool* consumed) {
    *consumed = true;
    const bool atLineStart = cursor->x == rc_.left;
    if (tag.closing) {
      switch (tag.letter) {
        case L'a':
          if (cursor->inLink) {
            if (recording_ && linkCount_ < capacity_) {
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
          if (!atLineStart) {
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
    switch (tag.letter) {
      case L'a': {
        if (recording_ && linkCount_ < capacity_) targets_[linkCount_] = tag.argument;
        cursor->inLink = true;
        cursor->linkStartX = cursor->x;
        cursor->linkTarget = tag.argument;
        cursor->colors.push_back(LinkColor(tag.argument));
        PushVariant(cursor, false, true, false);
        GrowLine(*cursor, lineHeight);
        break;
      }
      case L'b':
        PushVariant(cursor, true, false, false);
        GrowLine(*cursor, lineHeight);
        break;
      case L'c': {
        const wchar_t* digits = tag.argument.GetData();
        if (*digits == L'#') ++digits;
        cursor->colors.push_back(static_cast<DWORD>(wcstoul(digits, nullptr, 16)));
        break;
      }
      case L'f': {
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
        GrowLine(*cursor, lineHeight);
        break;
      }
      case L'i':
        if (tag.argument.IsEmpty()) {
          PushVariant(cursor, false, false, true);
          GrowLine(*cursor, lineHeight);
        } else if (PlaceImage(cursor, tag.argument, lineTop, lineHeight, draw, offset)) {
          *consumed = false;  // starts the next line
          return true;
        }
        break;
      case L'n':
        if (!singleLine_) return true;
        break;
      case L'p':
        if (!atLineStart) {
          *consumed = false;
          return true;
        }
        cursor->spacing.push_back(ClampSpacing(wcstol(tag.argument.GetData(), nullptr, 10)));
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
        cursor->x += static_cast<int>(wcstol(tag.argument.GetData(), nullptr, 10));
        break;
      case L'y': {
        const int height = static_cast<int>(wcstol(tag.argument.GetData(), nullptr, 10));
        if (height > *lineHeight) *lineHeight = height;
        break;
      }
      default:
        break;
    }
    return false;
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
  LineEnd Layout(Cursor* cursor, int lineTop, int* lineHeight, bool draw, int offset, int* lineRight) {
    recording_ = !draw;
    if (draw) {
      runIndex_ = 0;
    } else {
      runs_.clear();
    }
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
        if (PlaceRun(cursor, count, lineTop, *lineHeight, draw, offset)) {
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
          PlaceLiteral(cursor, text_ + cursor->pos + 1, 3, lineTop, lineHeight, draw, offset);
          if (cursor->x > *lineRight) *lineRight = cursor->x;
          continue;
        }
        Tag tag;
        if (ParseTag(cursor->pos, &tag)) {
          const int tagStart = cursor->pos;
          cursor->pos = tag.end;
          bool consumed = true;
          const bool ends = ApplyTag(cursor, tag, lineTop, lineHeight, draw, offset, &consumed);
          if (!consumed) cursor->pos = tagStart;
          if (cursor->x > *lineRight) *lineRight = cursor->x;
          if (ends) {
            end = LineEnd::kBreak;
            break;
          }
          continue;
        }
        PlaceLiteral(cursor, text_ + cursor->pos, 1, lineTop, lineHeight, draw, offset);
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
      if (PlaceRun(cursor, count, lineTop, *lineHeight, draw, offset)) {
        if (cursor->x > *lineRight) *lineRight = cursor->x;
        end = LineEnd::kOverflow;
        break;
      }
      if (cursor->x > *lineRight) *lineRight = cursor->x;
    }
    recording_ = false;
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
  struct Piece {
    int font;  // index into pool_
    COLORREF color;
    bool selected;
    int x;
    int y;
    const wchar_t* text;  // into the text, or static
    int count;
  };
  std::vector<Piece> pieces_;  // the line being drawn
  HDC ownMeasureDc_ = nullptr;
  HDC measureDc_ = nullptr;  // ownMeasureDc_, or the drawing DC
  HFONT measureFont_ = nullptr;
  HFONT selectedFont_ = nullptr;
  COLORREF selectedColor_ = CLR_INVALID;
  int selectedMode_ = -1;
  struct RunMeasure {
    int fit;
    int width;
  };
  std::vector<RunMeasure> runs_;  // of the line's measuring pass
  size_t runIndex_ = 0;
  int rawFrom_ = -1;  // FindRawEnd's last search start and answer
  int rawAt_ = -1;
  StringW hovered_;
  bool recording_ = false;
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
  HGDIOBJ oldFont = SelectObject(dc, manager->GetFontById(font));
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
  SelectObject(dc, oldFont);
}

}  // namespace Dovra
