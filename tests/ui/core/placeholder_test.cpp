// The placeholder control on a real window: its child window, the colour
// attribute, and the size reports that the launcher resizes its browser by.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/manager_test_support.h"
#include "ui/core/ControlFactory.h"
#include "ui/core/PlaceHolderUI.h"

namespace Dovra {
namespace test {
namespace {

using ::testing::ElementsAre;

// Stands in as the listener and keeps the reported names in arrival order, so a test can check
// both how many reports came and which control sent them. Tests clear the list between phases to
// count one step at a time.
class SizeLog : public IPlaceHolderSizeListener {
 public:
  void OnPlaceHolderSized(const StringW& name) override { names.push_back(Narrow(name)); }
  std::vector<std::string> names;
};

std::wstring ClassOf(HWND window) {
  // Zero-filled so that a failed GetClassNameW gives an empty string; a name longer than 63
  // characters would be cut off.
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  return name;
}

// Gives the child's rectangle in its parent's client coordinates, the space the tests compare with
// GetPos. GetWindowRect answers in screen coordinates, and MapWindowPoints converts the RECT as
// two points, its top-left and bottom-right corners.
RECT ChildRect(HWND child) {
  RECT rc = {};
  ::GetWindowRect(child, &rc);
  ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

TEST(PlaceHolderTest, FactoryAndInterface) {
  CControlUI* control = CControlFactory::GetInstance()->CreateControl(L"CPlaceHolderUI");
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(Narrow(control->GetClassName()), "PlaceHolder");
  EXPECT_EQ(control->GetInterfaceByName(L"placeholder"), control);
  EXPECT_EQ(control->GetInterfaceByName(L"Control"), control) << "the base's answer stays";
  EXPECT_EQ(static_cast<CPlaceHolderUI*>(control)->GetNativeWindow(), nullptr) << "no window before init";
  // The control was never added to a parent, so the test has to free it.
  delete control;
}

TEST(PlaceHolderTest, BkColorIsThePlaceholdersOwnAndMatchedWithCase) {
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    DWORD placeholder;
    DWORD control;
  };
  // Each row expects exactly one of the two colours to change. The lower-case name sets the
  // placeholder's colour, with or without "#", and leaves the base's at 0. The upper-case name
  // passes to the base, so the placeholder keeps its unset value, -1 as a DWORD, or 0xFFFFFFFF.
  const Case cases[] = {
      {L"bkcolor", L"#FF000000", 0xFF000000, 0},
      {L"bkcolor", L"FF102030", 0xFF102030, 0},
      {L"BKCOLOR", L"#FF102030", static_cast<DWORD>(-1), 0xFF102030},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name) + "=" + Narrow(c.value));
    CPlaceHolderUI control;
    control.SetAttribute(c.name, c.value);
    EXPECT_EQ(control.GetPlaceHolderBackColor(), c.placeholder);
    EXPECT_EQ(control.GetBkColor(), c.control);
  }
}

// A host whose root holds a 30-pixel bar above the placeholder "webmain".
class PlaceHolderWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.Open(300, 200));
    auto* root = new CVerticalLayoutUI;
    auto* bar = new CControlUI;
    bar->SetFixedHeight(30);
    placeholder_ = new CPlaceHolderUI;
    placeholder_->SetName(L"webmain");
    // Attached before the root is set, so reports from the first layout may already be in the log
    // when a test body starts.
    placeholder_->SetSizeListener(&sizes_);
    root->Add(bar);
    root->Add(placeholder_);
    host_.manager.SetRootControl(root);
    ::UpdateWindow(host_.GetHWND());
  }

  void Resize(int width, int height) {
    ::SetWindowPos(host_.GetHWND(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::UpdateWindow(host_.GetHWND());
  }

  HostWindow host_;
  CPlaceHolderUI* placeholder_ = nullptr;
  SizeLog sizes_;
};

TEST_F(PlaceHolderWindowTest, ChildWindowCoversTheControl) {
  HWND child = placeholder_->GetNativeWindow();
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(ClassOf(child), L"PlaceHolderWindowClass");
  EXPECT_EQ(::GetParent(child), host_.GetHWND());
  // The mask drops the low 16 style bits. The rest must be WS_CHILD, WS_VISIBLE, WS_CLIPSIBLINGS
  // and WS_CLIPCHILDREN: 0x40000000 + 0x10000000 + 0x04000000 + 0x02000000 = 0x56000000.
  EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrW(child, GWL_STYLE)) & 0xFFFF0000u, 0x56000000u);
  RECT client = {};
  ::GetClientRect(host_.GetHWND(), &client);
  RECT rc = ChildRect(child);
  EXPECT_EQ(rc.left, 0);
  // The bar takes the first 30 pixels, and the placeholder, with no fixed height, fills the rest
  // of the client area.
  EXPECT_EQ(rc.top, 30);
  EXPECT_EQ(rc.right, client.right);
  EXPECT_EQ(rc.bottom, client.bottom);
  RECT pos = placeholder_->GetPos();
  EXPECT_TRUE(::EqualRect(&rc, &pos));
}

