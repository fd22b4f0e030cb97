// Off-screen browsers through the library's public operations: the engine's
// pictures reach the OpenGL window (read back with glReadPixels: under Wine
// a GL child window never reaches the screen), the window follows bounds,
// visibility and scale, and its input reaches the page and the engine.
// Wine reports desktop composition off, so the tests answer the composition
// query in its place.
#include <windows.h>

#include <GL/gl.h>
#include <dwmapi.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "base/scoped_gdi.h"
#include "browser/src/browser_window_osr_win.h"
#include "browser/src/browser_window_std_win.h"
#include "browser/src/desktop_composition.h"
#include "browser/src/main_context.h"
#include "browser/src/root_window_manager.h"
#include "browser/src/root_window_win.h"
#include "include/wrapper/cef_closure_task.h"
#include "tests/browser/browser_test_support.h"
#include "tests/browser/recording_browser.h"
#include "tests/support/loopback_fetch.h"

namespace browser_test {
namespace {

using ppx::easy_cef::BrowserWindowOsrWin;
using ppx::easy_cef::DesktopComposition;
using ppx::easy_cef::OsrWindowWin;

size_t RootWindowCount() {
  ppx::easy_cef::RootWindowManager* manager = ppx::easy_cef::MainContext::Get()->GetRootWindowManager();
  return manager != nullptr ? manager->GetRootWindowCount() : 0;
}

// Runs |fn| on the engine's UI thread and waits for it.
void RunOnUi(const std::function<void()>& fn) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto task = [](std::function<void()> call, std::shared_ptr<std::atomic<bool>> flag) {
    call();
    flag->store(true);
  };
  ASSERT_TRUE(CefPostTask(TID_UI, base::Bind(task, fn, done)));
  ASSERT_TRUE(PumpUntil([&] { return done->load(); }));
}

// What the window shows, read on the engine's UI thread between two paints.
// 0xRRGGBB, origin top left. Under Wine the front buffer of a GL child
// window reads black; the back buffer keeps the last frame after the swap
// (llvmpipe), so that is what is read.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;
  uint32_t At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return 0xDEADBEEF;
    const unsigned char* p = &rgba[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
    return (static_cast<uint32_t>(p[0]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[2];
  }
};

Picture ReadPicture(CefRefPtr<OsrWindowWin> window) {
  Picture picture;
  RunOnUi([&] {
    if (window->hwnd() == nullptr || window->hdc() == nullptr || window->hrc() == nullptr) return;
    RECT client;
    GetClientRect(window->hwnd(), &client);
    if (!wglMakeCurrent(window->hdc(), window->hrc())) return;
    picture.width = client.right;
    picture.height = client.bottom;
    picture.rgba.resize(static_cast<size_t>(picture.width) * picture.height * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, picture.width, picture.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    wglMakeCurrent(nullptr, nullptr);
  });
  return picture;
}

const uint32_t kPage = 0xFFFF00;  // the page's yellow
const uint32_t kBox = 0x00FF00;   // its green box at (10, 20), 50 x 30 view pixels

std::string BoxPage() {
  return HtmlUrl(
      "<body style=\"background-color:#FFFF00\">"
      "<div id=\"box\" style=\"position:absolute;left:10px;top:20px;width:50px;height:30px;"
      "background-color:#00FF00\"></div>"
      "<script>document.getElementById('box').onclick = function(e) {"
      "  WenroApp.JSNotifyCppFunc('click', e.clientX, e.clientY); };</script></body>");
}

// An off-screen browser in a test frame, with composition reported on.
class OsrBrowserTest : public testing::Test {
 protected:
  void SetUp() override { ppx::easy_cef::SetDesktopCompositionOverride(DesktopComposition::kEnabled); }
  void TearDown() override {
    if (id_ > 0) ppx::easy_cef::CloseBrowser(id_);
    ppx::easy_cef::SetDesktopCompositionOverride(DesktopComposition::kAskSystem);
  }

  // Opens |url| off-screen; false when no browser came.
  bool Open(const std::string& url, const std::string& image = std::string(), int width = 300,
            int height = 200, int red = 255, int green = 255, int blue = 255) {
    ppx::easy_cef::CreateBrowser(frame_.holder(), width, height, url, &sink_, &sink_, true, image, 255, red,
                                 green, blue);
    if (!sink_.WaitForEvent("OnBrowserCreated")) return false;
    id_ = sink_.browser_id();
    root_ = ppx::easy_cef::RootWindow::GetForBrowser(id_);
    if (root_.get() == nullptr) return false;
    browser_window_ = dynamic_cast<BrowserWindowOsrWin*>(
        static_cast<ppx::easy_cef::RootWindowWin*>(root_.get())->browser_window());
    return browser_window_ != nullptr && (window_ = browser_window_->osr_window()).get() != nullptr;
  }

  // Waits until the window shows |colour| at device pixel (x, y).
  bool WaitForPixel(int x, int y, uint32_t colour, Picture* last = nullptr) {
    Picture picture;
    bool seen = PumpUntil([&] {
      picture = ReadPicture(window_);
      return picture.At(x, y) == colour;
    });
    if (last != nullptr) *last = picture;
    return seen;
  }

  HWND OsrHwnd() {
    HWND hwnd = nullptr;
    RunOnUi([&] { hwnd = window_->hwnd(); });
    return hwnd;
  }

  // A click at device pixel (x, y) of the window, as the system sends it.
  void Click(HWND hwnd, int x, int y, WPARAM keys = 0) {
    PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(x, y));
    PostMessageW(hwnd, WM_LBUTTONUP, keys, MAKELPARAM(x, y));
  }

  TestFrame frame_{400, 300};
  RecordingSink sink_;
  int id_ = -1;
  CefRefPtr<ppx::easy_cef::RootWindow> root_;
  BrowserWindowOsrWin* browser_window_ = nullptr;
  CefRefPtr<OsrWindowWin> window_;
};

TEST_F(OsrBrowserTest, ThePagePaintsThroughOpenGLIntoAChildWindowOfTheParent) {
  const std::string url = BoxPage();
  ASSERT_TRUE(Open(url));
  EXPECT_TRUE(root_->WithOsr());
  Picture picture;
  ASSERT_TRUE(WaitForPixel(35, 35, kBox, &picture)) << std::hex << picture.At(35, 35);
  EXPECT_EQ(300, picture.width);
  EXPECT_EQ(200, picture.height);
  EXPECT_EQ(kPage, picture.At(5, 35));
  EXPECT_EQ(kPage, picture.At(35, 55));
  EXPECT_EQ(kBox, picture.At(10, 20));
  EXPECT_EQ(kBox, picture.At(59, 49));
  EXPECT_EQ(kPage, picture.At(299, 199));

  HWND hwnd = OsrHwnd();
  ASSERT_NE(nullptr, hwnd);
  EXPECT_EQ(hwnd, browser_window_->GetWindowHandle());
  EXPECT_EQ(frame_.holder(), GetParent(hwnd));
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  EXPECT_STREQ(L"Client_OsrWindow", name);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  // The engine's own window does not exist.
  EXPECT_EQ(nullptr, root_->GetBrowser()->GetHost()->GetWindowHandle());
  EXPECT_TRUE(root_->GetBrowser()->GetHost()->IsWindowRenderingDisabled());
  EXPECT_TRUE(sink_.WaitForEvent("OnLoadEnd", url));
}

TEST_F(OsrBrowserTest, TheColourArgumentsAreRedGreenBlueInThatOrder) {
  // A page without a background of its own shows the browser's.
  const std::string url = HtmlUrl("<p></p>");
  ASSERT_TRUE(Open(url, std::string(), 300, 200, 0x20, 0x40, 0x80));
  ASSERT_TRUE(sink_.WaitForEvent("OnLoadEnd", url));
  Picture picture;
  EXPECT_TRUE(WaitForPixel(150, 150, 0x204080, &picture)) << std::hex << picture.At(150, 150);
}

TEST_F(OsrBrowserTest, WithoutCompositionTheBrowserIsWindowed) {
  const struct {
    DesktopComposition answer;
    bool off_screen;
  } cases[] = {
      {DesktopComposition::kDisabled, false},
      {DesktopComposition::kEnabled, true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.off_screen);
    ppx::easy_cef::SetDesktopCompositionOverride(row.answer);
    RecordingSink sink;
    ppx::easy_cef::CreateBrowser(frame_.holder(), 200, 100, "about:blank", &sink, &sink, true, "", -1, -1, -1,
                                 -1);
    ASSERT_TRUE(sink.WaitForEvent("OnBrowserCreated"));
    const int id = sink.browser_id();
    {
      CefRefPtr<ppx::easy_cef::RootWindow> root = ppx::easy_cef::RootWindow::GetForBrowser(id);
      ASSERT_TRUE(root.get() != nullptr);
      ppx::easy_cef::BrowserWindow* window =
          static_cast<ppx::easy_cef::RootWindowWin*>(root.get())->browser_window();
      EXPECT_EQ(row.off_screen, root->WithOsr());
      EXPECT_EQ(row.off_screen, dynamic_cast<BrowserWindowOsrWin*>(window) != nullptr);
      EXPECT_EQ(!row.off_screen, dynamic_cast<ppx::easy_cef::BrowserWindowStdWin*>(window) != nullptr);
      EXPECT_EQ(row.off_screen ? 1.0f : 0.0f, root->GetScaleFactor());
    }
    ppx::easy_cef::CloseBrowser(id);
  }
  // The system's own answer: none under Wine (DwmIsCompositionEnabled says
  // FALSE), so an off-screen request stays windowed.
  ppx::easy_cef::SetDesktopCompositionOverride(DesktopComposition::kAskSystem);
  BOOL composes = FALSE;
  DwmIsCompositionEnabled(&composes);
  EXPECT_EQ(composes != FALSE, ppx::easy_cef::IsDesktopCompositionEnabled());
}

TEST_F(OsrBrowserTest, ResizeRepaintsAtTheNewSize) {
  ASSERT_TRUE(Open(BoxPage()));
  ASSERT_TRUE(WaitForPixel(35, 35, kBox));
  ppx::easy_cef::SetBound(id_, 120, 90);
  Picture picture;
  ASSERT_TRUE(PumpUntil([&] {
    picture = ReadPicture(window_);
    return picture.width == 120 && picture.height == 90 && picture.At(35, 35) == kBox;
  })) << picture.width
      << "x" << picture.height;
  EXPECT_EQ(kPage, picture.At(100, 80));
  CefRect view;
  RunOnUi([&] { window_->GetViewRect(nullptr, view); });
  EXPECT_EQ(CefRect(0, 0, 120, 90), view);
}

TEST_F(OsrBrowserTest, AHiddenBrowserPaintsNothingUntilShownAgain) {
  const std::string url = BoxPage();
  ASSERT_TRUE(Open(url));
  ASSERT_TRUE(WaitForPixel(35, 35, kBox));
  HWND hwnd = OsrHwnd();
  browser_window_->Hide();
  ASSERT_TRUE(PumpUntil([&] { return !IsWindowVisible(hwnd); }));
  ASSERT_TRUE(ppx::easy_cef::AppendJavascript(
      id_, sink_.last_frame_id,
      "document.getElementById('box').style.backgroundColor = '#0000FF'; WenroApp.JSNotifyCppFunc('blue');"));
  ASSERT_TRUE(sink_.WaitForEvent("OnJSNotify", "blue"));
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(kBox, ReadPicture(window_).At(35, 35)) << "painted while hidden";
  browser_window_->Show();
  EXPECT_TRUE(PumpUntil([&] { return IsWindowVisible(hwnd); }));
  EXPECT_TRUE(WaitForPixel(35, 35, 0x0000FF));
}

TEST_F(OsrBrowserTest, TheScaleStartsAtOneAndTakesOnlyOneToFour) {
  ASSERT_TRUE(Open(BoxPage()));
  ASSERT_TRUE(WaitForPixel(35, 35, kBox));
  // Wine reports 96 dpi: the window's scale is 1.0, as is the start.
  EXPECT_EQ(1.0f, browser_window_->GetScaleFactor());
  EXPECT_EQ(1.0f, root_->GetScaleFactor());
  const struct {
    float scale;
    float expected;
  } cases[] = {
      {0.0f, 1.0f},   {0.5f, 1.0f}, {4.5f, 1.0f}, {std::nanf(""), 1.0f}, {-2.0f, 1.0f},
      {1.25f, 1.25f}, {4.0f, 4.0f}, {1.0f, 1.0f}, {2.0f, 2.0f},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.scale);
    root_->SetScaleFactor(row.scale);
    EXPECT_EQ(row.expected, root_->GetScaleFactor());
  }
  // At 2.0 the page lays out in half the window's pixels and is painted at
  // twice the size: the box's top left corner is at device (20, 40).
  Picture picture;
  ASSERT_TRUE(PumpUntil([&] {
    picture = ReadPicture(window_);
    return picture.At(21, 41) == kBox && picture.At(19, 41) == kPage;
  })) << std::hex
      << picture.At(21, 41) << " " << picture.At(19, 41);
  EXPECT_EQ(kBox, picture.At(118, 98));
  EXPECT_EQ(kPage, picture.At(121, 98));
  CefRect view;
  CefScreenInfo info;
  RunOnUi([&] {
    window_->GetViewRect(nullptr, view);
    window_->GetScreenInfo(nullptr, info);
  });
  EXPECT_EQ(CefRect(0, 0, 150, 100), view);
  EXPECT_EQ(2.0f, info.device_scale_factor);
  EXPECT_EQ(view, info.rect);
  // 1.5: a view of 300 x 200 device pixels is 200 x 133 view pixels.
  root_->SetScaleFactor(1.5f);
  RunOnUi([&] { window_->GetViewRect(nullptr, view); });
  EXPECT_EQ(CefRect(0, 0, 200, 133), view);
}

TEST_F(OsrBrowserTest, ClicksReachThePageInViewPixelsAndAShiftDragReachesNothing) {
  ASSERT_TRUE(Open(BoxPage()));
  ASSERT_TRUE(WaitForPixel(35, 35, kBox));
  HWND hwnd = OsrHwnd();
  Click(hwnd, 30, 30);
  ASSERT_TRUE(sink_.WaitForEvent("OnJSNotify", "click|I4:30|I4:30"));

  // A Shift-drag turns the view: no click reaches the page, and the view is
  // flat again after the release.
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(40, 40));
  PostMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, MAKELPARAM(80, 60));
  PostMessageW(hwnd, WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(80, 60));
  root_->SetScaleFactor(2.0f);
  ASSERT_TRUE(WaitForPixel(21, 41, kBox));
  // Device (60, 50) at scale 2 is view (30, 25).
  Click(hwnd, 60, 50);
  ASSERT_TRUE(sink_.WaitForEvent("OnJSNotify", "click|I4:30|I4:25"));
  std::vector<std::string> clicks;
  for (const Event& event : sink_.Events()) {
    if (event.name == "OnJSNotify") clicks.push_back(event.detail);
  }
  EXPECT_THAT(clicks, testing::ElementsAre("click|I4:30|I4:30", "click|I4:30|I4:25"));
  EXPECT_TRUE(WaitForPixel(21, 41, kBox));
}

