#include <windows.h>

#include <gtest/gtest.h>

#include <climits>

#include <string>
#include <vector>

#include "base/scoped_gdi.h"
#include "tests/support/draw_test_support.h"
#include "tests/support/manager_test_support.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {
namespace {

using test::DibSurface;

constexpr DWORD kWhite = 0xFFFFFFFF;
constexpr DWORD kBlack = 0xFF000000;

// Font facts measured at run time with the manager's default font.
struct FontFacts {
  HFONT font;
  TEXTMETRICW metrics;
  int lineHeight;
};

FontFacts Measure(CPaintManagerUI* manager, HDC dc) {
  FontFacts facts;
  facts.font = manager->GetFontById(-1);
  HGDIOBJ old = SelectObject(dc, facts.font);
  GetTextMetricsW(dc, &facts.metrics);
  SelectObject(dc, old);
  facts.lineHeight = facts.metrics.tmHeight + facts.metrics.tmExternalLeading;
  return facts;
}

// The width of a plain text as the markup drawer lays it out: word by word
// and blank by blank.
int Extent(HDC dc, HFONT font, const std::wstring& text) {
  HGDIOBJ old = SelectObject(dc, font);
  int width = 0;
  std::wstring word;
  auto add = [&](const std::wstring& piece) {
    SIZE size = {0, 0};
    GetTextExtentPoint32W(dc, piece.c_str(), static_cast<int>(piece.size()), &size);
    width += size.cx;
  };
  for (wchar_t ch : text) {
    if (ch == L' ') {
      if (!word.empty()) add(word);
      word.clear();
      add(L" ");
    } else {
      word += ch;
    }
  }
  if (!word.empty()) add(word);
  SelectObject(dc, old);
  return width;
}

// What the markup drawer should produce for plain text: the text in black,
// its bottom on the line's bottom, drawn in pieces (text between tags,
// words and single blanks are laid out one after the other, each advancing
// by its own extent). Returns the width.
int DrawPieces(const DibSurface& surface, const FontFacts& facts, int x, int top,
               const std::vector<std::wstring>& pieces) {
  HGDIOBJ old = SelectObject(surface.dc(), facts.font);
  SetBkMode(surface.dc(), TRANSPARENT);
  SetTextColor(surface.dc(), RGB(0, 0, 0));
  const int start = x;
  for (const std::wstring& piece : pieces) {
    TextOutW(surface.dc(), x, top + facts.lineHeight - facts.metrics.tmHeight, piece.c_str(),
             static_cast<int>(piece.size()));
    SIZE size = {0, 0};
    GetTextExtentPoint32W(surface.dc(), piece.c_str(), static_cast<int>(piece.size()), &size);
    x += size.cx;
  }
  SelectObject(surface.dc(), old);
  return x - start;
}

// Words and single blanks.
std::vector<std::wstring> Words(const std::wstring& text) {
  std::vector<std::wstring> pieces;
  std::wstring word;
  for (wchar_t ch : text) {
    if (ch == L' ') {
      if (!word.empty()) pieces.push_back(word);
      word.clear();
      pieces.push_back(L" ");
    } else {
      word += ch;
    }
  }
  if (!word.empty()) pieces.push_back(word);
  return pieces;
}

// Text drawn in pieces and text drawn in one call differ where anti-aliased
// edges overlap; where ink lies is the same.
bool SameInk(const DibSurface& a, const DibSurface& b, RECT area = RECT{0, 0, 0, 0}) {
  if (IsRectEmpty(&area)) area = RECT{0, 0, a.width(), a.height()};
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if ((a.Rgb(x, y) == 0xFFFFFF) != (b.Rgb(x, y) == 0xFFFFFF)) return false;
    }
  }
  return true;
}

void Markup(const DibSurface& surface, CPaintManagerUI* manager, RECT rc, const wchar_t* text, UINT style,
            RECT* links = nullptr, StringW* targets = nullptr, int* count = nullptr, DWORD color = kBlack) {
  int none = 0;
  CDrawEngine::DrawMarkupText(surface.dc(), manager, rc, text, color, links, targets, count ? *count : none,
                              -1, style);
}

