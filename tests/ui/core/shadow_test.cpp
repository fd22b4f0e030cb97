/*
 * Checks a window shadow at two levels: the pixels that MakeShadow writes into a plain buffer, and
 * the layered window that Create attaches to a parent. The pixel tests need a parent only for its
 * region, so they never create a shadow window. The window tests bind a manager to a real parent,
 * configure the manager's own shadow, call Create and then drive the parent through Win32 calls,
 * reading back position, visibility, status flags and the shadow map. Queued messages are pumped
 * before states that depend on them are read.
 */
#include "ui/core/ShadowUI.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/scoped_gdi.h"
#include "tests/support/draw_test_support.h"
#include "tests/support/message_pump.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {
namespace {

// PumpMessages(0) dispatches what is queued and returns.
using test_support::PumpMessages;

const wchar_t kParentClass[] = L"DovraShadowTestParent";

// Makes an unowned window that stays hidden unless the style says otherwise. The fixed origin of
// 100, 120 is what the position checks in the window tests are computed from, and WS_POPUP has no
// frame, so the outer size equals width x height.
HWND CreateParent(int width, int height, DWORD style = WS_POPUP) {
  // A class name can be registered once per module, so the flag outlives the call. It turns true
  // only on success, which lets a later call try again.
  static bool registered = false;
  if (!registered) {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kParentClass;
    registered = RegisterClassExW(&wc) != 0;
  }
  return CreateWindowExW(0, kParentClass, L"parent", style, 100, 120, width, height, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
}

// Colour-mode settings shared by the pixel tests: a 40 x 30 window with a
// rectangular region, size 6, sharpness 2, darkness 200.
class ShadowPixelsTest : public testing::Test {
 protected:
  void SetUp() override {
    parent_ = CreateParent(40, 30);
    ASSERT_NE(parent_, nullptr);
    // The system owns the region after a successful SetWindowRgn, so the handle is not deleted
    // here. MakeShadow takes the window's shape from this region: without one it draws nothing.
    SetWindowRgn(parent_, CreateRectRgn(0, 0, 40, 30), FALSE);
    ASSERT_TRUE(shadow_.SetSize(6));
    ASSERT_TRUE(shadow_.SetSharpness(2));
    ASSERT_TRUE(shadow_.SetDarkness(200));
    ASSERT_TRUE(shadow_.SetColor(0x00FF8040));
  }
  void TearDown() override { DestroyWindow(parent_); }

  // Draws into a width x height bitmap; rows counted from the top.
  void Draw(int width, int height) {
    width_ = width;
    height_ = height;
    pixels_.assign(static_cast<size_t>(width) * height, 0);
    shadow_.MakeShadow(pixels_.data(), width, height, parent_, RECT{0, 0, 40, 30});
  }
  // The bitmap is stored bottom-up, so the row is flipped: in a 42-row bitmap, row 0 is read from
  // stored row 41 and row 41 from stored row 0.
  UINT32 At(int x, int row) const { return pixels_[static_cast<size_t>(height_ - 1 - row) * width_ + x]; }

  HWND parent_ = nullptr;
  CShadowUI shadow_;
  std::vector<UINT32> pixels_;
  int width_ = 0;
  int height_ = 0;
};

// The window covers shadow columns 6 to 45 and rows 6 to 35. From the solid part outwards alpha
// falls by thirds of 200, rounded down: 133 at column 1 and 66 at column 0. Each colour channel is
// multiplied by alpha / 255 and also rounded down, so green 0x80 at alpha 200 gives 128 x 200 /
// 255 = 100, or 0x64.
TEST_F(ShadowPixelsTest, FadesOutwardAndLeavesTheWindowClear) {
  Draw(52, 42);
  struct Case {
    const char* what;
    int x;
    int row;
    UINT32 pixel;
  } const cases[] = {
      {"under the window", 26, 21, 0},
      {"window's first column", 6, 21, 0},
      {"inside the solid radius", 3, 21, 0xC8C86432},  // alpha 200, premultiplied
      {"one step into the fade", 1, 21, 0x85854221},   // alpha 133
      {"outer edge", 0, 21, 0x42422110},               // alpha 66
      {"beyond the corner's reach", 0, 0, 0},
      {"below the window", 26, 41, 0x42422110},
      {"right of the window", 47, 10, 0xC8C86432},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(At(c.x, c.row), c.pixel) << std::hex << At(c.x, c.row);
  }
}

TEST_F(ShadowPixelsTest, AnOffsetMovesTheHoleWithTheWindow) {
  ASSERT_TRUE(shadow_.SetPosition(5, 0));
  Draw(52, 42);
  // The shadow window sits 5 to the right: the window covers shadow columns
  // 1..40, and the columns past it show the full darkness.
  EXPECT_EQ(At(1, 21), 0u);
  // Without the offset the hole starts at column 6. Moving the shadow 5 to the right shifts the
  // hole 5 to the left inside the bitmap, so 40 is its last column and 41 the first one past it.
  EXPECT_EQ(At(40, 21), 0u);
  EXPECT_EQ(At(41, 21), 0xC8C86432u);
  EXPECT_EQ(At(45, 21), 0xC8C86432u);
}

TEST_F(ShadowPixelsTest, TheHoleFollowsAShapedRegion) {
  SetWindowRgn(parent_, CreateEllipticRgn(0, 0, 40, 30), FALSE);
  Draw(52, 42);
  // The region given to the window belongs to the system, so an identical ellipse is built to ask
  // which points are inside.
  const ppx::base::ScopedRegion ellipse(CreateEllipticRgn(0, 0, 40, 30));
  for (int y = 0; y < 30; ++y) {
    SCOPED_TRACE(y);
    // Finds the leftmost and rightmost window pixel of this row. Both stay -1 when the ellipse has
    // no pixel there, and such a row is skipped because it has no edge to compare.
    int first = -1;
    int last = -1;
    for (int x = 0; x < 40; ++x) {
      if (PtInRegion(ellipse.Get(), x, y)) {
        if (first < 0) first = x;
        last = x;
      }
    }
    if (first < 0) continue;
    // Window coordinates become shadow coordinates by adding the size, 6. The pixel just left of
    // the window is therefore first - 1 + 6 = first + 5, and the one just right of it last + 1 + 6
    // = last + 7.
    const int row = y + 6;
    EXPECT_NE(At(first + 5, row), 0u) << "shadow just left of the window";
    for (int x = first; x <= last; ++x) ASSERT_EQ(At(x + 6, row), 0u) << "under the window at " << x;
    EXPECT_NE(At(last + 7, row), 0u) << "shadow just right of the window";
  }
}

TEST_F(ShadowPixelsTest, AWindowWithoutRegionDrawsNothing) {
  // A null region removes the one set in SetUp. The shadow shape comes from the region and not
  // from the rectangle argument, so the bitmap must stay at its initial zeros.
  SetWindowRgn(parent_, nullptr, FALSE);
  Draw(52, 42);
  for (UINT32 pixel : pixels_) ASSERT_EQ(pixel, 0u);
}

// Surrounds the bitmap with 32 marker pixels on each side and checks that they survive. The sizes
// are ones where the window, the shadow and the bitmap do not fit each other. In the first case
// the bitmap does match the shadow: 40 - 2 x 10 = 20 by 30 - 2 x 10 = 10.
TEST_F(ShadowPixelsTest, WritesStayInsideTheBitmap) {
  struct Case {
    const char* what;
    int size;
    int width;
    int height;
  } const cases[] = {
      {"negative size", -10, 20, 10},
      {"bitmap smaller than the window", 6, 10, 10},
      {"one pixel", 6, 1, 1},
      {"wide and flat", 35, 200, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(shadow_.SetSize(c.size));
    const size_t count = static_cast<size_t>(c.width) * c.height;
    // The 64 extra pixels are the two margins. Only the middle is zeroed, as Draw does for its
    // bitmap, and MakeShadow receives a pointer to that middle part.
    std::vector<UINT32> buffer(count + 64, 0xDEADBEEF);
    std::fill(buffer.begin() + 32, buffer.begin() + 32 + count, 0);
    shadow_.MakeShadow(buffer.data() + 32, c.width, c.height, parent_, RECT{0, 0, 40, 30});
    for (size_t i = 0; i < 32; ++i) {
      ASSERT_EQ(buffer[i], 0xDEADBEEF) << "before the bitmap, " << i;
      ASSERT_EQ(buffer[32 + count + i], 0xDEADBEEF) << "after the bitmap, " << i;
    }
  }
}

// Probes the limits from both sides: size and each position coordinate reach 35 in magnitude,
// sharpness stops at 35 and darkness at 255, and a negative corner is refused. One shadow serves
// all rows, so accepted values stay set while later rows run.
TEST(ShadowSettings, SettersRefuseValuesOutOfRange) {
  CShadowUI shadow;
  struct Case {
    const char* what;
    // The lambdas capture nothing and so convert to plain function pointers, which lets one table
    // drive setters with different signatures.
    bool (*set)(CShadowUI&, int);
    int value;
    bool ok;
  } const cases[] = {
      {"size -35", [](CShadowUI& s, int v) { return s.SetSize(v); }, -35, true},
      {"size 36", [](CShadowUI& s, int v) { return s.SetSize(v); }, 36, false},
      {"size -36", [](CShadowUI& s, int v) { return s.SetSize(v); }, -36, false},
      {"sharpness 35", [](CShadowUI& s, int v) { return s.SetSharpness(v); }, 35, true},
      {"sharpness -1", [](CShadowUI& s, int v) { return s.SetSharpness(v); }, -1, false},
      {"darkness 255", [](CShadowUI& s, int v) { return s.SetDarkness(v); }, 255, true},
      {"darkness 256", [](CShadowUI& s, int v) { return s.SetDarkness(v); }, 256, false},
      {"position 35,-35", [](CShadowUI& s, int v) { return s.SetPosition(v, -v); }, 35, true},
      {"position 36", [](CShadowUI& s, int v) { return s.SetPosition(0, v); }, 36, false},
      {"corner",
       [](CShadowUI& s, int v) {
         return s.SetShadowCorner(RECT{v, 0, 0, 0});
       },
       3, true},
      {"negative corner",
       [](CShadowUI& s, int v) {
         return s.SetShadowCorner(RECT{0, 0, v, 0});
       },
       -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.set(shadow, c.value), c.ok);
  }
  EXPECT_FALSE(shadow.SetImage(nullptr));
  EXPECT_TRUE(shadow.SetImage(L"shadow.png"));
}

// Gives each test a hidden 200 x 100 parent with a bound manager and an enabled shadow, but leaves
// Create to the test, so that settings can still be changed before the shadow window exists.
class ShadowWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    CPaintManagerUI::SetModuleInstance(GetModuleHandleW(nullptr));
    parent_ = CreateParent(200, 100);
    ASSERT_NE(parent_, nullptr);
    SetWindowRgn(parent_, CreateRectRgn(0, 0, 200, 100), FALSE);
    manager_ = std::make_unique<CPaintManagerUI>();
    manager_->BindWindow(parent_);
    // The shadow belongs to the manager. This pointer is dead once manager_ is reset or replaced.
    shadow_ = manager_->GetShadow();
    shadow_->EnableShadow(true);
    shadow_->SetSize(8);
    shadow_->SetPosition(2, 3);
  }
  void TearDown() override {
    // Some tests destroy the parent themselves, hence the check. The window goes first, so its
    // last messages arrive while the manager and its shadow are still alive.
    if (IsWindow(parent_)) DestroyWindow(parent_);
    manager_.reset();
  }

  RECT ShadowRect() const {
    RECT rect = {};
    GetWindowRect(shadow_->GetShadowWindow(), &rect);
    return rect;
  }

  HWND parent_ = nullptr;
  std::unique_ptr<CPaintManagerUI> manager_;
  CShadowUI* shadow_ = nullptr;
};

// Takes one shadow through the life of its parent: attached while hidden, shown, moved, maximised,
// restored, hidden and destroyed. Each step starts from the state left by the one before, so their
// order matters.
TEST_F(ShadowWindowTest, FollowsItsParent) {
  shadow_->Create(manager_.get());
  const HWND window = shadow_->GetShadowWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(CShadowUI::GetShadowMap().at(parent_), shadow_);
  EXPECT_EQ(GetWindow(window, GW_OWNER), parent_);
  const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  EXPECT_EQ(exStyle & (WS_EX_LAYERED | WS_EX_TRANSPARENT), WS_EX_LAYERED | WS_EX_TRANSPARENT)
      << "never takes the mouse";
  EXPECT_EQ(shadow_->GetStatus(), CShadowUI::ShadowAttached) << "the parent is hidden";
  EXPECT_FALSE(IsWindowVisible(window));

  // The shadow is shown and moved inside the parent's own messages. The
  // thread's active window is read before anything else is pumped: the
  // system's foreground window can be handed to any window on the display
  // by other programs, this thread's active window only by this thread.
  ShowWindow(parent_, SW_SHOWNOACTIVATE);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_NE(GetActiveWindow(), window) << "shown without activation";
  // UpdateWindow delivers a pending paint at once and the pump handles what was posted. Only then
  // are the status and the final rectangle read.
  UpdateWindow(parent_);
  PumpMessages(0);
  EXPECT_EQ(shadow_->GetStatus(),
            CShadowUI::ShadowAttached | CShadowUI::ShadowVisible | CShadowUI::ShadowParentVisible);
  EXPECT_TRUE(IsWindowVisible(window));
  RECT rect = ShadowRect();
  // The origin is the parent's plus the offset less the size: 100 + 2 - 8 = 94 and 120 + 3 - 8 =
  // 115. The size is added on both sides, which gives 216 x 116.
  EXPECT_EQ(rect.left, 100 + 2 - 8);
  EXPECT_EQ(rect.top, 120 + 3 - 8);
  EXPECT_EQ(rect.right - rect.left, 200 + 16);
  EXPECT_EQ(rect.bottom - rect.top, 100 + 16);

  // Pumping may have let another program activate a window of this one.
  SetActiveWindow(parent_);
  SetWindowPos(parent_, nullptr, 300, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(GetActiveWindow(), parent_) << "moved without activation";
  PumpMessages(0);
  rect = ShadowRect();
  EXPECT_EQ(rect.left, 300 + 2 - 8);
  EXPECT_EQ(rect.top, 50 + 3 - 8);

  ShowWindow(parent_, SW_MAXIMIZE);
  PumpMessages(0);
  EXPECT_FALSE(IsWindowVisible(window)) << "a maximised window has no shadow";
  ShowWindow(parent_, SW_RESTORE);
  EXPECT_NE(GetActiveWindow(), window) << "shown again without activation";
  UpdateWindow(parent_);
  PumpMessages(0);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_TRUE(shadow_->GetStatus() & CShadowUI::ShadowVisible);

  ShowWindow(parent_, SW_HIDE);
  PumpMessages(0);
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(shadow_->GetStatus(), CShadowUI::ShadowAttached);

  DestroyWindow(parent_);
  EXPECT_FALSE(IsWindow(window)) << "the shadow goes with its parent";
  EXPECT_EQ(CShadowUI::GetShadowMap().count(parent_), 0u);
}

// The map holds one shadow for each parent window. A second Create on the same parent must leave
// the first entry in place and give the newcomer no window.
TEST_F(ShadowWindowTest, OneShadowPerWindow) {
  shadow_->Create(manager_.get());
  CShadowUI second;
  second.EnableShadow(true);
  second.SetSize(4);
  second.Create(manager_.get());
  EXPECT_EQ(second.GetShadowWindow(), nullptr);
  EXPECT_EQ(CShadowUI::GetShadowMap().at(parent_), shadow_);
}

// Create checks the enabled flag, so a disabled shadow gets neither a window nor a map entry.
TEST_F(ShadowWindowTest, NothingWithoutShowShadow) {
  shadow_->EnableShadow(false);
  shadow_->Create(manager_.get());
  EXPECT_EQ(shadow_->GetShadowWindow(), nullptr);
  EXPECT_EQ(CShadowUI::GetShadowMap().count(parent_), 0u);
}

TEST_F(ShadowWindowTest, ASizeThatSwallowsTheWindowDrawsNothing) {
  SetWindowPos(parent_, nullptr, 0, 0, 20, 20, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The extent would be 20 - 2 x 30 = -40. The shadow window is still created but keeps its
  // initial width of 0. The parent is shown before Create here, so this also covers attaching to a
  // window that is already visible.
  shadow_->SetSize(-30);
  ShowWindow(parent_, SW_SHOWNOACTIVATE);
  shadow_->Create(manager_.get());
  UpdateWindow(parent_);
  PumpMessages(0);
  ASSERT_NE(shadow_->GetShadowWindow(), nullptr);
  const RECT rect = ShadowRect();
  EXPECT_EQ(rect.right - rect.left, 0) << "never resized to a negative extent";
}

TEST_F(ShadowWindowTest, AFailedWindowLeavesNothingAttached) {
  // The shadow class is registered for the first instance only: under
  // another module's instance the shadow window cannot be made.
  shadow_->Create(manager_.get());  // registers the class for this program
  DestroyWindow(parent_);
  parent_ = CreateParent(200, 100);
  // Replacing the manager destroys the shadow that shadow_ points to, so the rest of the test
  // works with the new manager's shadow through a local pointer.
  manager_ = std::make_unique<CPaintManagerUI>();
  manager_->BindWindow(parent_);
  CShadowUI* shadow = manager_->GetShadow();
  shadow->EnableShadow(true);
  shadow->SetSize(8);
  // Read before Create, so that the later comparison shows whether the parent's window procedure
  // was replaced.
  const LONG_PTR original = GetWindowLongPtrW(parent_, GWLP_WNDPROC);
  CPaintManagerUI::SetModuleInstance(GetModuleHandleW(L"kernel32.dll"));
  shadow->Create(manager_.get());
  // The instance is process-wide state. It is put back right after the one call that needs it
  // changed, before any check can leave the test.
  CPaintManagerUI::SetModuleInstance(GetModuleHandleW(nullptr));
  if (shadow->GetShadowWindow() != nullptr) {
    GTEST_SKIP() << "this system finds the class under another instance";
  }
  EXPECT_EQ(CShadowUI::GetShadowMap().count(parent_), 0u) << "no entry left behind";
  EXPECT_EQ(GetWindowLongPtrW(parent_, GWLP_WNDPROC), original) << "the parent is not subclassed";
  EXPECT_EQ(shadow->GetStatus(), 0);
}

// Create replaces the parent's window procedure. When the manager dies first, the old procedure
// must be back and the map entry gone, since the parent lives on and keeps receiving messages.
TEST_F(ShadowWindowTest, AManagerGoneBeforeItsWindowUnhooksTheParent) {
  const LONG_PTR original = GetWindowLongPtrW(parent_, GWLP_WNDPROC);
  shadow_->Create(manager_.get());
  EXPECT_NE(GetWindowLongPtrW(parent_, GWLP_WNDPROC), original);
  manager_.reset();
  EXPECT_EQ(GetWindowLongPtrW(parent_, GWLP_WNDPROC), original);
  EXPECT_EQ(CShadowUI::GetShadowMap().count(parent_), 0u);
  ShowWindow(parent_, SW_SHOWNOACTIVATE);  // must not reach the dead shadow
  PumpMessages(0);
}

// The offset of 2, 3 from SetUp is still set, and image mode must leave it out of the position.
// Without a loadable image the shadow window exists but keeps a width of 0.
TEST_F(ShadowWindowTest, AnImageShadowIgnoresTheOffsetAndNeedsItsImage) {
  shadow_->SetImage(L"no-such-shadow.png");
  shadow_->SetShadowCorner(RECT{4, 4, 4, 4});
  ShowWindow(parent_, SW_SHOWNOACTIVATE);
  shadow_->Create(manager_.get());
  UpdateWindow(parent_);
  PumpMessages(0);
  ASSERT_NE(shadow_->GetShadowWindow(), nullptr);
  RECT rect = ShadowRect();
  EXPECT_EQ(rect.right - rect.left, 0) << "nothing is drawn without the image";

  const std::wstring png =
      test::WriteTempFile(L"dovra_shadow.png", test::MakePng(12, 12, std::vector<DWORD>(144, 0x80000000)));
  ASSERT_TRUE(shadow_->SetImage(png.c_str()));  // redraws the visible shadow at once
  rect = ShadowRect();
  EXPECT_EQ(rect.left, 100 - 8) << "image mode places the shadow without the offset";
  EXPECT_EQ(rect.top, 120 - 8);
  EXPECT_EQ(rect.right - rect.left, 200 + 16);
  DeleteFileW(png.c_str());
}

// Copies every setting to a second object and compares what the two draw, since the numeric
// settings are not read back directly.
TEST(ShadowSettings, CopyToGoesThroughTheSetters) {
  CShadowUI from;
  from.SetSize(-20);
  from.SetSharpness(7);
  from.SetDarkness(90);
  from.SetPosition(1, 2);
  from.SetColor(0x123456);
  from.EnableShadow(true);
  CShadowUI to;
  EXPECT_TRUE(from.CopyTo(&to));
  EXPECT_TRUE(to.IsShowShadow());

  // Observed through the pixels: the same settings draw the same shadow.
  HWND parent = CreateParent(30, 30);
  SetWindowRgn(parent, CreateRectRgn(0, 0, 30, 30), FALSE);
  // At size -20 a 30 x 30 window would leave 30 - 40 = -10, so nothing to compare. Both get size 5
  // instead, which fits the 40 x 40 buffers, and the comparison then rests on the other copied
  // settings.
  from.SetSize(5);
  to.SetSize(5);
  std::vector<UINT32> a(40 * 40, 0);
  std::vector<UINT32> b(40 * 40, 0);
  from.MakeShadow(a.data(), 40, 40, parent, RECT{0, 0, 30, 30});
  to.MakeShadow(b.data(), 40, 40, parent, RECT{0, 0, 30, 30});
  EXPECT_EQ(a, b);
  DestroyWindow(parent);
}

}  // namespace
}  // namespace Dovra