// The engine's page sees only releases: what the window sends on a press is
// read from a recording host put in place of the engine's for a moment.
TEST_F(OsrBrowserTest, PressesAndReleasesReachTheHostInViewPixels) {
  ASSERT_TRUE(Open(BoxPage()));
  ASSERT_TRUE(WaitForPixel(35, 35, kBox));
  root_->SetScaleFactor(2.0f);
  CefRefPtr<CefBrowser> real = root_->GetBrowser();
  ASSERT_TRUE(real.get() != nullptr);
  CefRefPtr<RecordingBrowser> recording = new RecordingBrowser(id_);
  RunOnUi([&] { window_->OnAfterCreated(recording.get()); });
  HWND hwnd = OsrHwnd();
  // Device (60, 50) at scale 2 is view (30, 25), for every button.
  PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 50));
  PostMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(60, 50));
  PostMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(61, 51));
  PostMessageW(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(61, 51));
  std::vector<std::string> clicks;
  const bool all = PumpUntil([&] {
    clicks.clear();
    for (const HostMouseEvent& event : recording->host()->MouseEvents()) {
      if (event.kind == "move") continue;
      clicks.push_back(event.kind + " " + std::to_string(event.button) + " " + std::to_string(event.x) + "," +
                       std::to_string(event.y));
    }
    return clicks.size() >= 4;
  });
  RunOnUi([&] { window_->OnAfterCreated(real); });
  ASSERT_TRUE(all);
  EXPECT_THAT(clicks, testing::ElementsAre("down 0 30,25", "up 0 30,25", "down 2 30,25", "up 2 30,25"));
}

