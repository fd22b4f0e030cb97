// Painting display lists into 32-bit DIB sections read back pixel by pixel.
#include "engine/page/painter.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "page_fixture.h"

namespace page {
namespace {

// A top-down 32-bit DIB section selected into a memory DC, white at first.
class Canvas {
 public:
  // Rows of 32-bit pixels need no padding, so the pixel at (x, y) is pixels_[y * width_ + x], with
  // the colour in the low 24 bits.
  Canvas(int width, int height) : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr)) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so row 0 in memory is the top row. With a
    // positive one every y would be flipped.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels_ = static_cast<uint32_t*>(bits);
    old_bitmap_ = SelectObject(dc_, bitmap_);
    for (int i = 0; i < width * height; ++i) pixels_[i] = 0xFFFFFF;
  }
  ~Canvas() {
    // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back
    // first.
    SelectObject(dc_, old_bitmap_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  // A copy would free the same DC and bitmap a second time.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool ok() const { return dc_ && bitmap_ && pixels_; }
  HDC dc() const { return dc_; }
  // 0xRRGGBB at (x, y).
  uint32_t At(int x, int y) const {
    // GDI may batch drawing calls, so the bits are read only after a flush; otherwise the pixels
    // could still be the old ones.
    GdiFlush();
    // Drops the top byte, which carries no colour in a BI_RGB bitmap.
    return pixels_[y * width_ + x] & 0xFFFFFF;
  }
  // Pixels of `rgb` inside and outside `r`.
  void Count(uint32_t rgb, const Rect& r, int* inside, int* outside) const {
    GdiFlush();
    *inside = *outside = 0;
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        // Exact matches only. Blended pixels at the edges of glyphs are not counted, so the tests
        // ask for a modest minimum instead of a full count.
        if ((pixels_[y * width_ + x] & 0xFFFFFF) != rgb) continue;
        ++(r.Contains(x, y) ? *inside : *outside);
      }
    }
  }

 private:
  int width_;
  int height_;
  HDC dc_;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_bitmap_ = nullptr;
  uint32_t* pixels_ = nullptr;
};

DrawItem Fill(const Rect& rect, Argb color) {
  DrawItem item;
  item.kind = DrawKind::kFill;
  item.rect = rect;
  item.background = color;
  return item;
}

TEST(PaintDisplayList, FillsWithinTheClip) {
  Canvas canvas(100, 60);
  ASSERT_TRUE(canvas.ok());
  DisplayList list;
  list.width = 100;
  list.height = 60;
  list.background = 0xFF102030;
  // The second fill lies within the first and has alpha 0. The third is wholly outside the clip
  // used below, and the fourth has alpha 0x80.
  list.items = {Fill({10, 10, 20, 20}, 0xFFFF0000), Fill({15, 15, 5, 5}, 0x0000FF00),
                Fill({60, 30, 10, 10}, 0xFF0000FF), Fill({35, 0, 10, 10}, 0x800000FF)};
  // The right edge of a RECT is exclusive: column 49 is the last one painted and column 50 stays
  // untouched.
  PaintDisplayList(canvas.dc(), list, RECT{0, 0, 50, 60});
  EXPECT_EQ(canvas.At(0, 0), 0x102030u);
  EXPECT_EQ(canvas.At(10, 10), 0xFF0000u);
  // The red fill covers 10 to 29 both ways (10 + 20 - 1), so (29, 29) is its last pixel and (30,
  // 30) is background again.
  EXPECT_EQ(canvas.At(29, 29), 0xFF0000u);
  EXPECT_EQ(canvas.At(30, 30), 0x102030u);
  EXPECT_EQ(canvas.At(16, 16), 0xFF0000u);  // alpha 0 draws nothing
  EXPECT_EQ(canvas.At(40, 5), 0x0000FFu);   // any other alpha is opaque
  EXPECT_EQ(canvas.At(49, 59), 0x102030u);
  // Outside the clip the canvas keeps its white.
  EXPECT_EQ(canvas.At(50, 0), 0xFFFFFFu);
  // This point is inside the blue fill at (60, 30), so it shows that items are clipped as well as
  // the background.
  EXPECT_EQ(canvas.At(65, 35), 0xFFFFFFu);
}

