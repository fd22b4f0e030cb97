// The web-view shell ("Wke") with no engine bound, as this system ships it,
// and with a small stand-in engine filling the entry table; and the "Cef"
// shell that only keeps its attributes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../support/temp_dir.h"
#include "activex_test_support.h"
#include "base/scoped_gdi.h"
#include "controls_test_support.h"
#include "tests/support/draw_test_support.h"
#include "ui/controls/CefUI.h"
#include "ui/controls/WkeUI.h"
#include "ui/core/ControlFactory.h"

namespace Dovra {
namespace test {
namespace {

// Checks the web-view shell from the outside, through its child window, and the attribute-only
// shell through its getters. The first two tests run with the engine table as it is: the window
// must follow its control, paint the background image and absorb input although there is no view.
// The third puts the static functions of FakeEngine into the shared table before the window is
// made, because the view is created together with it, and then reads the recorded calls. The
// resource path and the engine table are global, so each test that changes one puts it back or
// empties it at the end.
TEST(WkeShellTest, WindowFollowsTheControlAndShowsTheBackgroundImage) {
  // A green image in the resource folder.
  ppx_test::TempDir dir;
  // Pixels are 0xAARRGGBB: 0xFF00C000 is opaque with green 0xC0, which is the RGB(0x00, 0xC0,
  // 0x00) read back from the window below.
  const std::vector<BYTE> png = MakePng(4, 4, std::vector<DWORD>(16, 0xFF00C000));
  ASSERT_TRUE(ppx_test::WriteFileBytes(dir.File(L"green.png"), std::string(png.begin(), png.end())));
  // Set before the control gets its image, since "green.png" is a bare name that is looked up in
  // this folder.
  CPaintManagerUI::SetResourcePath(dir.path().c_str());

  {
    ControlHost host;
    // A spacer 40 high, so that the shell starts at y = 40 and its rectangle 0,40,300,140 proves
    // that the offset is applied.
    host.Add(new CControlUI, 40);
    auto* wke = host.Add(new CWkeUI, 100);
    wke->SetAttribute(L"bkimage", L"green.png");
    wke->SetAttribute(L"url", L"http://127.0.0.1/page");
    host.Show();

    ASSERT_NE(wke->GetWindow(), nullptr);
    HWND window = wke->GetWindow()->GetHWND();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(ClassNameOf(window), L"WkeWebkitWindowClass");
    EXPECT_EQ(::GetParent(window), host.hwnd());
    EXPECT_EQ(RectText(ChildRect(window)), "0,40,300,140");
    EXPECT_EQ(Narrow(wke->GetBkImage()), "") << "the control's own background image is not set";

    // The image fills the window (the back buffer was made empty: the
    // window had no size when it was created).
    ::UpdateWindow(window);
    // The middle of the 300 by 100 window, far outside 4 by 4 pixels, so green here means that the
    // image was stretched. The temporary DC lives until GetPixel has returned.
    const COLORREF shown = ::GetPixel(ppx::base::ScopedGetDC(window).Get(), 150, 50);
    EXPECT_EQ(shown, RGB(0x00, 0xC0, 0x00));

    wke->SetPos(RECT{10, 50, 110, 90});
    EXPECT_EQ(RectText(ChildRect(window)), "10,50,110,90");
    wke->SetVisible(false);
    EXPECT_FALSE(::IsWindowVisible(window));
    wke->SetVisible(true);
    EXPECT_TRUE(::IsWindowVisible(window));

    // Removing the control takes its window along.
    host.root()->Remove(wke);
    // The window may go only once messages have been pumped. The handle is captured by value
    // because the control itself can be deleted meanwhile.
    EXPECT_TRUE(PumpUntil([window] { return !::IsWindow(window); }, 30000));
  }
  CPaintManagerUI::SetResourcePath(L"");
}

TEST(WkeShellTest, WithoutAnEngineInputIsSwallowedAndNothingRuns) {
  ControlHost host;
  auto* wke = host.Add(new CWkeUI, 100);
  host.Show();
  CWkeWnd* shell = wke->GetWindow();
  ASSERT_NE(shell, nullptr);
  HWND window = shell->GetHWND();
  EXPECT_TRUE(shell->IsInitialized());
  EXPECT_EQ(shell->GetView(), nullptr);
  // KillTimer doubles as a probe: it fails when the window has no timer with this id.
  EXPECT_FALSE(::KillTimer(window, CWkeWnd::kFrameTimer)) << "no frame timer without a view";

  wke->SetAttribute(L"url", L"http://127.0.0.1/later");
  EXPECT_EQ(Narrow(wke->GetUrl()), "http://127.0.0.1/later");
  wke->SetAttribute(L"URL", L"http://127.0.0.1/other");
  EXPECT_EQ(Narrow(wke->GetUrl()), "http://127.0.0.1/later") << "names are matched with case";

  // Keys and clicks end in the window: a press takes the focus and the
  // capture, the release lets the capture go.
  const UINT swallowed[] = {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_MOUSEMOVE, WM_CONTEXTMENU, WM_MOUSEWHEEL};
  for (UINT message : swallowed) {
    SCOPED_TRACE(message);
    EXPECT_EQ(::SendMessageW(window, message, 0, 0), 0);
  }
  ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  // Both are needed for dragging: the focus brings the keys here, and the capture brings the mouse
  // moves and the release even from outside the window.
  EXPECT_EQ(::GetFocus(), window);
  EXPECT_EQ(::GetCapture(), window);
  ::SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(::GetCapture(), nullptr);

  // The window can go before its control: the control forgets it.
  ::DestroyWindow(window);
  // The pointer must become null, or the control would go on using a window object that is gone.
  EXPECT_EQ(wke->GetWindow(), nullptr);
}

// A stand-in for an off-screen engine: records what the shell asks of it.
struct FakeEngine {
  // Static like the rest of the engine, because the table takes plain function pointers that carry
  // no object. The list outlives a test and is cleared before use.
  static std::vector<std::string> calls;
  static bool dirty;
  // Creations minus destructions; 0 at the end means that no view was left behind.
  static int views;