// The page learns each click's count (its event detail).
TEST_F(OsrBrowserTest, QuickPressesOfOneButtonInPlaceCountUpAndAnythingElseStartsAgain) {
  const std::string url = HtmlUrl(
      "<div style=\"position:absolute;left:0px;top:0px;width:300px;height:200px\""
      " onclick=\"WenroApp.JSNotifyCppFunc('click', event.detail)\"></div>");
  ASSERT_TRUE(Open(url));
  ASSERT_TRUE(sink_.WaitForEvent("OnLoadEnd", url));
  HWND hwnd = OsrHwnd();
  Click(hwnd, 30, 30);
  Click(hwnd, 31, 30);  // within the double-click rectangle: 2
  PostMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(200, 150));
  Click(hwnd, 30, 30);  // the move left the rectangle: 1
  PostMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 30));
  PostMessageW(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(30, 30));
  Click(hwnd, 30, 30);  // another button came between: 1
  Click(hwnd, 30, 31);
  std::vector<std::string> clicks;
  ASSERT_TRUE(PumpUntil([&] {
    clicks.clear();
    for (const Event& event : sink_.Events()) {
      if (event.name == "OnJSNotify") clicks.push_back(event.detail);
    }
    return clicks.size() >= 5;
  }));
  EXPECT_THAT(clicks,
              testing::ElementsAre("click|I4:1", "click|I4:2", "click|I4:1", "click|I4:1", "click|I4:2"));
}

