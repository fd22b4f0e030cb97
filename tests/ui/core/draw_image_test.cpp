/*
 * Exercises the drawing engine's image loading, image strings, text, markup and snapshots against
 * real GDI and GDI+ output. Most tests build a small PNG in memory, write it to a temporary file,
 * have CDrawEngine load or draw it, then compare pixels with values worked out by hand. Drawing
 * goes to a white DibSurface, so what was painted shows as non-white, and text is held against the
 * same text drawn or measured directly through Windows. State carries over in two places: a
 * manager keeps the images it has loaded, and the resource zip stays installed for the process.
 */
#include <windows.h>

#include <gdiplus.h>
#include <gtest/gtest.h>
#include <psapi.h>

#include <memory>
#include <string>
#include <vector>

#include "base/scoped_gdi.h"
#include "tests/support/draw_test_support.h"
#include "tests/support/manager_test_support.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/DrawEngine.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/UiRect.h"
#include "ui/core/VerticalLayoutUI.h"

namespace Dovra {
namespace {

using test::DibSurface;
using test::MakePng;
using test::Near;
using test::WriteTempFile;

constexpr DWORD kWhite = 0xFFFFFFFF;

// Straight-alpha ARGB pixels: opaque red, transparent, half-transparent
// white, opaque magenta.
const std::vector<DWORD> kMixedPixels = {0xFFFF0000, 0x00000000, 0x80FFFFFF, 0xFFFF00FF};

// Lets unique_ptr hand the image back through FreeImage, so it is released even when an ASSERT
// leaves the test early.
struct ImageDeleter {
  void operator()(ImageData* image) const { CDrawEngine::FreeImage(image); }
};
using ImagePtr = std::unique_ptr<ImageData, ImageDeleter>;

// Reads the pixels as rows of width DWORDs, top row first and without padding: in a 3-wide image
// (1,1) is entry 4. There is no bounds check, so callers check the size or know it first.
DWORD PixelOf(const ImageData& image, int x, int y) {
  return reinterpret_cast<const DWORD*>(image.bits)[y * image.width + x];
}

// Premultiplying scales each colour channel by alpha: 0x80FFFFFF has alpha 128, so 255 * 128 / 255
// = 128 and it is stored as 0x80808080. Opaque pixels keep their value. A masked pixel becomes 0
// in all four bytes, not just in alpha.
TEST(LoadImage, DecodesIntoPremultipliedPixelsAndAppliesTheMask) {
  const std::wstring path = WriteTempFile(L"dovra_mixed.png", MakePng(2, 2, kMixedPixels));
  const std::wstring opaque = WriteTempFile(L"dovra_opaque.png", MakePng(2, 1, {0xFF102030, 0xFFFF00FF}));
  struct Case {
    const char* name;
    std::wstring file;
    // Compared with all four bytes of a pixel; 0 asks for no masking, so it leaves opaque files
    // without alpha.
    DWORD mask;
    // True in the cases where a stored pixel is less than opaque. Masking a single pixel of the
    // opaque file is enough to turn it on.
    bool hasAlpha;
    std::vector<DWORD> pixels;  // premultiplied, as stored
  } cases[] = {
      {"no mask", path, 0, true, {0xFFFF0000, 0x00000000, 0x80808080, 0xFFFF00FF}},
      {"magenta masked", path, 0xFFFF00FF, true, {0xFFFF0000, 0x00000000, 0x80808080, 0x00000000}},
      // A mask without the alpha byte matches no opaque pixel.
      {"mask without alpha", path, 0x00FF00FF, true, {0xFFFF0000, 0x00000000, 0x80808080, 0xFFFF00FF}},
      {"opaque", opaque, 0, false, {0xFF102030, 0xFFFF00FF}},
      {"opaque masked", opaque, 0xFFFF00FF, true, {0xFF102030, 0x00000000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImagePtr image(CDrawEngine::LoadImage(c.file.c_str(), nullptr, c.mask));
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->bitmap.Get(), nullptr);
    EXPECT_EQ(image->hasAlpha, c.hasAlpha);
    // Must stop the case on a mismatch, since the loop below takes its indexes from the expected
    // list and would otherwise read past the image.
    ASSERT_EQ(image->width * image->height, static_cast<int>(c.pixels.size()));
    for (size_t i = 0; i < c.pixels.size(); ++i) {
      // Turns the list index into a position, row by row: with width 2, index 3 is x = 1, y = 1.
      EXPECT_EQ(PixelOf(*image, static_cast<int>(i) % image->width, static_cast<int>(i) / image->width),
                c.pixels[i])
          << "pixel " << i;
    }
  }
}

// Failure is reported as a null pointer in each case, whether the file is absent, empty, not an
// image, cut short or claims too much.
TEST(LoadImage, FailsQuietlyOnMissingOrUndecodableData) {
  std::vector<BYTE> garbage(100, 0x5A);
  const std::wstring bad = WriteTempFile(L"dovra_garbage.png", garbage);
  std::vector<BYTE> truncated = MakePng(4, 4, std::vector<DWORD>(16, 0xFF00FF00));
  // Keeps the front half, so the data still begins like a PNG and fails only once decoding is
  // under way.
  truncated.resize(truncated.size() / 2);
  const std::wstring cut = WriteTempFile(L"dovra_truncated.png", truncated);
  const std::wstring empty = WriteTempFile(L"dovra_empty.png", {});
  // A small file whose header claims 20000 x 20000 pixels.
  std::vector<BYTE> huge = MakePng(1, 1, {0xFF000000});
  // A PNG stores its width in bytes 16 to 19 and its height in bytes 20 to 23, highest byte first.
  // 00 00 4E 20 is 20000, and at four bytes a pixel such an image would need 1.6 billion bytes.
  huge[16] = huge[20] = 0;
  huge[17] = huge[21] = 0;
  huge[18] = huge[22] = 0x4E;
  huge[19] = huge[23] = 0x20;
  const std::wstring claims = WriteTempFile(L"dovra_huge.png", huge);
  for (const std::wstring& file : {bad, cut, empty, claims, std::wstring(L"C:\\no\\such\\image.png")}) {
    // Narrows the path one character at a time, which is good enough for a trace message as long
    // as the path is ASCII.
    SCOPED_TRACE(std::string(file.begin(), file.end()));
    EXPECT_EQ(CDrawEngine::LoadImage(file.c_str()), nullptr);
  }
  // A resource type looks in the module only.
  EXPECT_EQ(CDrawEngine::LoadImageById(1234, L"PNG"), nullptr);
  // The file of this name exists, but with a type given the name is looked up as a resource and
  // not found.
  EXPECT_EQ(CDrawEngine::LoadImage(bad.c_str(), L"PNG"), nullptr);
}

TEST(LoadImage, ReadsModuleResourcesByIdAndName) {
  // Resources 101 and "RED_ROWS" of type "PNG" (made by make_draw_fixtures.py).
  if (!CPaintManagerUI::GetModuleInstance()) CPaintManagerUI::SetModuleInstance(GetModuleHandleW(nullptr));
  ImagePtr byId(CDrawEngine::LoadImageById(101, L"PNG"));
  ImagePtr byName(CDrawEngine::LoadImage(L"RED_ROWS", L"PNG", 0xFFFF00FF));
  // The ASSERT returns from the test when either load failed, so the checks after the loop can
  // dereference both pointers.
  for (ImageData* image : {byId.get(), byName.get()}) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(PixelOf(*image, 2, 0), 0xFFFF0000u);
    EXPECT_EQ(PixelOf(*image, 1, 1), 0xFF0000FFu);
  }
  EXPECT_FALSE(byId->hasAlpha);
  EXPECT_TRUE(byName->hasAlpha);  // its magenta pixel was masked away
  EXPECT_EQ(PixelOf(*byName, 2, 1), 0u);
  // A type names a resource only: no file of that name is tried.
  EXPECT_EQ(CDrawEngine::LoadImageById(102, L"PNG"), nullptr);
  EXPECT_EQ(CDrawEngine::LoadImageById(101, L"GIF"), nullptr);

  // Image strings with a resource type go through the manager to the same.
  CPaintManagerUI manager;
  // The surface has the image's own size, so the picture is copied without stretching and single
  // pixels can be compared exactly.
  DibSurface surface(3, 2, kWhite);
  const RECT item = {0, 0, 3, 2};
  EXPECT_TRUE(CDrawEngine::DrawImageString(surface.dc(), &manager, item, item, L"res='101' restype='PNG'"));
  EXPECT_EQ(surface.Rgb(0, 0), 0xFF0000u);
  EXPECT_EQ(surface.Rgb(0, 1), 0x00FF00u);
}

TEST(LoadImage, FindsZipEntriesWithBackslashNames) {
  // The resource zip stays for the rest of the process; file paths keep
  // working after it (the name itself is tried as a path).
  static const std::vector<BYTE> zip =
      test::MakeStoredZip({{"image/close.png", MakePng(3, 1, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000})}});
  CPaintManagerUI::UseZipFromMemory(zip.data(), static_cast<DWORD>(zip.size()));
  // The entry is stored with a forward slash and asked for with a backslash, so the lookup has to
  // treat the two as equal.
  ImagePtr image(CDrawEngine::LoadImage(L"image\\close.png"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->width, 3);
  EXPECT_EQ(PixelOf(*image, 0, 0), 0xFF0000FFu);
  EXPECT_EQ(CDrawEngine::LoadImage(L"image\\open.png"), nullptr);
  const std::wstring path = WriteTempFile(L"dovra_after_zip.png", MakePng(1, 1, {0xFF00FF00}));
  ImagePtr file(CDrawEngine::LoadImage(path.c_str()));
  EXPECT_NE(file, nullptr);
}

// Googletest builds a new fixture for each test, so manager_ starts without images kept from
// another test. Within one test it is shared by the draws, which then reuse the image loaded
// first.
class DrawImageString : public testing::Test {
 protected:
  void SetUp() override {
    // 4x2: the left half blue, the right half green.
    path_ = WriteTempFile(L"dovra_halves.png", MakePng(4, 2,
                                                       {0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFF00FF00,
                                                        0xFF0000FF, 0xFF0000FF, 0xFF00FF00, 0xFF00FF00}));
  }
  // Puts the file pair first and the caller's pairs after it, so "fade='128'" becomes "file='...'
  // fade='128'". Empty pairs draw the whole image over the whole item.
  StringW Image(const std::wstring& pairs) { return StringW((L"file='" + path_ + L"' " + pairs).c_str()); }

