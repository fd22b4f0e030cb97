// The OpenGL renderer of off-screen browsers on a GL context of the test
// thread: what reaches the texture is read back from the back buffer after
// a render.
#include <windows.h>

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "browser/src/osr_renderer.h"

namespace browser_test {
namespace {

using ppx::easy_cef::OsrRenderer;
using ppx::easy_cef::OsrRendererSettings;

const uint32_t kRed = 0xFFFF0000u;  // ARGB, as BGRA bytes in memory
const uint32_t kGreen = 0xFF00FF00u;
const uint32_t kBlue = 0xFF0000FFu;
const uint32_t kWhite = 0xFFFFFFFFu;

// A hidden top-level window with a current GL context.
class GlSurface {
 public:
  GlSurface(int width, int height) {
    hwnd_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
    hdc_ = GetDC(hwnd_);
    PIXELFORMATDESCRIPTOR pfd = {};
    pfd.nSize = sizeof(pfd);
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cColorBits = 24;
    pfd.cDepthBits = 16;
    pfd.iLayerType = PFD_MAIN_PLANE;
    const int format = ChoosePixelFormat(hdc_, &pfd);
    if (format != 0 && SetPixelFormat(hdc_, format, &pfd)) hrc_ = wglCreateContext(hdc_);
    if (hrc_ != nullptr) wglMakeCurrent(hdc_, hrc_);
  }
  ~GlSurface() {
    wglMakeCurrent(nullptr, nullptr);
    if (hrc_ != nullptr) wglDeleteContext(hrc_);
    ReleaseDC(hwnd_, hdc_);
    DestroyWindow(hwnd_);
  }
  bool ok() const { return hrc_ != nullptr; }

 private:
  HWND hwnd_ = nullptr;
  HDC hdc_ = nullptr;
  HGLRC hrc_ = nullptr;
};

// A view picture of one colour.
std::vector<uint32_t> Filled(int width, int height, uint32_t argb) {
  return std::vector<uint32_t>(static_cast<size_t>(width) * height, argb);
}

// The rendered pixel at view (x, y), origin top left, as 0xRRGGBB.
uint32_t RenderedAt(int x, int y, int view_height) {
  unsigned char rgba[4] = {};
  glReadBuffer(GL_BACK);
  glReadPixels(x, view_height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  return (static_cast<uint32_t>(rgba[0]) << 16) | (static_cast<uint32_t>(rgba[1]) << 8) | rgba[2];
}

class OsrRendererTest : public testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 48;
  void SetUp() override {
    if (!surface_.ok()) GTEST_SKIP() << "no OpenGL context on this machine";
  }
  void Paint(const std::vector<uint32_t>& pixels, const CefRenderHandler::RectList& dirty) {
    renderer_.OnPaint(PET_VIEW, dirty, pixels.data(), kWidth, kHeight);
  }
  uint32_t At(int x, int y) {
    renderer_.Render();
    return RenderedAt(x, y, kHeight);
  }

  GlSurface surface_{kWidth, kHeight};
  OsrRenderer renderer_{OsrRendererSettings()};
};

TEST_F(OsrRendererTest, OnlyDirtyRectanglesAreLoadedUnlessTheWholeViewIsDirty) {
  const CefRect whole(0, 0, kWidth, kHeight);
  Paint(Filled(kWidth, kHeight, kRed), {whole});
  EXPECT_EQ(0xFF0000u, At(5, 5));
  EXPECT_EQ(kWidth, renderer_.view_width());

  // The buffer is all green, but only two rectangles are said to have
  // changed: they alone are loaded.
  std::vector<uint32_t> green = Filled(kWidth, kHeight, kGreen);
  Paint(green, {CefRect(0, 0, 10, 10), CefRect(30, 20, 8, 6)});
  EXPECT_EQ(0x00FF00u, At(5, 5));
  EXPECT_EQ(0x00FF00u, At(33, 22));
  EXPECT_EQ(0xFF0000u, At(20, 5));
  EXPECT_EQ(0xFF0000u, At(33, 30));

  // A rectangle reaching past the view loads its part inside the view.
  std::vector<uint32_t> blue = Filled(kWidth, kHeight, kBlue);
  Paint(blue, {CefRect(kWidth - 4, kHeight - 4, 100, 100)});
  EXPECT_EQ(0x0000FFu, At(kWidth - 2, kHeight - 2));
  EXPECT_EQ(0xFF0000u, At(kWidth - 6, kHeight - 2));

  // The whole view dirty at the same size: everything is reloaded.
  Paint(blue, {whole});
  EXPECT_EQ(0x0000FFu, At(20, 5));
  EXPECT_EQ(0x0000FFu, At(5, 5));
}

TEST_F(OsrRendererTest, APopupIsDrawnInsideTheViewAndAnEmptyOneNever) {
  Paint(Filled(kWidth, kHeight, kWhite), {CefRect(0, 0, kWidth, kHeight)});
  const struct {
    const char* name;
    CefRect requested;
    CefRect in_view;
  } cases[] = {
      {"inside", CefRect(10, 10, 8, 8), CefRect(10, 10, 8, 8)},
      {"left of and above the view", CefRect(-5, -3, 8, 8), CefRect(0, 0, 8, 8)},
      {"past the right and bottom", CefRect(60, 44, 8, 8), CefRect(56, 40, 8, 8)},
      {"wider than the view", CefRect(-10, 5, 100, 8), CefRect(0, 5, 100, 8)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    renderer_.OnPopupSize(row.requested);
    EXPECT_EQ(row.in_view, renderer_.popup_rect());
    EXPECT_EQ(row.requested, renderer_.original_popup_rect());
  }

  // The wide popup is cut at the view's right edge.
  std::vector<uint32_t> popup = Filled(100, 8, kGreen);
  renderer_.OnPaint(PET_POPUP, {CefRect(0, 0, 100, 8)}, popup.data(), 100, 8);
  EXPECT_EQ(0x00FF00u, At(0, 6));
  EXPECT_EQ(0x00FF00u, At(kWidth - 1, 12));
  EXPECT_EQ(0xFFFFFFu, At(10, 14));

  // Hidden: the rectangles are gone; a popup of no width is not taken.
  renderer_.OnPopupShow(false);
  EXPECT_TRUE(renderer_.popup_rect().IsEmpty());
  renderer_.OnPopupSize(CefRect(10, 10, 0, 8));
  EXPECT_TRUE(renderer_.popup_rect().IsEmpty());
  popup = Filled(8, 8, kRed);
  renderer_.OnPaint(PET_POPUP, {CefRect(0, 0, 8, 8)}, popup.data(), 8, 8);
  EXPECT_EQ(0xFFFFFFu, At(12, 20));
}

TEST_F(OsrRendererTest, TheBackgroundColourIsTheClearColour) {
  const struct {
    cef_color_t background;
    float expected[4];
  } cases[] = {
      {0xFF336699u, {0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f}},
      {0x00336699u, {0.0f, 0.0f, 0.0f, 0.0f}},  // transparent
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.background);
    OsrRendererSettings settings;
    settings.background_color = row.background;
    OsrRenderer renderer(settings);
    renderer.Initialize();
    float clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(row.expected[i], clear[i], 0.002f);
    // Nothing to draw before the first view picture.
    renderer.Render();
    EXPECT_EQ(0, renderer.view_width());
    renderer.Cleanup();
  }
}

}  // namespace
}  // namespace browser_test