TEST_F(OsrBrowserTest, F12InTheWindowReachesTheEngineAndOpensTheDeveloperTools) {
  ASSERT_TRUE(Open(BoxPage()));
  ASSERT_TRUE(WaitForPixel(35, 35, kBox));
  HWND hwnd = OsrHwnd();
  PostMessageW(hwnd, WM_KEYDOWN, VK_F12, 0x00580001);
  PostMessageW(hwnd, WM_KEYUP, VK_F12, static_cast<LPARAM>(0xC0580001u));
  ASSERT_TRUE(PumpUntil([] { return RootWindowCount() == 2u; }));  // ours and the tools
  HWND tools = nullptr;
  ASSERT_TRUE(PumpUntil([&] {
    tools = FindWindowW(L"CEF Root Window Class", nullptr);
    return tools != nullptr && IsWindowVisible(tools);
  }));
  ppx::easy_cef::CloseDevTools(id_);
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(tools); }));
}

TEST_F(OsrBrowserTest, TheWindowsFocusReachesThePageAndHidingTakesItAway) {
  const std::string url = HtmlUrl(
      "<script>window.onfocus = function() { WenroApp.JSNotifyCppFunc('focus'); };"
      "window.onblur = function() { WenroApp.JSNotifyCppFunc('blur'); };</script>");
  ASSERT_TRUE(Open(url));
  ASSERT_TRUE(sink_.WaitForEvent("OnLoadEnd", url));
  HWND hwnd = OsrHwnd();
  ppx::easy_cef::SetFocus(id_);
  ASSERT_TRUE(sink_.WaitForEvent("OnJSNotify", "focus"));
  HWND focused = nullptr;
  RunOnUi([&] { focused = GetFocus(); });
  EXPECT_EQ(hwnd, focused);
  browser_window_->Hide();
  ASSERT_TRUE(sink_.WaitForEvent("OnJSNotify", "blur"));
  sink_.Clear();
  browser_window_->Show();
  EXPECT_TRUE(sink_.WaitForEvent("OnJSNotify", "focus"));
}