  CPaintManagerUI manager_;
  std::wstring path_;
};

// Destinations are relative to the item's corner: '2,2,6,4' in an item at (10,10) lands on
// (12,12)-(16,14). One that sticks out is cut before the image is stretched into it: '20,0,40,30'
// becomes (30,10)-(40,40), and the whole picture is squeezed into those 10 columns. Its seam is
// then at x = 35, where stretching first would have put it at x = 40.
TEST_F(DrawImageString, PlacesTheImageByDestinationAndSource) {
  const RECT item = {10, 10, 40, 40};
  const RECT paint = {0, 0, 50, 50};
  // Stretched images are filtered where the two halves meet: only the
  // areas away from that seam are checked.
  struct Case {
    const char* name;
    std::wstring pairs;
    // In surface coordinates, with right and bottom exclusive. The empty rectangle of the last
    // case checks nothing, because its source is the green half alone.
    RECT blue;
    RECT green;
  } cases[] = {
      {"whole item", L"", {10, 10, 17, 40}, {33, 10, 40, 40}},
      {"destination at the image's size", L"dest='2,2,6,4'", {12, 12, 14, 14}, {14, 12, 16, 14}},
      {"destination cut at the item", L"dest='20,0,40,30'", {30, 10, 33, 40}, {37, 10, 40, 40}},
      {"source", L"dest='0,0,4,4' source='2,0,4,2'", {0, 0, 0, 0}, {10, 10, 14, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DibSurface surface(50, 50, kWhite);
    EXPECT_TRUE(CDrawEngine::DrawImageString(surface.dc(), &manager_, item, paint, Image(c.pairs)));
    EXPECT_EQ(surface.CountNot(c.blue, 0xFF0000FF), 0);
    EXPECT_EQ(surface.CountNot(c.green, 0xFF00FF00), 0);
    // Nothing outside the item, and nothing but blue and green inside.
    RECT around[] = {{0, 0, 50, 10}, {0, 40, 50, 50}, {0, 10, 10, 40}, {40, 10, 50, 40}};
    for (const RECT& r : around) EXPECT_EQ(surface.CountNot(r, kWhite), 0);
    int red = 0;
    for (int y = 10; y < 40; ++y) {
      for (int x = 10; x < 40; ++x)
        red += (surface.Rgb(x, y) >> 16) != 0 && surface.Rgb(x, y) != 0xFFFFFF ? 1 : 0;
    }
    EXPECT_EQ(red, 0);
  }
}

TEST_F(DrawImageString, FadesMasksAndSkipsWhatItCannotDraw) {
  const RECT item = {0, 0, 8, 8};
  DibSurface surface(8, 8, kWhite);
  // Fade 128 over white: half blue.
  EXPECT_TRUE(CDrawEngine::DrawImageString(surface.dc(), &manager_, item, item, Image(L"fade='128'")));
  // Blue at alpha 128 over white leaves 255 * 127 / 255 = 127 (0x7F) in red and green and keeps
  // blue at 255. The tolerance of 2 allows for rounding.
  EXPECT_TRUE(Near(surface.Rgb(0, 0), 0x7F7FFF, 2)) << std::hex << surface.Pixel(0, 0);

  // The blue half masked away leaves the white showing. Images are kept by
  // name with the mask of their first load, hence a manager of its own.
  surface.Fill(kWhite);
  CPaintManagerUI masking;
  // The mask carries its alpha byte, as it has to equal the stored pixel 0xFF0000FF in full.
  EXPECT_TRUE(CDrawEngine::DrawImageString(surface.dc(), &masking, item, item, Image(L"mask='#FF0000FF'")));
  EXPECT_EQ(surface.Rgb(0, 0), 0xFFFFFFu);
  EXPECT_EQ(surface.Rgb(7, 7), 0x00FF00u);

  // A destination outside the item draws nothing but is no failure; a
  // missing image is one; so is a missing manager.
  surface.Fill(kWhite);
  EXPECT_TRUE(
      CDrawEngine::DrawImageString(surface.dc(), &manager_, item, item, Image(L"dest='20,20,30,30'")));
  EXPECT_EQ(surface.CountNot(item, kWhite), 0);
  EXPECT_FALSE(CDrawEngine::DrawImageString(surface.dc(), &manager_, item, item, L"file='C:\\missing.png'"));
  EXPECT_FALSE(CDrawEngine::DrawImageString(surface.dc(), nullptr, item, item, Image(L"")));
  EXPECT_EQ(surface.CountNot(item, kWhite), 0);
}

// Draws the text three times: through the engine, as the expected character through GDI, and as
// the raw text through GDI. The engine's picture must equal the second and differ from the third,
// which rules out the reference having been printed literally.
TEST(DrawText, DrawsACharacterReferenceAsItsOneCharacter) {
  CPaintManagerUI manager;
  // The hexadecimal digits are read across spaces and without needing the closing semicolon:
  // "&#x4a" is 0x4A, which is J. Text before or after the reference is dropped, so "&#x41;BC"
  // shows only A.
  struct Case {
    const wchar_t* text;
    const wchar_t* shown;
  } cases[] = {
      {L"&#xe601;", L"\xE601"},  // an icon-font glyph
      {L"icon &#x e6 01 ;", L"\xE601"},
      {L"&#x41;BC", L"A"},
      {L"&#x4a", L"J"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "text " << std::string(c.text, c.text + wcslen(c.text)));
    const RECT rc = {0, 0, 60, 30};
    DibSurface reference(60, 30, kWhite);
    DibSurface glyph(60, 30, kWhite);
    DibSurface literal(60, 30, kWhite);
    RECT area = rc;
    CDrawEngine::DrawText(glyph.dc(), &manager, area, c.text, 0xFF000000, -1, DT_SINGLELINE);
    // Both use the manager's font for id -1, the id passed to the engine, so a difference in
    // pixels comes from the text alone. DT_NOPREFIX keeps GDI from taking the ampersand as an
    // underline mark.
    for (DibSurface* surface : {&reference, &literal}) {
      HGDIOBJ old = SelectObject(surface->dc(), manager.GetFontById(-1));
      SetBkMode(surface->dc(), TRANSPARENT);
      // Starts from the full rectangle again, since the text calls take it by reference or pointer
      // and may change it.
      area = rc;
      DrawTextW(surface->dc(), surface == &reference ? c.shown : c.text, -1, &area,
                DT_SINGLELINE | DT_NOPREFIX);
      SelectObject(surface->dc(), old);
    }
    // One differing pixel is enough to turn a flag false for good.
    bool sameAsReference = true, sameAsLiteral = true;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 60; ++x) {
        sameAsReference &= glyph.Rgb(x, y) == reference.Rgb(x, y);
        sameAsLiteral &= glyph.Rgb(x, y) == literal.Rgb(x, y);
      }
    }
    EXPECT_TRUE(sameAsReference);
    EXPECT_FALSE(sameAsLiteral);
  }
}

TEST(DrawText, MeasuresLikeDrawTextAndDrawsInTheColour) {
  CPaintManagerUI manager;
  DibSurface surface(200, 40, kWhite);
  RECT measured = {0, 0, 200, 40};
  CDrawEngine::DrawText(surface.dc(), &manager, measured, L"Hello", 0xFFFF0000, -1,
                        DT_SINGLELINE | DT_CALCRECT);
  RECT expected = {0, 0, 200, 40};
  // The same font must be selected for GDI's own measure, or the two sizes would not be
  // comparable. The old one is put back before the engine uses the surface again.
  HGDIOBJ old = SelectObject(surface.dc(), manager.GetFontById(-1));
  DrawTextW(surface.dc(), L"Hello", -1, &expected, DT_SINGLELINE | DT_CALCRECT);
  SelectObject(surface.dc(), old);
  EXPECT_EQ(measured.right, expected.right);
  EXPECT_EQ(measured.bottom, expected.bottom);
  EXPECT_EQ(surface.CountNot(RECT{0, 0, 200, 40}, kWhite), 0);  // measuring draws nothing

  RECT rc = {0, 0, 200, 40};
  CDrawEngine::DrawText(surface.dc(), &manager, rc, L"Hello", 0xFFFF0000, -1, DT_SINGLELINE);
  // Smoothed glyph edges can be mixtures of red and white, so the test asks only that some pixels
  // have the pure colour, not how many.
  int red = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 200; ++x) red += surface.Rgb(x, y) == 0xFF0000 ? 1 : 0;
  }
  EXPECT_GT(red, 0);
}