  static WebViewHandle Create() {
    ++views;
    calls.push_back("create");
    // Any non-null value will do: the shell only hands it back, and no function here follows it.
    return reinterpret_cast<WebViewHandle>(0x5150);
  }
  static void Destroy(WebViewHandle) {
    --views;
    calls.push_back("destroy");
  }
  static void First(WebViewHandle, int value) { calls.push_back("option1:" + std::to_string(value)); }
  static void Second(WebViewHandle, int value) { calls.push_back("option2:" + std::to_string(value)); }
  static void Resize(WebViewHandle, int width, int height) {
    calls.push_back("resize:" + std::to_string(width) + "x" + std::to_string(height));
  }
  static void Load(WebViewHandle, const char* url) { calls.push_back(std::string("load:") + url); }
  static bool IsDirty(WebViewHandle) { return dirty; }
  static void Paint(WebViewHandle, void* pixels, int) {
    calls.push_back("paint");
    // Clearing the flag is what the test waits for, so it doubles as the sign that painting took
    // place.
    dirty = false;
    if (pixels != nullptr) static_cast<DWORD*>(pixels)[0] = 0x00123456;
  }
  static bool KeyDown(WebViewHandle, UINT key, UINT flags, bool) {
    calls.push_back("keydown:" + std::to_string(key) + ":" + std::to_string(flags));
    return true;
  }
  static bool Mouse(WebViewHandle, UINT message, int x, int y, UINT flags) {
    calls.push_back("mouse:" + std::to_string(message) + ":" + std::to_string(x) + "," + std::to_string(y) +
                    ":" + std::to_string(flags));
    return true;
  }
  static int Cursor(WebViewHandle) { return 3; }
};
std::vector<std::string> FakeEngine::calls;
bool FakeEngine::dirty = false;
int FakeEngine::views = 0;

// Keeps the order of the calls, so back() gives the latest match. The result is empty when nothing
// matches, so a caller using back() relies on at least one such call.
std::vector<std::string> CallsStartingWith(const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& call : FakeEngine::calls) {
    if (call.compare(0, prefix.size(), prefix) == 0) found.push_back(call);
  }
  return found;
}

TEST(WkeShellTest, DrivesAnEngineThroughItsTable) {
  WebViewEngineTable& table = WebViewEngine();
  // A copy of the entries, not a second reference; the table itself is overwritten next.
  const WebViewEngineTable saved = table;
  table.createView = &FakeEngine::Create;
  table.destroyView = &FakeEngine::Destroy;
  table.setFirstOption = &FakeEngine::First;
  table.setSecondOption = &FakeEngine::Second;
  table.resize = &FakeEngine::Resize;
  table.loadUrl = &FakeEngine::Load;
  table.isDirty = &FakeEngine::IsDirty;
  table.paint = &FakeEngine::Paint;
  table.keyDown = &FakeEngine::KeyDown;
  table.mouseEvent = &FakeEngine::Mouse;
  table.cursorKind = &FakeEngine::Cursor;
  FakeEngine::calls.clear();
  {
    ControlHost host;
    auto* wke = host.Add(new CWkeUI, 100);
    wke->SetAttribute(L"url", L"http://127.0.0.1/\u00e9t\u00e9");
    host.Show();
    HWND window = wke->GetWindow()->GetHWND();
    ASSERT_NE(wke->GetWindow()->GetView(), nullptr);
    // The view is made with the window, at the window's size then (empty).
    EXPECT_EQ(std::vector<std::string>(FakeEngine::calls.begin(), FakeEngine::calls.begin() + 5),
              (std::vector<std::string>{"create", "option1:1", "option2:1", "resize:0x0",
                                        "load:http://127.0.0.1/\xC3\xA9t\xC3\xA9"}));
    // The view starts at 0x0 and is resized when the layout gives the window its size, so only the
    // last resize counts.
    EXPECT_EQ(CallsStartingWith("resize:").back(), "resize:300x100") << "the layout's size reaches the view";

    // Keys carry only the repeat and extended bits of the key data.
    ::SendMessageW(window, WM_KEYDOWN, 'A', 0x41FF0001);
    // The high word of 0x41FF0001 is 0x41FF. Keeping 0x4000 (repeat) and 0x0100 (extended) gives
    // 0x4100 = 16640; the scan code 0xFF and the repeat count 1 are dropped. 65 is 'A'.
    EXPECT_EQ(CallsStartingWith("keydown:").back(), "keydown:65:16640");
    ::SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON | MK_XBUTTON1, MAKELPARAM(7, 9));
    // 512 is WM_MOUSEMOVE. Of the two button flags only MK_LBUTTON, 1, is passed on; MK_XBUTTON1
    // is filtered out.
    EXPECT_EQ(CallsStartingWith("mouse:").back(), "mouse:512:7,9:1");

    // A dirty view is rendered by the frame timer.
    FakeEngine::dirty = true;
    EXPECT_TRUE(PumpUntil([] { return !FakeEngine::dirty; }, 30000));

    host.root()->Remove(wke);
    EXPECT_TRUE(PumpUntil([window] { return !::IsWindow(window); }, 30000));
    EXPECT_EQ(FakeEngine::views, 0);
    // Nothing may be asked of the engine after the view is destroyed, so this has to be the last
    // call.
    EXPECT_EQ(FakeEngine::calls.back(), "destroy");
  }
  // Restored only after the host's block has ended, so that the view is still destroyed by the
  // engine that created it.
  table = saved;
}

// The "Cef" shell reports the base class name "Control" and offers no interface under its own
// name, so only its attributes are left to check.
TEST(WebShellsTest, FactoryNamesAndCefAttributes) {
  const struct {
    const wchar_t* factoryName;
    const char* className;
  } rows[] = {{L"CWkeUI", "Webkit"}, {L"CCefUI", "Control"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.className);
    CControlUI* control = CControlFactory::GetInstance()->CreateControl(row.factoryName);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(Narrow(control->GetClassName()), row.className);
    delete control;
  }
  CWkeUI wke;
  EXPECT_NE(wke.GetInterfaceByName(L"Webkit"), nullptr);
  EXPECT_EQ(wke.GetInterfaceByName(L"webkit"), nullptr);

  CCefUI cef;
  cef.SetAttribute(L"url", L"http://127.0.0.1/a b?c=1");
  cef.SetAttribute(L"errorpageurl", L"file:///C:/error.html");
  // Differs only in case and must be ignored: the error page set just before stays in place.
  cef.SetAttribute(L"ErrorPageUrl", L"ignored");
  EXPECT_EQ(Narrow(cef.GetUrl()), "http://127.0.0.1/a b?c=1");
  EXPECT_EQ(Narrow(cef.GetErrorPageUrl()), "file:///C:/error.html");
  EXPECT_EQ(cef.GetInterfaceByName(L"Cef"), nullptr);
}

}  // namespace
}  // namespace test
}  // namespace Dovra