TEST_F(OsrBrowserTest, ThePlaceholderImageShowsUntilTheFirstFrame) {
  // A 4 x 4 bitmap of one colour, stretched over the window.
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  const std::string path =
      std::string(folder) + "osr_placeholder_" + std::to_string(GetCurrentProcessId()) + ".bmp";
  {
    const uint32_t colour = 0x3366CC;  // 0xRRGGBB
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof(info);
    info.biWidth = 4;
    info.biHeight = 4;
    info.biPlanes = 1;
    info.biBitCount = 32;
    info.biCompression = BI_RGB;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + 4 * 4 * 4;
    FILE* out = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    fwrite(&file, sizeof(file), 1, out);
    fwrite(&info, sizeof(info), 1, out);
    for (int i = 0; i < 16; ++i) fwrite(&colour, 4, 1, out);
    fclose(out);
  }
  // The server holds the page back until the image has been seen, so a slow
  // machine cannot let the page in first.
  const std::string key = "placeholder" + std::to_string(GetCurrentProcessId());
  const std::string url =
      ServerUrl("/hold?key=" + key + "&b=%3Cbody%20style%3D%22background-color%3A%23FFFF00%22%3E");
  ASSERT_TRUE(Open(url, path));
  HWND hwnd = OsrHwnd();
  ASSERT_NE(nullptr, hwnd);
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE);
  COLORREF shown = CLR_INVALID;
  EXPECT_TRUE(PumpUntil([&] {
    shown = GetPixel(ppx::base::ScopedGetDC(hwnd).Get(), 150, 100);
    return shown == RGB(0x33, 0x66, 0xCC);
  })) << std::hex
      << shown;
  // Then the page.
  test_support::LoopbackFetch(ServerUrl("/__release?key=" + key));
  EXPECT_TRUE(WaitForPixel(150, 100, kPage));
  DeleteFileA(path.c_str());
}