TEST(DrawText, GdiplusTextMeasuresOnePixelMoreAndDrawsInsideTheRect) {
  CPaintManagerUI manager;
  manager.SetGdiplusText(true);
  DibSurface surface(200, 40, kWhite);
  RECT measured = {10, 5, 200, 40};
  CDrawEngine::DrawText(surface.dc(), &manager, measured, L"Hello", 0xFF0000FF, -1,
                        DT_SINGLELINE | DT_CALCRECT);
  EXPECT_EQ(surface.CountNot(RECT{0, 0, 200, 40}, kWhite), 0);
  // GDI+'s own measure of the same text, one pixel more each way.
  {
    Gdiplus::Graphics graphics(surface.dc());
    Gdiplus::Font font(surface.dc(), manager.GetFontById(-1));
    // Copies the shared typographic format, so that adding the no-wrap flag leaves GDI+'s own
    // object unchanged.
    Gdiplus::StringFormat format(Gdiplus::StringFormat::GenericTypographic());
    format.SetFormatFlags(format.GetFormatFlags() | Gdiplus::StringFormatFlagsNoWrap);
    Gdiplus::RectF bounds;
    // The layout area is the starting rectangle as position and size: 200 - 10 = 190 wide and 40 -
    // 5 = 35 high.
    graphics.MeasureString(L"Hello", -1, &font, Gdiplus::RectF(10, 5, 190, 35), &format, &bounds);
    ASSERT_GT(bounds.Width, 0);
    // The fraction is cut off before the extra pixel is added: a width of 30.6 would give 10 + 30
    // + 1 = 41.
    EXPECT_EQ(measured.right, 10 + static_cast<LONG>(bounds.Width) + 1);
    EXPECT_EQ(measured.bottom, 5 + static_cast<LONG>(bounds.Height) + 1);
  }

  // Draws into the rectangle just measured, so the checks below also prove that text fits the size
  // reported for it.
  CDrawEngine::DrawText(surface.dc(), &manager, measured, L"Hello", 0xFF0000FF, -1, DT_SINGLELINE);
  const RECT ink = surface.InkBounds(kWhite);
  ASSERT_GT(ink.right, 0) << "GDI+ drew nothing";
  EXPECT_GE(ink.left, 10);
  EXPECT_GE(ink.top, 5);
  EXPECT_LE(ink.right, measured.right);
  EXPECT_LE(ink.bottom, measured.bottom);
}