TEST_F(PlaceHolderWindowTest, EverySizeChangeIsReportedAndAMoveIsNot) {
  sizes_.names.clear();
  Resize(320, 220);
  EXPECT_THAT(sizes_.names, ElementsAre("webmain"));
  Resize(320, 220);
  EXPECT_THAT(sizes_.names, ElementsAre("webmain")) << "no change, no report";
  sizes_.names.clear();
  // Moves the child behind the layout's back to (5, 40) in the parent's client area, passing its
  // current width and height so that only the position changes.
  HWND child = placeholder_->GetNativeWindow();
  ::SetWindowPos(child, nullptr, 5, 40, ChildRect(child).right - ChildRect(child).left,
                 ChildRect(child).bottom - ChildRect(child).top, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(sizes_.names.empty()) << "a move without a size change";
  Resize(400, 260);
  // Only the width differs from the previous step, which is enough for a second report.
  Resize(410, 260);
  EXPECT_THAT(sizes_.names, ElementsAre("webmain", "webmain"));
  RECT rc = ChildRect(child);
  RECT pos = placeholder_->GetPos();
  EXPECT_TRUE(::EqualRect(&rc, &pos)) << "the layout puts the window back on the control";

  placeholder_->SetSizeListener(nullptr);
  Resize(300, 200);
  // The log still holds the two earlier entries because it was not cleared, so a count of 2 means
  // this resize added none.
  EXPECT_EQ(sizes_.names.size(), 2u) << "no listener, no call";
}

TEST_F(PlaceHolderWindowTest, ColourReachesTheWindowAndItsDestructionClearsTheHandle) {
  placeholder_->SetBackColor(0xFF000000);
  HWND child = placeholder_->GetNativeWindow();
  ASSERT_NE(child, nullptr);
  ::InvalidateRect(child, nullptr, TRUE);
  ::UpdateWindow(child);  // The paint handler runs with a colour set.
  ::DestroyWindow(child);
  EXPECT_FALSE(::IsWindow(child));
  EXPECT_EQ(placeholder_->GetNativeWindow(), nullptr);
  // There is no expectation after this call; the test passes if the layout runs to the end with a
  // null handle.
  Resize(350, 250);  // Laying out without a window is harmless.
}

TEST(PlaceHolderHostTest, ControlDeletedBeforeItsWindowIsNotCalledBack) {
  HostWindow host;
  ASSERT_TRUE(host.Open(200, 150));
  SizeLog sizes;
  auto* root = new CVerticalLayoutUI;
  auto* placeholder = new CPlaceHolderUI;
  placeholder->SetName(L"webmain");
  placeholder->SetSizeListener(&sizes);
  root->Add(placeholder);
  host.manager.SetRootControl(root);
  ::UpdateWindow(host.GetHWND());
  // The handle is kept in a local because the placeholder pointer must not be used once the
  // control is deleted.
  HWND child = placeholder->GetNativeWindow();
  ASSERT_NE(child, nullptr);
  root->Remove(placeholder);  // Deletes the control (on a later message); its window stays.
  // Gives the posted deletion time to run; without it the control would still be alive and the
  // check below would prove nothing.
  PumpMessages(100);
  sizes.names.clear();
  ::SetWindowPos(child, nullptr, 0, 0, 77, 66, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_TRUE(sizes.names.empty());
  // Destroying the host window also destroys its children, which is how the leftover child goes
  // away without its control.
  host.Destroy();
  EXPECT_FALSE(::IsWindow(child));
}

}  // namespace
}  // namespace test
}  // namespace Dovra