TEST_F(OsrBrowserTest, ClosingDestroysTheWindowAndTheWindowObject) {
  ASSERT_TRUE(Open(BoxPage()));
  ASSERT_TRUE(WaitForPixel(35, 35, kBox));
  HWND hwnd = OsrHwnd();
  ClearLog();
  window_ = nullptr;
  ppx::easy_cef::CloseBrowser(id_);
  id_ = -1;
  EXPECT_TRUE(sink_.Has("OnBrowserClosed"));
  EXPECT_FALSE(IsWindow(hwnd));
  // Each goes when the engine lets its last reference go, in no set order.
  EXPECT_TRUE(PumpUntil([] { return LogHas("ppx::easy_cef::OsrWindowWin::~OsrWindowWin"); }));
  EXPECT_TRUE(PumpUntil([] { return LogHas("ppx::easy_cef::ClientHandlerOsr::~ClientHandlerOsr"); }));
  EXPECT_TRUE(PumpUntil([] { return LogHas("ppx::easy_cef::OsrRenderer::~OsrRenderer"); }));
}

// Without a parent the root window makes a window of its own; a DPI change
// there rescales the off-screen browser.
TEST_F(OsrBrowserTest, InAWindowOfItsOwnADpiChangeRescalesTheBrowser) {
  const std::string url = BoxPage();
  ppx::easy_cef::CreateBrowser(nullptr, 320, 200, url, &sink_, &sink_, true, "", 255, 255, 255, 255);
  ASSERT_TRUE(sink_.WaitForEvent("OnLoadEnd", url));
  id_ = sink_.browser_id();
  root_ = ppx::easy_cef::RootWindow::GetForBrowser(id_);
  ASSERT_TRUE(root_.get() != nullptr);
  HWND own = root_->GetWindowHandle();
  ASSERT_NE(nullptr, own);
  EXPECT_EQ(nullptr, GetParent(own));
  ASSERT_TRUE(root_->WithOsr());
  EXPECT_EQ(1.0f, root_->GetScaleFactor());
  RECT suggested = {10, 10, 500, 400};
  SendMessageW(own, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(1.5f, root_->GetScaleFactor());
  RECT placed;
  GetWindowRect(own, &placed);
  EXPECT_EQ(490, placed.right - placed.left);
}

// A browser window on its own, before any browser: the scale is 1.0, not
// 0 (the view's size is divided by it), and stays so for values out of range.
TEST(OsrScale, ABrowserWindowStartsAtScaleOne) {
  ppx::easy_cef::BrowserWindowOsrWin window(nullptr, "about:blank", ppx::easy_cef::OsrRendererSettings());
  EXPECT_EQ(1.0f, window.GetScaleFactor());
  EXPECT_EQ(nullptr, window.GetWindowHandle());
  window.SetScaleFactor(0.5f);
  EXPECT_EQ(1.0f, window.GetScaleFactor());
  CefRefPtr<OsrWindowWin> osr = window.osr_window();
  ASSERT_TRUE(osr.get() != nullptr);
  float scale = 0.0f;
  RunOnUi([&] { scale = osr->scale_factor(); });
  EXPECT_EQ(1.0f, scale);
}

TEST_F(OsrBrowserTest, ABrowserWhoseParentGoesEndsAndIsForgotten) {
  ASSERT_TRUE(Open(BoxPage()));
  ASSERT_TRUE(WaitForPixel(35, 35, kBox));
  const int id = id_;
  DestroyWindow(frame_.holder());
  ASSERT_TRUE(sink_.WaitForEvent("OnBrowserClosed"));
  id_ = -1;
  EXPECT_TRUE(PumpUntil([] { return RootWindowCount() == 0u; }));
  EXPECT_FALSE(ppx::easy_cef::CallJavascript(id, "f", {}));
}

// The parent goes before the engine's thread made the window: no browser,
// a log line, and the process goes on.
TEST_F(OsrBrowserTest, AParentGoneBeforeTheWindowIsMadeGivesNoBrowser) {
  // Closed by hand at the end, not by an owner: the engine's UI thread may
  // still be about to wait on it when an assertion ends the test.
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  auto hold = [](HANDLE event) { WaitForSingleObject(event, 10000); };
  ASSERT_TRUE(CefPostTask(TID_UI, base::Bind(hold, release)));
  ClearLog();
  ppx::easy_cef::CreateBrowser(frame_.holder(), 300, 200, BoxPage(), &sink_, &sink_, true, "", 255, 255, 255,
                               255);
  DestroyWindow(frame_.holder());
  SetEvent(release);
  EXPECT_TRUE(PumpUntil([] { return LogHas("ppx::easy_cef::RootWindowWin browser was not created"); }));
  EXPECT_TRUE(LogHas("ppx::easy_cef::OsrWindowWin window not created"));
  EXPECT_TRUE(PumpUntil([] { return RootWindowCount() == 0u; }));
  PumpUntil([] { return false; }, 300);
  EXPECT_FALSE(sink_.Has("OnBrowserCreated"));
  CloseHandle(release);
}

}  // namespace
}  // namespace browser_test