TEST(MarkupImages, AnImageTagDrawsOneFrameAndRaisesTheLine) {
  CPaintManagerUI manager;
  // Three 2x20 frames: red, green, blue.
  std::vector<DWORD> pixels;
  for (int y = 0; y < 20; ++y) {
    // The six pixels of one row, two for each frame. Rows are identical, so a frame is a solid
    // 2x20 block.
    for (DWORD color : {0xFFFF0000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF00FF00u, 0xFF0000FFu, 0xFF0000FFu}) {
      pixels.push_back(color);
    }
  }
  const std::wstring path = WriteTempFile(L"dovra_frames.png", MakePng(6, 20, pixels));
  DibSurface surface(100, 60, kWhite);
  // The numbers are the frame count and the frame to draw, counted from 0: 3 frames in 6 pixels
  // are 2 wide each, and frame 1 is the green one.
  const std::wstring markup = L"{i " + path + L" 3 1}";
  RECT measured = {0, 0, 100, 60};
  int none = 0;
  CDrawEngine::DrawMarkupText(surface.dc(), &manager, measured, markup.c_str(), 0xFF000000, nullptr, nullptr,
                              none, -1, DT_CALCRECT);
  EXPECT_EQ(measured.right, 2);
  // Only a lower bound, because the line is as high as the image or, with a large font, higher.
  EXPECT_GE(measured.bottom, 20);

  RECT rc = {5, 5, 100, 60};
  CDrawEngine::DrawMarkupText(surface.dc(), &manager, rc, markup.c_str(), 0xFF000000, nullptr, nullptr, none,
                              -1, 0);
  const RECT ink = surface.InkBounds(kWhite);
  EXPECT_EQ(ink.left, 5);
  EXPECT_EQ(ink.right, 7);
  EXPECT_EQ(ink.bottom - ink.top, 20);
  // The row is taken from the ink found, since the image's vertical place in the line is not fixed
  // by this test.
  EXPECT_EQ(surface.Rgb(5, ink.top), 0x00FF00u);

  // The key='value' form names the file; a missing image draws nothing.
  surface.Fill(kWhite);
  rc = RECT{0, 0, 100, 60};
  const std::wstring described = L"{i file='" + path + L"'}x{i file='C:\\missing.png'}";
  CDrawEngine::DrawMarkupText(surface.dc(), &manager, rc, described.c_str(), 0xFF000000, nullptr, nullptr,
                              none, -1, 0);
  EXPECT_EQ(surface.Rgb(0, surface.InkBounds(kWhite).top), 0xFF0000u);
}