TEST(PaintDisplayList, TextAndButtonsStayInTheirRects) {
  Canvas canvas(200, 80);
  ASSERT_TRUE(canvas.ok());
  DisplayList list;
  list.width = 200;
  list.height = 80;
  DrawItem text;
  text.kind = DrawKind::kText;
  text.rect = {5, 5, 100, 20};
  text.foreground = 0xFF0000EE;
  text.font_px = 16;
  text.font_flags = kFontUnderline;
  text.text = "Hello \xE4\xBD\xA0\xE5\xA5\xBD";
  DrawItem button;
  button.kind = DrawKind::kButton;
  button.rect = {10, 40, 80, 26};
  button.background = 0xFFEFEFEF;
  button.foreground = 0xFF000000;
  button.font_px = 16;
  button.text = "Play";
  list.items = {text, button};
  PaintDisplayList(canvas.dc(), list);

  int inside = 0;
  int outside = 0;
  canvas.Count(0x0000EE, text.rect, &inside, &outside);
  EXPECT_GT(inside, 20) << "text drawn in its colour";
  // Neither glyphs nor the underline may spill out of the item's rect.
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(canvas.At(10, 40), 0x767676u) << "button border";
  // The last pixel of the button: 10 + 80 - 1 = 89 and 40 + 26 - 1 = 65. The item sets no border
  // colour; the painter supplies the grey.
  EXPECT_EQ(canvas.At(89, 65), 0x767676u);
  EXPECT_EQ(canvas.At(12, 42), 0xEFEFEFu) << "button face";
  // The border is grey and the face light, so the black pixels counted here belong to the label.
  canvas.Count(0x000000, button.rect, &inside, &outside);
  EXPECT_GT(inside, 10) << "button label";
  EXPECT_EQ(outside, 0);
}

TEST(PaintDisplayList, LeavesTheDcAsItFoundIt) {
  Canvas canvas(50, 50);
  ASSERT_TRUE(canvas.ok());
  // A stock font belongs to the system and needs no deletion. The item below asks for another size
  // and for red text, so painting has to replace both the font and the colour and then put these
  // back.
  HGDIOBJ font = GetStockObject(ANSI_FIXED_FONT);
  SelectObject(canvas.dc(), font);
  SetTextColor(canvas.dc(), RGB(1, 2, 3));
  SetBkMode(canvas.dc(), OPAQUE);
  DisplayList list;
  list.width = 50;
  list.height = 50;
  DrawItem text;
  text.kind = DrawKind::kText;
  text.rect = {0, 0, 50, 20};
  text.foreground = 0xFFFF0000;
  text.font_px = 12;
  text.text = "x";
  list.items = {text};
  PaintDisplayList(canvas.dc(), list);
  EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), font);
  EXPECT_EQ(GetTextColor(canvas.dc()), RGB(1, 2, 3));
  EXPECT_EQ(GetBkMode(canvas.dc()), OPAQUE);
}

// The whole way of a picture: page, layout, the trip between processes,
// painting.
using PagePaintTest = PageTest;

TEST_F(PagePaintTest, LaidOutPageSurvivesTheTripAndPaints) {
  Open(
      "<body style='background-color:#203040'><div id='bar' style='height:30px'></div>"
      "<a href='x.html'>link text</a>"
      "<script>document.getElementById('bar').style.backgroundColor = 'rgb(200, 100, 0)';</script></body>");
  // Open has already run the script, so the layout sees the colour it gave to the bar.
  const std::string data = SerializeDisplayList(page_->Layout(160, 90));
  DisplayList received;
  ASSERT_TRUE(ParseDisplayList(data.data(), data.size(), &received));
  Canvas canvas(160, 90);
  ASSERT_TRUE(canvas.ok());
  // Only the parsed copy is painted, so a field lost in serialising would show up as a wrong pixel
  // below.
  PaintDisplayList(canvas.dc(), received);
  // rgb(200, 100, 0) is C8 64 00 in hex.
  EXPECT_EQ(canvas.At(0, 0), 0xC86400u);
  // The last pixel of the 160 by 30 bar, which reaches both edges because the body adds no margin.
  EXPECT_EQ(canvas.At(159, 29), 0xC86400u);
  EXPECT_EQ(canvas.At(159, 89), 0x203040u);
  int inside = 0;
  int outside = 0;
  // The link follows directly under the 30 px bar, and its text has to stay within rows 30 to 49.
  canvas.Count(0x0000EE, Rect{0, 30, 160, 20}, &inside, &outside);
  EXPECT_GT(inside, 20) << "the link's text, in link blue";
  EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace page