TEST(MarkupText, EscapesRawRunsAndStrayTagsDrawAsText) {
  CPaintManagerUI manager;
  struct Case {
    const wchar_t* markup;
    std::vector<std::wstring> shown;
  } cases[] = {
      {L"<{>b<}>", {L"{", L"b", L"}"}},
      {L"{<}b{>}", {L"<", L"b", L">"}},
      {L"{r}{b}x{/b}{/r}", {L"{b}x{/b}"}},
      {L"<r>a<b>c</r>d", {L"a<b>c", L"d"}},
      {L"{r}a {b} c{/r}d{r}e", {L"a", L" ", L"{b}", L" ", L"c", L"d", L"e"}},
      {L"a < b { c", {L"a", L" ", L"<", L" ", L"b", L" ", L"{", L" ", L"c"}},
      {L"{q}x{/q}y", {L"x", L"y"}},
      // Closing tags with nothing open leave the base font and colour alone.
      {L"{/b}{/c}{/f}{/a}{/p}{/u}x{b}{/b}{/b}y", {L"x", L"y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "markup " << std::string(c.markup, c.markup + wcslen(c.markup)));
    DibSurface actual(200, 30, kWhite);
    DibSurface expected(200, 30, kWhite);
    const FontFacts facts = Measure(&manager, actual.dc());
    Markup(actual, &manager, RECT{0, 0, 200, 30}, c.markup, DT_SINGLELINE);
    const int width = DrawPieces(expected, facts, 0, 0, c.shown);
    EXPECT_TRUE(SameInk(actual, expected));
    RECT measured = {0, 0, 200, 30};
    int none = 0;
    CDrawEngine::DrawMarkupText(actual.dc(), &manager, measured, c.markup, kBlack, nullptr, nullptr, none, -1,
                                DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(measured.right, width);
    EXPECT_EQ(measured.bottom, facts.lineHeight);
  }
}

TEST(MarkupText, LinksBoldAndColourAreDrawnAndTheLinkIsReported) {
  CPaintManagerUI manager;
  DibSurface surface(300, 30, kWhite);
  const FontFacts facts = Measure(&manager, surface.dc());
  RECT links[4] = {};
  StringW targets[4];
  int count = 4;
  // Text colour 0: the link takes the manager's link colour.
  Markup(surface, &manager, RECT{0, 0, 300, 30}, L"{a open}Link{/a} {b}bold{/b} {c #FFFF0000}red{/c}",
         DT_SINGLELINE, links, targets, &count, 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(targets[0], StringW(L"open"));
  const int linkWidth = Extent(surface.dc(), facts.font, L"Link");
  EXPECT_EQ(links[0].left, 0);
  EXPECT_EQ(links[0].top, 0);
  EXPECT_EQ(links[0].bottom, facts.lineHeight);
  EXPECT_NEAR(links[0].right, linkWidth, 1);

  int blue = 0, red = 0, other = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 300; ++x) {
      const DWORD p = surface.Rgb(x, y);
      if (p == 0x0000FF) {
        ++blue;
        EXPECT_LT(x, links[0].right + 1);
      } else if (p == 0xFF0000) {
        ++red;
      } else if (p != 0xFFFFFF) {
        ++other;
      }
    }
  }
  EXPECT_GT(blue, 0);
  EXPECT_GT(red, 0);
  EXPECT_GT(other, 0);  // "bold" in the text colour (0 draws black)
  // The link is underlined: a full row of link colour under the word.
  int longestRow = 0;
  for (int y = 0; y < 30; ++y) {
    int run = 0;
    for (int x = 0; x < linkWidth; ++x) run += surface.Rgb(x, y) == 0x0000FF ? 1 : 0;
    if (run > longestRow) longestRow = run;
  }
  EXPECT_GE(longestRow, linkWidth - 1);
}

TEST(MarkupText, SelectedTextGetsTheSelectionBackground) {
  CPaintManagerUI manager;
  DibSurface surface(200, 30, kWhite);
  const FontFacts facts = Measure(&manager, surface.dc());
  Markup(surface, &manager, RECT{0, 0, 200, 30}, L"ab{s}cd{/s}ef", DT_SINGLELINE);
  const int before = Extent(surface.dc(), facts.font, L"ab");
  const int selected = Extent(surface.dc(), facts.font, L"cd");
  // The manager's selected-text colour behind "cd" only.
  const DWORD background = manager.GetDefaultSelectedBkColor();
  EXPECT_EQ(surface.Rgb(before + 1, 1), background & 0xFFFFFF);
  EXPECT_EQ(surface.Rgb(before + selected - 1, facts.lineHeight - 1), background & 0xFFFFFF);
  EXPECT_EQ(surface.Rgb(before - 1, 1), 0xFFFFFFu);
  EXPECT_EQ(surface.Rgb(before + selected + 1, 1), 0xFFFFFFu);
}

// Underlined words, blanks and links come out pixel for pixel as GDI draws
// each piece with its underlined font, in every colour, plain or bold (a
// link takes the text colour given, black here).
TEST(MarkupText, UnderlinesAreThoseGdiDraws) {
  struct Run {
    const wchar_t* text;
    bool bold;
    bool underline;
    COLORREF color;
  };
  const COLORREF blue = RGB(0x33, 0x66, 0xCC);
  const struct Case {
    const wchar_t* markup;
    std::vector<Run> runs;
  } cases[] = {
      {L"{u}under lined{/u} plain", {{L"under lined", false, true, 0}, {L" plain", false, false, 0}}},
      {L"go {a there}link{/a} on",
       {{L"go ", false, false, 0}, {L"link", false, true, 0}, {L" on", false, false, 0}}},
      {L"{b}bold {u}under{/u}{/b} {u}thin{/u}",
       {{L"bold ", true, false, 0},
        {L"under", true, true, 0},
        {L" ", false, false, 0},
        {L"thin", false, true, 0}}},
      {L"{c #FF3366CC}{u}jig gly{/u}{/c} {u}Wq_{/u}",
       {{L"jig gly", false, true, blue}, {L" ", false, false, 0}, {L"Wq_", false, true, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Narrow(StringW(c.markup)));
    CPaintManagerUI manager;
    DibSurface surface(300, 40, kWhite);
    DibSurface expected(300, 40, kWhite);
    Markup(surface, &manager, RECT{0, 0, 300, 40}, c.markup, DT_SINGLELINE);
    // The variants as the markup asks the manager for them, from a manager
    // of their own.
    const FontEntry* base = manager.GetFontEntryById(-1);
    ASSERT_NE(base, nullptr);
    CPaintManagerUI fonts;
    int lineHeight = 0;
    std::vector<HFONT> runFonts;
    for (const Run& run : c.runs) {
      HFONT font = fonts.FindFont(base->faceName, base->size, run.bold, run.underline, false);
      if (!font) {
        font = fonts.AddFont(static_cast<int>(runFonts.size()) + 1, base->faceName, base->size, run.bold,
                             run.underline, false);
      }
      ASSERT_NE(font, nullptr);
      runFonts.push_back(font);
      TEXTMETRICW metrics = {};
      HGDIOBJ old = SelectObject(expected.dc(), font);
      GetTextMetricsW(expected.dc(), &metrics);
      SelectObject(expected.dc(), old);
      lineHeight = (std::max)(lineHeight, static_cast<int>(metrics.tmHeight + metrics.tmExternalLeading));
    }
    SetBkMode(expected.dc(), TRANSPARENT);
    int x = 0;
    for (size_t r = 0; r < c.runs.size(); ++r) {
      const Run& run = c.runs[r];
      HGDIOBJ old = SelectObject(expected.dc(), runFonts[r]);
      TEXTMETRICW metrics = {};
      GetTextMetricsW(expected.dc(), &metrics);
      SetTextColor(expected.dc(), run.color);
      for (const std::wstring& piece : Words(run.text)) {
        SIZE size = {0, 0};
        GetTextExtentPoint32W(expected.dc(), piece.c_str(), static_cast<int>(piece.size()), &size);
        // A blank out of an underline leaves nothing.
        if (run.underline || piece != L" ") {
          TextOutW(expected.dc(), x, lineHeight - metrics.tmHeight, piece.c_str(),
                   static_cast<int>(piece.size()));
        }
        x += size.cx;
      }
      SelectObject(expected.dc(), old);
    }
    EXPECT_GT(surface.CountNot(RECT{0, 0, 300, 40}, kWhite), 0);
    int differing = 0;
    for (int y = 0; y < 40; ++y) {
      for (int px = 0; px < 300; ++px) differing += surface.Rgb(px, y) != expected.Rgb(px, y);
    }
    EXPECT_EQ(differing, 0);
  }
}

TEST(MarkupText, LinksOverCapacityAreDrawnButNotRecorded) {
  CPaintManagerUI manager;
  DibSurface surface(300, 30, kWhite);
  RECT links[2] = {};
  StringW targets[2];
  int count = 0;
  Markup(surface, &manager, RECT{0, 0, 300, 30}, L"{a one}first{/a} {a two}second{/a}", DT_SINGLELINE, links,
         targets, &count);
  EXPECT_EQ(count, 0);
  EXPECT_GT(surface.CountNot(RECT{0, 0, 300, 30}, kWhite), 0);

  count = 1;
  Markup(surface, &manager, RECT{0, 0, 300, 30}, L"{a one}first{/a} {a two}second{/a}", DT_SINGLELINE, links,
         targets, &count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(targets[0], StringW(L"one"));
}

TEST(MarkupText, AWrappedLinkGivesOneRectanglePerLine) {
  CPaintManagerUI manager;
  DibSurface surface(300, 100, kWhite);
  const FontFacts facts = Measure(&manager, surface.dc());
  const int width = Extent(surface.dc(), facts.font, L"aaaa bbbb");
  RECT links[4] = {};
  StringW targets[4];
  int count = 4;
  // "aaaa bbbb" fills the first line; the link's second word wraps.
  Markup(surface, &manager, RECT{0, 0, width + 2, 100}, L"aaaa bbbb {a go}cccc dddd{/a} eeee", DT_WORDBREAK,
         links, targets, &count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(targets[0], StringW(L"go"));
  EXPECT_EQ(targets[1], StringW(L"go"));
  EXPECT_EQ(links[0].top, facts.lineHeight);
  EXPECT_EQ(links[0].bottom, 2 * facts.lineHeight);
  EXPECT_EQ(links[1].left, 0);
  EXPECT_EQ(links[1].top, 2 * facts.lineHeight);
  EXPECT_EQ(links[1].bottom, 3 * facts.lineHeight);
  EXPECT_EQ(links[1].right, Extent(surface.dc(), facts.font, L"dddd"));
}

TEST(MarkupText, CalcRectMeasuresWrappedTextWithoutDrawing) {
  CPaintManagerUI manager;
  DibSurface surface(300, 100, kWhite);
  const FontFacts facts = Measure(&manager, surface.dc());
  const int twoWords = Extent(surface.dc(), facts.font, L"aaa bbb");
  RECT rc = {10, 5, 10 + twoWords + 3, 9999};
  int none = 0;
  CDrawEngine::DrawMarkupText(surface.dc(), &manager, rc, L"aaa bbb ccc ddd eee", kBlack, nullptr, nullptr,
                              none, -1, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(surface.CountNot(RECT{0, 0, 300, 100}, kWhite), 0);
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.top, 5);
  EXPECT_EQ(rc.bottom, 5 + 3 * facts.lineHeight);
  EXPECT_LE(rc.right, 10 + twoWords + 3);
  EXPECT_GE(rc.right, 10 + twoWords);
}

TEST(MarkupText, LinesThatCannotHoldACharacterStillProgress) {
  CPaintManagerUI manager;
  DibSurface surface(50, 50, kWhite);
  const FontFacts facts = Measure(&manager, surface.dc());
  struct Case {
    const char* name;
    UINT style;
    int lines;
  } cases[] = {
      {"word break", DT_WORDBREAK, 5},
      {"character wrap", 0, 5},
      {"word break and ellipsis", DT_WORDBREAK | DT_END_ELLIPSIS, 5},
      {"single line with ellipsis", DT_SINGLELINE | DT_END_ELLIPSIS, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One pixel is narrower than any character: one character per line.
    RECT rc = {0, 0, 1, 9999};
    int none = 0;
    CDrawEngine::DrawMarkupText(surface.dc(), &manager, rc, L"abcde", kBlack, nullptr, nullptr, none, -1,
                                c.style | DT_CALCRECT);
    EXPECT_EQ(rc.bottom, c.lines * facts.lineHeight);
    // Drawing the same into a tiny rectangle ends as well.
    RECT tiny = {0, 0, 1, 50};
    CDrawEngine::DrawMarkupText(surface.dc(), &manager, tiny, L"abcde", kBlack, nullptr, nullptr, none, -1,
                                c.style);
  }
}

TEST(MarkupText, EllipsisEndsTheTextInsideTheRect) {
  CPaintManagerUI manager;
  DibSurface surface(200, 30, kWhite);
  const FontFacts facts = Measure(&manager, surface.dc());
  const std::wstring text = L"Thequickbrownfoxjumpsoverthelazydog";
  const RECT rc = {0, 0, 90, 30};
  Markup(surface, &manager, rc, text.c_str(), DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_EQ(surface.CountNot(RECT{90, 0, 200, 30}, kWhite), 0);
  // The result is a leading part of the text followed by "...", whole.
  bool matched = false;
  for (size_t keep = 0; keep < text.size() && !matched; ++keep) {
    DibSurface expected(200, 30, kWhite);
    DrawPieces(expected, facts, 0, 0, {text.substr(0, keep), L"..."});
    // Glyph ink may reach a pixel past the advance; the drawer clips there.
    matched = SameInk(surface, expected, rc);
  }
  EXPECT_TRUE(matched);
}

TEST(MarkupText, OffsetAndLineHeightTags) {
  CPaintManagerUI manager;
  DibSurface shifted(100, 40, kWhite);
  DibSurface plain(100, 40, kWhite);
  const FontFacts facts = Measure(&manager, plain.dc());
  Markup(shifted, &manager, RECT{0, 0, 100, 40}, L"{x 20}W", DT_SINGLELINE);
  Markup(plain, &manager, RECT{0, 0, 100, 40}, L"W", DT_SINGLELINE);
  EXPECT_EQ(shifted.InkBounds(kWhite).left, plain.InkBounds(kWhite).left + 20);

  RECT rc = {0, 0, 100, 9999};
  int none = 0;
  CDrawEngine::DrawMarkupText(plain.dc(), &manager, rc, L"{y 30}W", kBlack, nullptr, nullptr, none, -1,
                              DT_CALCRECT);
  EXPECT_EQ(rc.bottom, 30 > facts.lineHeight ? 30 : facts.lineHeight);
  // Line breaks and paragraphs: {n} ends the line, {p 6} adds 6 to the next.
  rc = RECT{0, 0, 100, 9999};
  CDrawEngine::DrawMarkupText(plain.dc(), &manager, rc, L"a{n}b{p 6}c{/p}d", kBlack, nullptr, nullptr, none,
                              -1, DT_CALCRECT);
  EXPECT_EQ(rc.bottom, 2 * facts.lineHeight + (facts.lineHeight + 6) + facts.lineHeight);
}

TEST(MarkupText, MultiLineCentringCentresEachLineAsAWhole) {
  CPaintManagerUI manager;
  DibSurface surface(200, 60, kWhite);
  const FontFacts facts = Measure(&manager, surface.dc());
  Markup(surface, &manager, RECT{0, 0, 200, 60}, L"ab cd", DT_WORDBREAK | DT_CENTER);
  DibSurface expected(200, 60, kWhite);
  DibSurface probe(200, 60, kWhite);
  const int width = DrawPieces(probe, facts, 0, 0, Words(L"ab cd"));
  DrawPieces(expected, facts, (200 - width) / 2, 0, Words(L"ab cd"));
  EXPECT_TRUE(SameInk(surface, expected));
}

// On a DC that maps or transforms, text is measured on the drawing DC
// itself, so measuring selects fonts there between the pieces: every piece
// must still be drawn in its own font. Without a transform the pixels are
// those of a plain DC.
TEST(MarkupText, MeasuringOnTheDrawingDcKeepsEachPieceInItsFont) {
  // Lines cut where they overflow, with links, styles and colours.
  const wchar_t* words[] = {L"launcher", L"update",  L"game",  L"library", L"settings",
                            L"download", L"friends", L"store", L"news",    L"play",
                            L"install",  L"cloud",   L"save",  L"profile"};
  std::wstring text;
  for (int n = 0; n < 60; ++n) {
    const std::wstring word = words[n % 14];
    switch (n % 9) {
      case 1:
        text += L"{b}" + word + L"{/b}";
        break;
      case 3:
        text += L"{a https://example.invalid/" + word + L"}" + word + L"{/a}";
        break;
      case 5:
        text += L"{c #FF3366CC}" + word + L"{/c}";
        break;
      case 7:
        text += L"{u}" + word + L"{/u}";
        break;
      case 8:
        text += L"{i}" + word + L"{/i}";
        break;
      default:
        text += word;
        break;
    }
    text += n % 23 == 22 ? L"\n" : L" ";
  }
  CPaintManagerUI manager;
  const RECT area = {0, 0, 150, 300};
  DibSurface plain(150, 300, kWhite);
  DibSurface advanced(150, 300, kWhite);
  ASSERT_NE(SetGraphicsMode(advanced.dc(), GM_ADVANCED), 0);
  Markup(plain, &manager, area, text.c_str(), 0);
  Markup(advanced, &manager, area, text.c_str(), 0);
  EXPECT_GT(plain.CountNot(area, kWhite), 0);
  int differing = 0;
  for (int y = 0; y < area.bottom; ++y) {
    for (int x = 0; x < area.right; ++x) differing += plain.Pixel(x, y) != advanced.Pixel(x, y);
  }
  EXPECT_EQ(differing, 0);
}

TEST(MarkupText, SingleLineAlignmentMovesTheText) {
  CPaintManagerUI manager;
  const wchar_t* text = L"{b}Hi{/b} there";
  DibSurface probe(1, 1);
  const FontFacts facts = Measure(&manager, probe.dc());
  RECT measured = {0, 0, 9999, 100};
  int none = 0;
  CDrawEngine::DrawMarkupText(probe.dc(), &manager, measured, text, kBlack, nullptr, nullptr, none, -1,
                              DT_SINGLELINE | DT_CALCRECT);
  const int width = measured.right;
  struct Case {
    const char* name;
    UINT style;
    POINT origin;  // where the unaligned text must start to look the same
  } cases[] = {
      {"centre", DT_CENTER | DT_VCENTER, {(200 - width) / 2, (60 - facts.lineHeight) / 2}},
      {"right bottom", DT_RIGHT | DT_BOTTOM, {200 - width, 60 - facts.lineHeight}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DibSurface aligned(200, 60, kWhite);
    DibSurface moved(200, 60, kWhite);
    Markup(aligned, &manager, RECT{0, 0, 200, 60}, text, DT_SINGLELINE | c.style);
    Markup(moved, &manager, RECT{c.origin.x, c.origin.y, 200, 60}, text, DT_SINGLELINE);
    EXPECT_GT(aligned.CountNot(RECT{0, 0, 200, 60}, kWhite), 0);
    EXPECT_TRUE(SameInk(aligned, moved));
  }
}

TEST(MarkupText, ReplacedVariantFontsStayUsableUntilTheirTagsClose) {
  CPaintManagerUI manager;
  DibSurface surface(300, 60, kWhite);
  const StringW face = L"Tahoma";  // a face without blanks: markup ends the face at one
  // Both sizes are new to the manager: each becomes font 30000 in turn,
  // while the first is still needed for "c".
  const std::wstring markup =
      L"{f " + std::wstring(face.GetData()) + L" 24}a{f " + face.GetData() + L" 9}b{/f}c{/f}";
  RECT rc = {0, 0, 300, 60};
  int none = 0;
  CDrawEngine::DrawMarkupText(surface.dc(), &manager, rc, markup.c_str(), kBlack, nullptr, nullptr, none, -1,
                              DT_SINGLELINE | DT_CALCRECT);
  const ppx::base::ScopedFont big(
      CreateFontW(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face.GetData()));
  const ppx::base::ScopedFont small(
      CreateFontW(-9, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face.GetData()));
  EXPECT_EQ(rc.right, Extent(surface.dc(), big.Get(), L"a") + Extent(surface.dc(), small.Get(), L"b") +
                          Extent(surface.dc(), big.Get(), L"c"));
  // Drawing twice more reuses or recreates the variants without trouble.
  Markup(surface, &manager, RECT{0, 0, 300, 60}, markup.c_str(), DT_SINGLELINE);
  Markup(surface, &manager, RECT{0, 0, 300, 60}, markup.c_str(), DT_SINGLELINE);
  EXPECT_GT(surface.CountNot(RECT{0, 0, 300, 60}, kWhite), 0);
}

TEST(MarkupText, NothingHappensWithoutTextManagerOrRoom) {
  CPaintManagerUI manager;
  DibSurface surface(50, 20, kWhite);
  RECT links[2] = {{1, 1, 5, 5}, {}};
  StringW targets[2];
  struct Case {
    const char* name;
    CPaintManagerUI* manager;
    const wchar_t* text;
    RECT rc;
  } cases[] = {
      {"no manager", nullptr, L"x", {0, 0, 50, 20}},
      {"no text", &manager, L"", {0, 0, 50, 20}},
      {"empty rect", &manager, L"x", {10, 10, 10, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int count = 2;
    RECT rc = c.rc;
    CDrawEngine::DrawMarkupText(surface.dc(), c.manager, rc, c.text, kBlack, links, targets, count, -1, 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(surface.CountNot(RECT{0, 0, 50, 20}, kWhite), 0);
  }
}

TEST(MarkupText, MalformedMarkupEndsWithoutHarm) {
  CPaintManagerUI manager;
  DibSurface surface(100, 100, kWhite);
  std::vector<std::wstring> texts = {
      L"{",      L"<",         L"{a",         L"{a ",       L"{/",          L"</",        L"{x",
      L"{x }W",  L"{f}a",      L"{f 99999}a", L"{f  }a",    L"{i}a{/i}",    L"{i }a",     L"{i a 0 5}",
      L"{c}a",   L"{c #}a",    L"{y -5}a",    L"{x -500}W", L"{x 99999}W",  L"<{",        L"{<",
      L"{r}",    L"{r}{/",     L"{r}a{/r",    L"\n\n\n",    L"{p 5}{p}{p}", L"{/p}{/p}x", L"{a}{a}{a}x",
      L"{s}{s}", L"{n}{n}{n}", L"{b}{u}{i}x", L"}}}>>>",
  };
  // Deep nesting, and a deterministic jumble of markup characters.
  std::wstring deep;
  for (int i = 0; i < 2000; ++i) deep += L"{b}{c #FF00FF00}";
  texts.push_back(deep + L"x");
  const wchar_t alphabet[] = L"{}<>/ abcfinprsuxy0123456789#\n";
  unsigned seed = 12345;
  for (int i = 0; i < 300; ++i) {
    std::wstring text;
    const int length = 1 + static_cast<int>(seed % 40);
    for (int j = 0; j < length; ++j) {
      seed = seed * 1103515245u + 12345u;
      text += alphabet[(seed >> 16) % (sizeof(alphabet) / sizeof(alphabet[0]) - 1)];
    }
    texts.push_back(text);
  }
  const UINT styles[] = {0, DT_WORDBREAK, DT_SINGLELINE | DT_END_ELLIPSIS,
                         DT_WORDBREAK | DT_CENTER | DT_VCENTER};
  for (const std::wstring& text : texts) {
    for (UINT style : styles) {
      for (int width : {1, 30, 100}) {
        RECT links[4] = {};
        StringW targets[4];
        int count = 4;
        RECT rc = {0, 0, width, 100};
        CDrawEngine::DrawMarkupText(surface.dc(), &manager, rc, text.c_str(), kBlack, links, targets, count,
                                    -1, style);
        EXPECT_GE(count, 0);
        EXPECT_LE(count, 4);
        RECT measured = {0, 0, width, 9999};
        count = 4;
        CDrawEngine::DrawMarkupText(surface.dc(), &manager, measured, text.c_str(), kBlack, links, targets,
                                    count, -1, style | DT_CALCRECT);
        EXPECT_LE(measured.right, width);
      }
    }
  }
}

// A line spacing read as 2147483647 followed by a long raw run without
// blanks, in a narrow rectangle: the line heights must not overflow, the
// drawing stops at the rectangle, and the run is not measured whole per line.
TEST(MarkupText, HugeSpacingAndLongRawRunsEndAtTheRectangle) {
  CPaintManagerUI manager;
  DibSurface surface(20, 100, kWhite);
  const FontFacts facts = Measure(&manager, surface.dc());
  const std::wstring run(10000, L'm');
  const std::wstring spaced = L"{p 99999999999999999999999}{r}" + run;
  int none = 0;
  RECT rc = {0, 0, 20, 100};
  CDrawEngine::DrawMarkupText(surface.dc(), &manager, rc, spaced.c_str(), kBlack, nullptr, nullptr, none, -1,
                              DT_WORDBREAK | DT_END_ELLIPSIS);
  RECT measured = {0, 0, 20, 9999};
  CDrawEngine::DrawMarkupText(surface.dc(), &manager, measured, spaced.c_str(), kBlack, nullptr, nullptr,
                              none, -1, DT_WORDBREAK | DT_END_ELLIPSIS | DT_CALCRECT);
  EXPECT_GE(measured.bottom, facts.lineHeight) << "one tall line, its height not wrapped around";
  // Near the end of the coordinate range the bottom stays the largest int.
  measured = RECT{0, INT_MAX - 10, 20, INT_MAX};
  CDrawEngine::DrawMarkupText(surface.dc(), &manager, measured, spaced.c_str(), kBlack, nullptr, nullptr,
                              none, -1, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(measured.bottom, INT_MAX);

  // Without the spacing, the raw run is laid out line after line to its end,
  // as the same characters outside a raw run are.
  const std::wstring raw = L"{r}" + run;
  measured = RECT{0, 0, 20, INT_MAX};
  CDrawEngine::DrawMarkupText(surface.dc(), &manager, measured, raw.c_str(), kBlack, nullptr, nullptr, none,
                              -1, DT_CALCRECT);
  RECT plain = {0, 0, 20, INT_MAX};
  CDrawEngine::DrawMarkupText(surface.dc(), &manager, plain, run.c_str(), kBlack, nullptr, nullptr, none, -1,
                              DT_CALCRECT);
  EXPECT_EQ(measured.bottom, plain.bottom);
  EXPECT_GT(measured.bottom, 10000 / 20 * facts.lineHeight) << "a line of 20 pixels holds few characters";
}

// Many tags that never close: each must not send a scan to the text's end,
// or a megabyte of such text takes minutes to draw. They are drawn as text.
TEST(MarkupText, ManyUnclosedTagsAreScannedOnce) {
  CPaintManagerUI manager;
  DibSurface surface(200, 40, kWhite);
  const int kTags = 400000;
  struct Case {
    const wchar_t* before;
    const wchar_t* tag;
  } cases[] = {
      {L"{r}", L"{/r"},
      {L"<r>", L"</r"},
      {L"{r}", L"{/r "},
      {L"", L"{/b"},
      {L"", L"{b "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Narrow(StringW(c.before) + c.tag));
    std::wstring tags;
    tags.reserve(wcslen(c.tag) * kTags);
    for (int i = 0; i < kTags; ++i) tags += c.tag;
    const std::wstring text = c.before + tags;
    int none = 0;
    RECT rc = {0, 0, 200, 40};
    CDrawEngine::DrawMarkupText(surface.dc(), &manager, rc, text.c_str(), kBlack, nullptr, nullptr, none, -1,
                                DT_WORDBREAK);
    RECT measured = {0, 0, 2000, INT_MAX};
    CDrawEngine::DrawMarkupText(surface.dc(), &manager, measured, text.c_str(), kBlack, nullptr, nullptr, none,
                                -1, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_GT(measured.right, 0);
  }
}

TEST(MarkupText, DrawingKeepsNoGdiObjects) {
  const DWORD probe = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  if (probe == 0) GTEST_SKIP() << "GetGuiResources reports no GDI objects (Wine answers 0)";
  CPaintManagerUI manager;
  DibSurface surface(200, 60, kWhite);
  // Variants take turns as font 30000, so copies are made and dropped.
  const wchar_t* markup =
      L"{b}bold{/b} {u}under{/u} {i}italic{/i} {b}{i}both{/i}{/b} {f Tahoma 20}big{/f} "
      L"{a go}link{/a} {c #FFFF0000}red{/c} {s}sel{/s}";
  auto draw = [&] {
    RECT links[2];
    StringW targets[2];
    int count = 2;
    RECT rc = {0, 0, 200, 60};
    CDrawEngine::DrawMarkupText(surface.dc(), &manager, rc, markup, kBlack, links, targets, count, -1,
                                DT_WORDBREAK | DT_CENTER | DT_VCENTER);
    RECT measured = {0, 0, 200, 9999};
    count = 0;
    CDrawEngine::DrawMarkupText(surface.dc(), &manager, measured, markup, kBlack, nullptr, nullptr, count, -1,
                                DT_WORDBREAK | DT_CALCRECT);
    CDrawEngine::FillGradient(surface.dc(), RECT{0, 0, 50, 50}, 0x80FF0000, 0x800000FF, true, 16);
  };
  draw();  // the manager keeps its variant font from here on
  const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  for (int i = 0; i < 50; ++i) draw();
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before);
}

}  // namespace
}  // namespace Dovra