TEST(LoadGdiplusImage, OpensFilesAndFailsOnMissingOnes) {
  const std::wstring path =
      WriteTempFile(L"dovra_gdiplus.png", MakePng(5, 3, std::vector<DWORD>(15, 0xFF00FF00)));
  // The caller owns the returned image and frees it with plain delete, unlike ImageData, which
  // goes through FreeImage.
  Gdiplus::Image* image = CDrawEngine::LoadGdiplusImage(path.c_str());
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetWidth(), 5u);
  EXPECT_EQ(image->GetHeight(), 3u);
  delete image;
  EXPECT_EQ(CDrawEngine::LoadGdiplusImage(L"C:\\no\\such.gif"), nullptr);
  const std::wstring bad = WriteTempFile(L"dovra_gdiplus_bad.gif", std::vector<BYTE>(64, 0x11));
  EXPECT_EQ(CDrawEngine::LoadGdiplusImage(bad.c_str()), nullptr);
}

// Loading and deleting an image many times gives its memory back: the file's
// bytes (a megabyte here, after the picture's end) go with the image.
TEST(LoadGdiplusImage, GivesTheFilesMemoryBackWithTheImage) {
  std::vector<BYTE> bytes = MakePng(4, 4, std::vector<DWORD>(16, 0xFF0000FF));
  // Decoders stop at the PNG's end marker, so the added megabyte leaves the picture valid while
  // making a leaked file buffer large enough to measure.
  bytes.resize(bytes.size() + (1 << 20), 0x5A);
  const std::wstring path = WriteTempFile(L"dovra_gdiplus_large.png", bytes);
  const auto privateBytes = [] {
    // Zeroed first, so a failed query reads as 0 and is caught by the check that the starting
    // value is above 0.
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PagefileUsage;  // the committed private memory
  };
  // One load before the baseline keeps allocations made once, at first use, out of the difference.
  delete CDrawEngine::LoadGdiplusImage(path.c_str());  // first-use allocations
  const SIZE_T before = privateBytes();
  for (int i = 0; i < 50; ++i) {
    Gdiplus::Image* image = CDrawEngine::LoadGdiplusImage(path.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 4u);
    delete image;
  }
  const SIZE_T after = privateBytes();
  ASSERT_GT(before, 0u) << "the process's memory counters are read";
  // Keeping the file's bytes would add about 50 MB over 50 loads, well above the 20 MB allowed for
  // ordinary heap noise. The limit is added to the earlier value rather than subtracting, since
  // unsigned subtraction would wrap if memory use had gone down.
  EXPECT_LT(after, before + (20u << 20)) << "50 loads of a 1 MB file kept " << (after - before) << " bytes";
}

