// Markup text of about 2 KB measured (DT_CALCRECT) and drawn into a memory
// DIB, against DrawTextW with DT_WORDBREAK on the same text without its tags,
// in the same run and the same font. Prints the time per call of each and
// the ratio markup / DrawTextW.
//
//   tools/wine/session.sh /usr/lib/wine/wine64 build/x86_64/bench/bench_markup.exe
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "base/scoped_gdi.h"
#include "bench/bench_rounds.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"

using namespace Dovra;

namespace {

// Times three pairs of text calls on one memory DC: measuring, drawing, and drawing with the tags
// removed, the last to show what the tags cost. main builds both texts once, then hands pairs of
// lambdas to PerCall, which brings round times down to times per call for PrintPair. The font and
// background mode that DrawTextW takes from the DC are selected before the first timed call.
constexpr int kRounds = 9;
constexpr int kCalls = 20;  // calls per round

// Per call, in alternating rounds of kCalls calls each.
template <typename Project, typename Peer>
bench::Pair PerCall(Project project, Peer peer) {
  bench::Pair pair = bench::Alternate(
      kRounds,
      [&] {
        for (int i = 0; i < kCalls; ++i) project();
      },
      [&] {
        for (int i = 0; i < kCalls; ++i) peer();
      });
  // The list holds pointers so that the divisions change pair itself and not copies. A round of
  // 0.010 s over 20 calls becomes 0.0005 s, printed as 500 us.
  for (bench::Rounds* r : {&pair.project, &pair.peer}) {
    r->median /= kCalls;
    r->fastest /= kCalls;
    r->slowest /= kCalls;
  }
  return pair;
}

void PrintPair(const char* what, const bench::Pair& pair) {
  std::printf("%s markup ", what);
  bench::Print(pair.project, 1e6, "us");
  std::printf(", DrawTextW ");
  bench::Print(pair.peer, 1e6, "us");
  // Above 1 the markup call is the slower one: 300 us against 200 us prints 1.50.
  std::printf(", ratio %.2f\n", pair.ratio());
}

// A paragraph with the common tags: links, bold, colour, underline, breaks.
void BuildTexts(std::wstring* markup, std::wstring* plain) {
  const wchar_t* words[] = {L"launcher", L"update",  L"game",  L"library", L"settings",
                            L"download", L"friends", L"store", L"news",    L"play",
                            L"install",  L"cloud",   L"save",  L"profile"};
  int n = 0;
  // The length is checked before a word is added, so the markup may end a little past 2048
  // characters.
  while (markup->size() < 2048) {
    const std::wstring word = words[n % 14];
    // Four words in nine get a tag: n = 1 gives {b}update{/b}, n = 3 a link around "library". As 9
    // and 14 share no factor, a word and tag pairing repeats only after 126 words.
    switch (n % 9) {
      case 1:
        *markup += L"{b}" + word + L"{/b}";
        break;
      case 3:
        *markup += L"{a https://example.invalid/" + word + L"}" + word + L"{/a}";
        break;
      case 5:
        *markup += L"{c #FF3366CC}" + word + L"{/c}";
        break;
      case 7:
        *markup += L"{u}" + word + L"{/u}";
        break;
      default:
        *markup += word;
        break;
    }
    *plain += word;
    // The 23rd word, then the 46th and so on, ends in a newline instead of a space, in both texts,
    // so their hard breaks fall after the same words.
    if (n % 23 == 22) {
      *markup += L"\n";
      *plain += L"\n";
    } else {
      *markup += L" ";
      *plain += L" ";
    }
    ++n;
  }
}

}  // namespace

int main() {
  std::wstring markup, plain;
  BuildTexts(&markup, &plain);

  CPaintManagerUI manager;
  const int width = 400, height = 2000;
  void* bits = nullptr;
  HBITMAP bitmap = ppx::base::CreateDib32(nullptr, width, height, &bits);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  const RECT area = {0, 0, width, height};

  RECT links[8];
  StringW targets[8];
  const StringW markupText(markup.c_str());
  auto markupCall = [&](UINT extra) {
    // The rectangle and the count are set afresh so that no call starts from what an earlier one
    // left in them; 8 is the length of links and targets.
    RECT rc = area;
    int count = 8;
    CDrawEngine::DrawMarkupText(dc, &manager, rc, markupText, 0xFF000000, links, targets, count, -1,
                                DT_WORDBREAK | extra);
  };
  // DrawTextW uses the font selected in the DC, while the markup call is given the id -1. Without
  // this line the two would be timed in different fonts.
  HGDIOBJ oldFont = SelectObject(dc, manager.GetFontById(-1));
  SetBkMode(dc, TRANSPARENT);
  auto plainCall = [&](UINT extra) {
    RECT rc = area;
    DrawTextW(dc, plain.c_str(), static_cast<int>(plain.size()), &rc, DT_WORDBREAK | extra);
  };

  // One untimed measurement on each side. The top is 0, so the bottom that comes back is the
  // height of the wrapped text.
  RECT measured = area;
  int none = 0;
  CDrawEngine::DrawMarkupText(dc, &manager, measured, markupText, 0, nullptr, nullptr, none, -1,
                              DT_WORDBREAK | DT_CALCRECT);
  RECT plainMeasured = area;
  DrawTextW(dc, plain.c_str(), -1, &plainMeasured, DT_WORDBREAK | DT_CALCRECT);
  std::printf("markup: %zu characters (%zu without tags), %d px wide, %ld px high (DrawTextW: %ld px)\n",
              markup.size(), plain.size(), width, measured.bottom, plainMeasured.bottom);

  std::printf("median (fastest-slowest) of %d alternating rounds of %d calls, per call\n", kRounds, kCalls);
  PrintPair("measure:", PerCall([&] { markupCall(DT_CALCRECT); }, [&] { plainCall(DT_CALCRECT); }));
  PrintPair("draw:   ", PerCall([&] { markupCall(0); }, [&] { plainCall(0); }));
  // The same plain text through the markup drawer: the share of the tags.
  const StringW plainText(plain.c_str());
  // Compare this ratio with the one on the "draw" line: 2.00 there and 1.50 here would put about a
  // quarter of the markup time down to the tags.
  PrintPair("draw of the text without tags:", PerCall(
                                                  [&] {
                                                    RECT rc = area;
                                                    int count = 0;
                                                    CDrawEngine::DrawMarkupText(dc, &manager, rc, plainText,
                                                                                0xFF000000, nullptr, nullptr,
                                                                                count, -1, DT_WORDBREAK);
                                                  },
                                                  [&] { plainCall(0); }));

  // The old objects go back first, because a bitmap should not be deleted while selected in a DC.
  // The font came from the manager and is not deleted here.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteDC(dc);
  DeleteObject(bitmap);
  return 0;
}
