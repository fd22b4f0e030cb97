#include "ui/core/DrawEngine.h"

#include <windows.h>

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <vector>

#include "base/scoped_gdi.h"
#include "tests/support/draw_test_support.h"
#include "ui/core/DrawFallbacks.h"

namespace Dovra {
namespace {

using test::DibSurface;
using test::Near;

// GDI+ for the fills and msimg32 for the blends, as the paint manager sets
// them up in a real window.
class GraphicsEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    LoadLibraryW(L"msimg32.dll");
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token_, &input, nullptr);
  }
  void TearDown() override { Gdiplus::GdiplusShutdown(token_); }

 private:
  ULONG_PTR token_ = 0;
};
testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new GraphicsEnvironment);

// A 15x15 source of nine 5x5 cells, each its own opaque colour.
constexpr DWORD kCells[3][3] = {{0xFF100000, 0xFF200000, 0xFF300000},
                                {0xFF001000, 0xFF002000, 0xFF003000},
                                {0xFF000010, 0xFF000020, 0xFF000030}};
void PaintNineCells(DibSurface* source) {
  for (int y = 0; y < 15; ++y) {
    for (int x = 0; x < 15; ++x) source->SetPixel(x, y, kCells[y / 5][x / 5]);
  }
}

TEST(BlitImage, NineGridKeepsCornersAndStretchesEdges) {
  DibSurface source(15, 15);
  PaintNineCells(&source);
  const RECT dest = {10, 10, 50, 40};
  const RECT source_rect = {0, 0, 15, 15};
  const RECT corners = {5, 5, 5, 5};
  struct Case {
    const char* name;
    bool hole;
  } cases[] = {{"filled", false}, {"hole", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DibSurface target(60, 50, 0xFFFFFFFF);
    const RECT paint = {0, 0, 60, 50};
    CDrawEngine::BlitImage(target.dc(), source.Lend(), dest, paint, source_rect, corners, false, 255, c.hole);
    // Colours only: GDI's stretching does not keep the alpha bytes.
    // Corners at their size.
    EXPECT_EQ(target.Rgb(10, 10), kCells[0][0] & 0xFFFFFF);
    EXPECT_EQ(target.Rgb(14, 14), kCells[0][0] & 0xFFFFFF);
    EXPECT_EQ(target.Rgb(49, 10), kCells[0][2] & 0xFFFFFF);
    EXPECT_EQ(target.Rgb(45, 35), kCells[2][2] & 0xFFFFFF);
    EXPECT_EQ(target.Rgb(10, 39), kCells[2][0] & 0xFFFFFF);
    // Edges along their whole length.
    EXPECT_EQ(target.Rgb(15, 12), kCells[0][1] & 0xFFFFFF);
    EXPECT_EQ(target.Rgb(44, 12), kCells[0][1] & 0xFFFFFF);
    EXPECT_EQ(target.Rgb(12, 34), kCells[1][0] & 0xFFFFFF);
    EXPECT_EQ(target.Rgb(47, 20), kCells[1][2] & 0xFFFFFF);
    EXPECT_EQ(target.Rgb(30, 37), kCells[2][1] & 0xFFFFFF);
    // The middle, unless it is a hole.
    const RECT middle = {15, 15, 45, 35};
    if (c.hole) {
      EXPECT_EQ(target.CountNot(middle, 0xFFFFFFFF), 0);
    } else {
      EXPECT_EQ(target.CountNot(middle, kCells[1][1]), 0);
    }
    // Nothing outside the destination.
    EXPECT_EQ(target.Rgb(9, 9), 0xFFFFFFu);
    EXPECT_EQ(target.Rgb(50, 40), 0xFFFFFFu);
  }
}

TEST(BlitImage, TilesTheMiddleAndCutsTheLastTile) {
  // A 9x3 source whose columns all differ: each destination column shows
  // which source column it came from.
  DibSurface source(9, 3);
  for (int x = 0; x < 9; ++x) {
    for (int y = 0; y < 3; ++y) source.SetPixel(x, y, 0xFF000000 | (0x10 * (x + 1)) << 8 | (0x20 * (y + 1)));
  }
  const RECT dest = {0, 0, 20, 6};
  struct Case {
    const char* name;
    RECT paint;
  } cases[] = {{"whole", dest}, {"part", {5, 2, 12, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DibSurface target(20, 6, 0xFFFFFFFF);
    CDrawEngine::BlitImage(target.dc(), source.Lend(), dest, c.paint, RECT{0, 0, 9, 3}, RECT{0, 0, 0, 0},
                           false, 255, false, true, true);
    // Tiles of 9, 9 and 2 across, 3 and 3 down, counted from the
    // destination's corner wherever the paint rectangle starts.
    for (int x = 0; x < 20; ++x) {
      for (int y = 0; y < 6; ++y) {
        SCOPED_TRACE(testing::Message() << "x=" << x << " y=" << y);
        const POINT p = {x, y};
        if (PtInRect(&c.paint, p)) {
          EXPECT_EQ(target.Pixel(x, y), source.Pixel(x % 9, y % 3));
        }
      }
    }
  }
  // One-pixel tiles across a destination two billion pixels wide: only
  // the visible ones are visited.
  DibSurface target(20, 6, 0xFFFFFFFF);
  CDrawEngine::BlitImage(target.dc(), source.Lend(), RECT{-1000000000, 0, 1000000000, 6}, RECT{0, 0, 20, 6},
                         RECT{0, 0, 1, 3}, RECT{0, 0, 0, 0}, false, 255, false, true, false);
  // (Stretched down, so only the green byte, which names the column.)
  EXPECT_EQ((target.Pixel(7, 1) >> 8) & 0xFF, (source.Pixel(0, 0) >> 8) & 0xFF);
}

TEST(BlitImage, PartsWithoutExtentAreSkipped) {
  DibSurface source(15, 15);
  PaintNineCells(&source);
  struct Case {
    const char* name;
    RECT dest;
    RECT source;
    RECT corners;
    bool xTiled;
    bool yTiled;
  } cases[] = {
      // Corners wider than the destination: the middle and the top and
      // bottom edges have negative width.
      {"corners wider than dest", {0, 0, 8, 20}, {0, 0, 15, 15}, {5, 5, 5, 5}, true, true},
      // A source no wider than its corners has no tile to repeat.
      {"source middle of zero width", {0, 0, 30, 30}, {0, 0, 10, 15}, {5, 5, 5, 5}, true, false},
      {"source middle of negative height", {0, 0, 30, 30}, {0, 0, 15, 8}, {5, 5, 5, 5}, false, true},
      {"empty destination", {10, 10, 10, 10}, {0, 0, 15, 15}, {0, 0, 0, 0}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DibSurface target(40, 40, 0xFFFFFFFF);
    const RECT paint = {0, 0, 40, 40};
    CDrawEngine::BlitImage(target.dc(), source.Lend(), c.dest, paint, c.source, c.corners, false, 255, false,
                           c.xTiled, c.yTiled);
    // Whatever was drawn stays inside the destination.
    const RECT outside_right = {c.dest.right > 0 ? c.dest.right : 0, 0, 40, 40};
    EXPECT_EQ(target.CountNot(outside_right, 0xFFFFFFFF), 0);
  }
}

TEST(BlitImage, SkipsPiecesOutsideThePaintRect) {
  DibSurface source(15, 15);
  PaintNineCells(&source);
  DibSurface target(40, 40, 0xFFFFFFFF);
  // Only the top-left corner overlaps the paint rectangle.
  CDrawEngine::BlitImage(target.dc(), source.Lend(), RECT{0, 0, 40, 40}, RECT{0, 0, 4, 4}, RECT{0, 0, 15, 15},
                         RECT{5, 5, 5, 5}, false);
  EXPECT_EQ(target.Rgb(0, 0), kCells[0][0] & 0xFFFFFF);
  EXPECT_EQ(target.CountNot(RECT{0, 6, 40, 40}, 0xFFFFFFFF), 0);
  EXPECT_EQ(target.CountNot(RECT{6, 0, 40, 40}, 0xFFFFFFFF), 0);
}

TEST(BlitImage, FadeBlendsAtTheConstantAlpha) {
  DibSurface source(4, 4, 0xFFFFFFFF);
  DibSurface target(4, 4, 0xFF000000);
  CDrawEngine::BlitImage(target.dc(), source.Lend(), RECT{0, 0, 4, 4}, RECT{0, 0, 4, 4}, RECT{0, 0, 4, 4},
                         RECT{0, 0, 0, 0}, false, 128);
  EXPECT_TRUE(Near(target.Rgb(1, 1), 0x808080, 1)) << std::hex << target.Pixel(1, 1);
}

TEST(AlphaBlendFallback, MatchesAlphaBlendOnPremultipliedPixels) {
  struct Case {
    const char* name;
    DWORD source;  // premultiplied
    DWORD target;
    BYTE constant;
  } cases[] = {
      {"opaque", 0xFFFF0000, 0xFF0000FF, 255},
      {"opaque at half", 0xFFFF0000, 0xFF0000FF, 128},
      {"half-transparent white over black", 0x80808080, 0xFF000000, 255},
      {"half-transparent white over blue at half", 0x80808080, 0xFF0000FF, 128},
      {"transparent", 0x00000000, 0xFF123456, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DibSurface source(3, 3, c.source);
    DibSurface expected(3, 3, c.target);
    DibSurface actual(3, 3, c.target);
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, c.constant, AC_SRC_ALPHA};
    ASSERT_TRUE(AlphaBlend(expected.dc(), 0, 0, 3, 3, source.dc(), 0, 0, 3, 3, blend));
    ASSERT_TRUE(AlphaBlendFallback(actual.dc(), 0, 0, 3, 3, source.dc(), 0, 0, 3, 3, c.constant));
    EXPECT_TRUE(Near(actual.Rgb(1, 1), expected.Rgb(1, 1), 1))
        << std::hex << actual.Pixel(1, 1) << " vs " << expected.Pixel(1, 1);
  }
}

TEST(FillGradientBands, LaysBandsFromTheEnd) {
  // Fewer than 4 steps: two bands; the lower one has the second colour,
  // the upper one the mean of the two.
  DibSurface target(4, 10, 0xFFFFFFFF);
  FillGradientBands(target.dc(), RECT{0, 0, 4, 10}, 0xFF000000, 0xFFC80064, true, 2);
  EXPECT_EQ(target.Rgb(0, 9), 0xC80064u);
  EXPECT_EQ(target.Rgb(0, 5), 0xC80064u);
  EXPECT_EQ(target.Rgb(0, 4), 0x640032u);
  EXPECT_EQ(target.Rgb(0, 0), 0x640032u);

  // 64 bands over 10 pixels: most bands have no extent and are skipped,
  // yet every column is painted, dark on the left and light on the right.
  DibSurface wide(10, 2, 0xFF00FF00);
  FillGradientBands(wide.dc(), RECT{0, 0, 10, 2}, 0xFF000000, 0xFFFFFFFF, false, 100);
  EXPECT_EQ(wide.CountNot(RECT{0, 0, 10, 2}, 0xFF00FF00), 20);
  EXPECT_LT(wide.Rgb(0, 0) & 0xFF, 0x20u);
  EXPECT_GT(wide.Rgb(9, 0) & 0xFF, 0xE0u);
}

TEST(FillGradient, PaintsFromFirstToSecondColour) {
  DibSurface target(16, 64, 0xFFFFFFFF);
  CDrawEngine::FillGradient(target.dc(), RECT{0, 0, 16, 64}, 0xFFFF0000, 0xFF0000FF, true, 16);
  EXPECT_TRUE(Near(target.Rgb(8, 0), 0xFF0000, 8)) << std::hex << target.Pixel(8, 0);
  EXPECT_TRUE(Near(target.Rgb(8, 63), 0x0000FF, 8)) << std::hex << target.Pixel(8, 63);
  // Horizontal: the left edge has the first colour, the right the second.
  CDrawEngine::FillGradient(target.dc(), RECT{0, 0, 16, 64}, 0xFF00FF00, 0xFFFF0000, false, 16);
  EXPECT_TRUE(Near(target.Rgb(0, 30), 0x00FF00, 20)) << std::hex << target.Pixel(0, 30);
  EXPECT_TRUE(Near(target.Rgb(15, 30), 0xFF0000, 20)) << std::hex << target.Pixel(15, 30);
}

TEST(FillGradient, TranslucentColoursBlendAtTheirMeanAlpha) {
  DibSurface target(8, 40, 0xFFFFFFFF);
  // Red at alpha 128 to blue at alpha 128 over white: each end half white.
  CDrawEngine::FillGradient(target.dc(), RECT{2, 2, 6, 34}, 0x80FF0000, 0x800000FF, true, 16);
  EXPECT_TRUE(Near(target.Rgb(3, 2), 0xFF7F7F, 6)) << std::hex << target.Pixel(3, 2);
  EXPECT_TRUE(Near(target.Rgb(3, 33), 0x7F7FFF, 6)) << std::hex << target.Pixel(3, 33);
  EXPECT_EQ(target.Rgb(1, 1), 0xFFFFFFu);
  EXPECT_EQ(target.Rgb(6, 34), 0xFFFFFFu);
  // Alpha 0 on both ends draws nothing.
  CDrawEngine::FillGradient(target.dc(), RECT{0, 0, 8, 8}, 0x00FF0000, 0x000000FF, true, 16);
  EXPECT_EQ(target.Rgb(0, 0), 0xFFFFFFu);
}

TEST(FillColor, FillsOpaqueColoursAndLeavesAlphaZeroUnchanged) {
  DibSurface target(8, 8, 0xFFFFFFFF);
  CDrawEngine::FillColor(target.dc(), RECT{0, 0, 8, 8}, 0x00FF0000);
  EXPECT_EQ(target.CountNot(RECT{0, 0, 8, 8}, 0xFFFFFFFF), 0);
  CDrawEngine::FillColor(target.dc(), RECT{2, 2, 6, 6}, 0xFF00FF00);
  EXPECT_EQ(target.Rgb(2, 2), 0x00FF00u);
  EXPECT_EQ(target.Rgb(5, 5), 0x00FF00u);
  EXPECT_EQ(target.Rgb(6, 6), 0xFFFFFFu);
  EXPECT_EQ(target.Rgb(1, 1), 0xFFFFFFu);
}

// A bitmap of either kind that painting meets: a 32-bit DIB section (layered
// windows, snapshots) or a bitmap compatible with the screen (the off-screen
// image of an ordinary window). Pixels are read and written as 0xAARRGGBB.
class FillTarget {
 public:
  FillTarget(bool dibSection, int width, int height) : width_(width), height_(height) {
    const ppx::base::ScopedGetDC screen(nullptr);
    if (dibSection) {
      BITMAPINFO info = Info();
      void* bits = nullptr;
      bitmap_.Reset(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    } else {
      bitmap_.Reset(CreateCompatibleBitmap(screen.Get(), width, height));
    }
    dc_.Reset(CreateCompatibleDC(screen.Get()));
    old_ = SelectObject(dc_.Get(), bitmap_.Get());
  }
  ~FillTarget() { SelectObject(dc_.Get(), old_); }
  FillTarget(const FillTarget&) = delete;
  FillTarget& operator=(const FillTarget&) = delete;

  HDC dc() const { return dc_.Get(); }
  void Fill(DWORD argb) {
    std::vector<DWORD> pixels(static_cast<size_t>(width_) * height_, argb);
    BITMAPINFO info = Info();
    SelectObject(dc_.Get(), old_);
    SetDIBits(dc_.Get(), bitmap_.Get(), 0, height_, pixels.data(), &info, DIB_RGB_COLORS);
    SelectObject(dc_.Get(), bitmap_.Get());
  }
  std::vector<DWORD> Pixels() const {
    std::vector<DWORD> pixels(static_cast<size_t>(width_) * height_);
    BITMAPINFO info = Info();
    SelectObject(dc_.Get(), old_);
    GetDIBits(dc_.Get(), bitmap_.Get(), 0, height_, pixels.data(), &info, DIB_RGB_COLORS);
    SelectObject(dc_.Get(), bitmap_.Get());
    return pixels;
  }

 private:
  BITMAPINFO Info() const {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
  }
  int width_;
  int height_;
  ppx::base::ScopedBitmap bitmap_;
  ppx::base::ScopedCreateDC dc_;  // Deleted before the bitmap it held.
  HGDIOBJ old_ = nullptr;
};

// What a GDI+ solid brush makes of the same fill: the reference.
void GdiplusFill(HDC dc, const RECT& rc, DWORD color) {
  Gdiplus::Graphics graphics(dc);
  Gdiplus::SolidBrush brush{Gdiplus::Color(color)};
  graphics.FillRectangle(&brush, static_cast<INT>(rc.left), static_cast<INT>(rc.top),
                         static_cast<INT>(rc.right - rc.left), static_cast<INT>(rc.bottom - rc.top));
}

// Opaque colours are filled without GDI+ (it costs about as much as the
// rest of a control's painting); the pixels, alpha byte included, must be
// the ones a GDI+ brush gives, also through a clip region, a moved origin
// and the stretching mode that image blits leave behind.
TEST(FillColor, DrawsWhatAGdiplusBrushDraws) {
  struct Case {
    const char* name;
    DWORD background;
    DWORD color;
    RECT rc;
  } cases[] = {
      {"opaque over opaque", 0xFF102030, 0xFF336699, {3, 2, 17, 11}},
      {"opaque over transparent", 0x00000000, 0xFF336699, {3, 2, 17, 11}},
      {"opaque over translucent", 0x80402010, 0xFFFFFFFF, {3, 2, 17, 11}},
      {"black", 0x80402010, 0xFF000000, {0, 0, 20, 14}},
      {"past every edge", 0xFF102030, 0xFF336699, {-5, -5, 40, 40}},
      {"empty", 0xFF102030, 0xFF336699, {6, 6, 6, 12}},
      {"inverted", 0xFF102030, 0xFF336699, {12, 10, 4, 3}},
      {"translucent over opaque", 0xFF102030, 0x80336699, {3, 2, 17, 11}},
      {"translucent over translucent", 0x80402010, 0x40FF0000, {3, 2, 17, 11}},
  };
  for (bool dibSection : {true, false}) {
    for (bool clipped : {false, true}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (dibSection ? ", DIB section" : ", compatible bitmap")
                                        << (clipped ? ", clipped, moved origin, halftone" : ""));
        FillTarget actual(dibSection, 20, 14);
        FillTarget expected(dibSection, 20, 14);
        for (FillTarget* target : {&actual, &expected}) {
          target->Fill(c.background);
          if (clipped) {
            const ppx::base::ScopedRegion clip(CreateRectRgn(5, 4, 14, 9));
            SelectClipRgn(target->dc(), clip.Get());
            SetWindowOrgEx(target->dc(), -2, 1, nullptr);
            SetStretchBltMode(target->dc(), HALFTONE);  // as an image blit leaves it
          }
        }
        CDrawEngine::FillColor(actual.dc(), c.rc, c.color);
        GdiplusFill(expected.dc(), c.rc, c.color);
        const std::vector<DWORD> got = actual.Pixels();
        const std::vector<DWORD> want = expected.Pixels();
        ASSERT_EQ(got.size(), want.size());
        int differing = 0;
        size_t first = 0;
        for (size_t i = 0; i < got.size(); ++i) {
          if (got[i] != want[i] && differing++ == 0) first = i;
        }
        EXPECT_EQ(differing, 0) << "first at " << first % 20 << "," << first / 20 << ": " << std::hex
                                << got[first] << " instead of " << want[first];
      }
    }
  }
}

TEST(DrawLine, DrawsFromTopLeftToBottomRightInTheGdiColour) {
  DibSurface target(10, 10, 0xFFFFFFFF);
  CDrawEngine::DrawLine(target.dc(), RECT{1, 5, 9, 5}, 1, 0x80FF0000);
  EXPECT_EQ(target.Rgb(1, 5), 0xFF0000u);
  EXPECT_EQ(target.Rgb(8, 5), 0xFF0000u);
  EXPECT_EQ(target.Rgb(9, 5), 0xFFFFFFu);  // LineTo leaves the end point out
  EXPECT_EQ(target.Rgb(4, 4), 0xFFFFFFu);
}

TEST(ClipRect, LimitsPaintingUntilTheScopeEnds) {
  DibSurface target(10, 10, 0xFFFFFFFF);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const RECT all = {0, 0, 10, 10};
  {
    ClipRegion clip;
    CDrawEngine::ClipRect(target.dc(), RECT{2, 2, 5, 5}, clip);
    FillRect(target.dc(), &all, black);
    EXPECT_EQ(target.CountNot(all, 0xFFFFFFFF), 9);
    // The old clip lets everything through again, the new one narrows again.
    CDrawEngine::UseOldClip(target.dc(), clip);
    HBRUSH gray = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    const RECT row = {0, 8, 10, 9};
    FillRect(target.dc(), &row, gray);
    EXPECT_EQ(target.CountNot(RECT{0, 8, 10, 9}, 0xFFFFFFFF), 10);
    CDrawEngine::UseNewClip(target.dc(), clip);
    target.Fill(0xFFFFFFFF);
    FillRect(target.dc(), &all, black);
    EXPECT_EQ(target.CountNot(all, 0xFFFFFFFF), 9);
  }
  target.Fill(0xFFFFFFFF);
  FillRect(target.dc(), &all, black);
  EXPECT_EQ(target.CountNot(all, 0xFFFFFFFF), 100);
}

TEST(ClipRoundRect, CutsTheCorners) {
  DibSurface target(20, 20, 0xFFFFFFFF);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  const RECT all = {0, 0, 20, 20};
  ClipRegion clip;
  CDrawEngine::ClipRoundRect(target.dc(), all, RECT{0, 0, 19, 19}, 10, 10, clip);
  FillRect(target.dc(), &all, black);
  EXPECT_EQ(target.Rgb(0, 0), 0xFFFFFFu);
  EXPECT_EQ(target.Rgb(19, 19), 0xFFFFFFu);
  EXPECT_EQ(target.Rgb(10, 10), 0u);
  EXPECT_EQ(target.Rgb(10, 0), 0u);
  EXPECT_EQ(target.Rgb(18, 10), 0u);
}

TEST(CreateARGB32Bitmap, IsBottomUp) {
  BYTE* bits = nullptr;
  const ppx::base::ScopedBitmap bitmap(
      CDrawEngine::CreateARGB32Bitmap(ppx::base::ScopedGetDC(nullptr).Get(), 3, 2, &bits));
  ASSERT_TRUE(bitmap);
  ASSERT_NE(bits, nullptr);
  const ppx::base::ScopedCreateDC dc(CreateCompatibleDC(nullptr));
  const ppx::base::ScopedSelectObject select(dc.Get(), bitmap.Get());
  SetPixelV(dc.Get(), 0, 0, RGB(255, 0, 0));
  GdiFlush();
  // Row 0 of the picture is the last row of the buffer.
  EXPECT_EQ(reinterpret_cast<DWORD*>(bits)[3] & 0xFFFFFF, 0xFF0000u);
}

TEST(AdjustColor, ShiftsHueSaturationAndLightness) {
  struct Case {
    const char* name;
    DWORD in;
    short h, s, l;
    DWORD out;
  } cases[] = {
      {"defaults keep the colour", 0x80123456, 180, 100, 100, 0x80123456},
      {"red turned by 120 degrees is green", 0xFFFF0000, 300, 100, 100, 0xFF00FF00},
      {"red turned back by 120 degrees is blue", 0xFFFF0000, 60, 100, 100, 0xFF0000FF},
      {"no saturation is grey", 0xFFFF0000, 180, 0, 100, 0xFF808080},
      {"no lightness is black, alpha kept", 0x40FF0000, 180, 100, 0, 0x40000000},
      {"half lightness of red", 0xFFFF0000, 180, 100, 50, 0xFF800000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Near(CDrawEngine::AdjustColor(c.in, c.h, c.s, c.l), c.out, 1))
        << std::hex << CDrawEngine::AdjustColor(c.in, c.h, c.s, c.l);
  }
}

}  // namespace
}  // namespace Dovra