TEST(DrawImageSpec, ScalesTheDestinationWithTheWindowsDpi) {
  CPaintManagerUI manager;
  manager.GetDpiScaler()->SetDpi(144);  // 150 %
  const std::wstring path =
      WriteTempFile(L"dovra_dpi.png", MakePng(4, 4, std::vector<DWORD>(16, 0xFFFF0000)));
  DibSurface surface(20, 20, kWhite);
  // The item is already in device pixels and is not scaled; only the dest numbers in the string
  // are.
  const RECT item = {0, 0, 20, 20};
  EXPECT_TRUE(CDrawEngine::DrawImageString(surface.dc(), &manager, item, item,
                                           (L"file='" + path + L"' dest='2,2,6,6'").c_str()));
  // (2,2)-(6,6) at 150 %: from 3 to 3 + 6.
  EXPECT_EQ(CUiRect(surface.InkBounds(kWhite)), CUiRect(3, 3, 9, 9));
  // A single-coloured image stays exact under stretching from 4x4 to 6x6, so no tolerance is
  // needed.
  EXPECT_EQ(surface.CountNot(RECT{3, 3, 9, 9}, 0xFFFF0000), 0);
}

TEST(GenerateBitmap, SnapshotsControlsIntoA32BitBitmap) {
  test::HostWindow window;
  ASSERT_TRUE(window.Open(100, 80));
  auto* root = new CVerticalLayoutUI;
  auto* top = new CControlUI;
  // The layout is 80 high, so the control without a fixed height gets the remaining 40: blue above
  // y = 40, green below.
  top->SetFixedHeight(40);
  top->SetBkColor(0xFF0000FF);
  auto* bottom = new CControlUI;
  bottom->SetBkColor(0xFF00FF00);
  root->Add(top);
  root->Add(bottom);
  window.manager.SetRootControl(root);
  // Lays the tree out directly, so the controls have their rectangles before the first snapshot.
  root->SetPos(RECT{0, 0, 100, 80});

  struct Case {
    const char* name;
    bool whole;
    RECT rc;
    // An ARGB colour blended over the finished snapshot. 0x80FF0000 over blue gives red 255 * 128
    // / 255 = 128 and blue 255 * 127 / 255 = 127, hence 0x80007F.
    DWORD filter;
    DWORD first;  // colour at the top-left of the snapshot
    DWORD last;   // and at its bottom-right
  } cases[] = {
      {"one control", false, {0, 0, 100, 40}, 0, 0x0000FF, 0x0000FF},
      {"one control washed over", false, {0, 0, 100, 40}, 0x80FF0000, 0x80007F, 0x80007F},
      {"the window's tree", true, {0, 20, 100, 80}, 0, 0x0000FF, 0x00FF00},
      // A filter without alpha does nothing.
      {"filter without alpha", true, {0, 20, 100, 80}, 0x00FF0000, 0x0000FF, 0x00FF00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ppx::base::ScopedBitmap bitmap(
        c.whole ? CDrawEngine::GenerateBitmap(&window.manager, c.rc, nullptr, c.filter)
                : CDrawEngine::GenerateControlBitmap(&window.manager, top, c.rc, c.filter));
    ASSERT_TRUE(bitmap);
    DIBSECTION dib = {};
    // GetObject fills a whole DIBSECTION only for a DIB section. For other bitmaps it returns a
    // smaller size, and there would be no bits to read below.
    ASSERT_EQ(GetObjectW(bitmap.Get(), sizeof(dib), &dib), static_cast<int>(sizeof(dib)));
    EXPECT_EQ(dib.dsBm.bmBitsPixel, 32);
    const LONG width = c.rc.right - c.rc.left, height = c.rc.bottom - c.rc.top;
    EXPECT_EQ(dib.dsBm.bmWidth, width);
    EXPECT_EQ(dib.dsBm.bmHeight, height);
    const DWORD* bits = static_cast<const DWORD*>(dib.dsBm.bmBits);
    // Bottom-up: the first row in memory is the snapshot's last.
    EXPECT_TRUE(Near(bits[(height - 1) * width] & 0xFFFFFF, c.first, 2))
        << std::hex << bits[(height - 1) * width];
    EXPECT_TRUE(Near(bits[width - 1] & 0xFFFFFF, c.last, 2)) << std::hex << bits[width - 1];
  }
}

}  // namespace
}  // namespace Dovra
