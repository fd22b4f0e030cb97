/*
 * Tests three containers by giving them children and reading back positions, selection or content.
 * One fixture supplies a hidden window, a manager and a vertical root layout, and each container
 * is added to that root before it is used. Tile tests call SetPos directly and compare the
 * rectangles, tab tests also record the selection notifications, and child layout tests look at
 * what was built from the layout file. Controls handed to a layout are not deleted by the tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ui/core/ChildLayoutUI.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/ScrollBarUI.h"
#include "ui/core/TabLayoutUI.h"
#include "ui/core/TileLayoutUI.h"
#include "ui/core/VerticalLayoutUI.h"

namespace Dovra {
namespace {

// Records notifications of one type as (wParam, lParam).
class Recorder : public INotifyUI {
 public:
  explicit Recorder(const wchar_t* type) : type_(type) {}
  void Notify(Notification& msg) override {
    // Other notification types are dropped, so the list holds just the changes under test, in the
    // order they arrived.
    if (msg.type == type_) seen.emplace_back(static_cast<int>(msg.wParam), static_cast<int>(msg.lParam));
  }
  std::vector<std::pair<int, int>> seen;

 private:
  StringW type_;
};

// A hidden window with a manager whose root is a vertical layout.
class LayoutTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 400, 400, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
    manager_ = std::make_unique<CPaintManagerUI>();
    manager_->BindWindow(window_);
    root_ = new CVerticalLayoutUI;
    ASSERT_TRUE(manager_->SetRootControl(root_));
  }
  void TearDown() override {
    // The manager goes before the window it is bound to.
    manager_.reset();
    DestroyWindow(window_);
  }

  // A width or height of 0 leaves that dimension to the layout: in a tile, Box(0, 40) takes the
  // full column width.
  static CControlUI* Box(int width, int height) {
    auto* control = new CControlUI;
    control->SetFixedWidth(width);
    control->SetFixedHeight(height);
    return control;
  }

  HWND window_ = nullptr;
  std::unique_ptr<CPaintManagerUI> manager_;
  CVerticalLayoutUI* root_ = nullptr;
};

using TileLayoutTest = LayoutTest;

// Columns come either from an item width, 300 / 100 = 3, or from a given count, which makes each
// 300 / 4 = 75 wide. An item wider than the layout still leaves one column, cut down to the 300
// available.
TEST_F(TileLayoutTest, ColumnsFromItemWidthOrCount) {
  struct Case {
    const char* what;
    const wchar_t* name;
    const wchar_t* value;
    int columns;
    int columnWidth;
  } const cases[] = {
      {"item width 100 in 300", L"itemsize", L"100,80", 3, 100},
      {"four columns", L"columns", L"4", 4, 75},
      {"item wider than the layout", L"itemsize", L"400,10", 1, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* tile = new CTileLayoutUI;
    root_->Add(tile);
    tile->SetAttribute(c.name, c.value);
    for (int i = 0; i < 5; ++i) tile->Add(Box(0, 40));
    tile->SetPos(RECT{0, 0, 300, 200});
    EXPECT_EQ(tile->GetColumns(), c.columns);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      const RECT& rc = tile->GetItemAt(i)->GetPos();
      // Children fill the rows from left to right. With three columns, child 4 is in column 4 % 3
      // = 1 and row 4 / 3 = 1, so it starts at 100, 40.
      EXPECT_EQ(rc.left, (i % c.columns) * c.columnWidth);
      EXPECT_EQ(rc.right - rc.left, c.columnWidth);
      EXPECT_EQ(rc.top, (i / c.columns) * 40);
    }
    root_->Remove(tile);
  }
}

TEST_F(TileLayoutTest, ItemWidthAndInsetAreScaledLikeEveryLayoutValue) {
  // At 144 DPI layout values grow by 144 / 96 = 1.5: the item width to 150, the inset to 15 and
  // the child height to 30. The rectangle given to SetPos is already in pixels and is not scaled.
  manager_->GetDpiScaler()->SetDpi(144);
  auto* tile = new CTileLayoutUI;
  root_->Add(tile);
  tile->SetAttribute(L"itemsize", L"100,80");
  tile->SetInset(RECT{10, 0, 10, 0});
  for (int i = 0; i < 4; ++i) tile->Add(Box(0, 20));
  tile->SetPos(RECT{0, 0, 480, 200});
  // 480 less 2 x 15 leaves 450: three items of 150.
  EXPECT_EQ(tile->GetColumns(), 3);
  EXPECT_EQ(tile->GetItemAt(1)->GetPos(), CUiRect(165, 0, 315, 30));
}

// Each column is 100 wide and gives up half of the padding, 5, at every edge it shares with a
// neighbour. The gaps are then 10 wide, while the outer edges stay at 0 and 300.
TEST_F(TileLayoutTest, ChildPaddingNarrowsInnerEdgesOnly) {
  auto* tile = new CTileLayoutUI;
  root_->Add(tile);
  tile->SetColumns(3);
  tile->SetChildPadding(10);
  for (int i = 0; i < 3; ++i) tile->Add(Box(0, 40));
  tile->SetPos(RECT{0, 0, 300, 100});
  EXPECT_EQ(tile->GetItemAt(0)->GetPos(), CUiRect(0, 0, 95, 40));
  EXPECT_EQ(tile->GetItemAt(1)->GetPos(), CUiRect(105, 0, 195, 40));
  EXPECT_EQ(tile->GetItemAt(2)->GetPos(), CUiRect(205, 0, 300, 40));
}

TEST_F(TileLayoutTest, RowsTakeTheTallestChildAndCentreTheOthers) {
  auto* tile = new CTileLayoutUI;
  root_->Add(tile);
  tile->SetInset(RECT{10, 5, 10, 5});
  tile->SetColumns(3);
  tile->Add(Box(50, 20));
  tile->Add(Box(0, 60));  // sets the row height
  tile->Add(Box(30, 0));  // a width of its own, the row's height
  for (int i = 0; i < 4; ++i) tile->Add(Box(0, 30));
  tile->SetPos(RECT{0, 0, 320, 500});
  // Columns of 100 from x 10; the first row is 60 high from y 5.
  EXPECT_EQ(tile->GetItemAt(0)->GetPos(), CUiRect(35, 25, 85, 45));
  EXPECT_EQ(tile->GetItemAt(1)->GetPos(), CUiRect(110, 5, 210, 65));
  EXPECT_EQ(tile->GetItemAt(2)->GetPos(), CUiRect(245, 5, 275, 65));
  // Seven children make three rows.
  EXPECT_EQ(tile->GetItemAt(3)->GetPos(), CUiRect(10, 65, 110, 95));
  EXPECT_EQ(tile->GetItemAt(6)->GetPos(), CUiRect(10, 95, 110, 125));
}

TEST_F(TileLayoutTest, NeededHeightIsTheLastRowsBottom) {
  auto* tile = new CTileLayoutUI;
  root_->Add(tile);
  tile->EnableScrollBar(true, false);
  tile->SetColumns(3);
  for (int i = 0; i < 7; ++i) tile->Add(Box(0, 40));
  // The extra 16 pixels are the scroll bar's width, which leaves 300 for three columns of 100.
  // Seven children need three rows of 40, so 120 in a view of 100, and the range is 20.
  tile->SetPos(RECT{0, 0, 316, 100});
  CScrollBarUI* bar = tile->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->IsVisible());
  EXPECT_EQ(bar->GetScrollRange(), 120 - 100);
  EXPECT_EQ(tile->GetItemAt(0)->GetPos().right, 100) << "the bar takes its width off";

  tile->SetScrollPos(0, 20);
  EXPECT_EQ(tile->GetItemAt(6)->GetPos().bottom, 100) << "scrolled to the end";
}

// Adds a tab layout with three pages to the common fixture and listens for its selection changes.
// The recorder is a member, so it outlives the manager that TearDown destroys.
class TabLayoutTest : public LayoutTest {
 protected:
  void SetUp() override {
    LayoutTest::SetUp();
    // Registered before the pages are added. The first page becomes selected without a
    // notification, since the first test later finds only its own change in the list.
    manager_->AddNotifyListener(&tabselect_);
    tab_ = new CTabLayoutUI;
    root_->Add(tab_);
    for (int i = 0; i < 3; ++i) {
      pages_[i] = new CControlUI;
      tab_->Add(pages_[i]);
    }
  }

  std::vector<bool> Visible() const {
    std::vector<bool> visible;
    for (int i = 0; i < tab_->GetCount(); ++i) visible.push_back(tab_->GetItemAt(i)->IsVisible());
    return visible;
  }

  Recorder tabselect_{L"tabselect"};
  CTabLayoutUI* tab_ = nullptr;
  CControlUI* pages_[3] = {};
};

TEST_F(TabLayoutTest, ShowsOnlyTheSelectedPage) {
  EXPECT_EQ(tab_->GetCurSel(), 0);
  EXPECT_THAT(Visible(), testing::ElementsAre(true, false, false));

  EXPECT_TRUE(tab_->SelectItem(2));
  EXPECT_EQ(tab_->GetCurSel(), 2);
  EXPECT_THAT(Visible(), testing::ElementsAre(false, false, true));
  // The pair is the new index followed by the old one.
  EXPECT_THAT(tabselect_.seen, testing::ElementsAre(std::make_pair(2, 0)));

  EXPECT_TRUE(tab_->SelectItem(2)) << "the current page";
  EXPECT_FALSE(tab_->SelectItem(5));
  EXPECT_FALSE(tab_->SelectItem(-1));
  // A control that is not a page of this tab is refused, just like an index outside 0 to 2.
  CControlUI stranger;
  EXPECT_FALSE(tab_->SelectItem(&stranger));
  EXPECT_EQ(tabselect_.seen.size(), 1u) << "no notification without a change";

  EXPECT_TRUE(tab_->SelectItem(pages_[1]));
  EXPECT_THAT(tabselect_.seen.back(), std::make_pair(1, 2));
  tab_->SetAttribute(L"selectedid", L"0");
  EXPECT_EQ(tab_->GetCurSel(), 0);
}

// The selection follows the page and not the number: an insertion before it raises the index from
// 1 to 2, and one after it changes nothing. The inserted page is hidden because it is not the
// selected one.
TEST_F(TabLayoutTest, InsertingBeforeTheSelectionKeepsThePage) {
  tab_->SelectItem(1);
  auto* inserted = new CControlUI;
  ASSERT_TRUE(tab_->AddAt(inserted, 0));
  EXPECT_EQ(tab_->GetCurSel(), 2);
  EXPECT_EQ(tab_->GetItemAt(2), pages_[1]);
  EXPECT_FALSE(inserted->IsVisible());
  ASSERT_TRUE(tab_->AddAt(new CControlUI, 4));  // after it
  EXPECT_EQ(tab_->GetCurSel(), 2);
}

TEST_F(TabLayoutTest, RemovingPages) {
  tab_->SelectItem(2);
  // Selecting page 2 has just been recorded; clearing the list leaves only what the removal might
  // add.
  tabselect_.seen.clear();
  ASSERT_TRUE(tab_->Remove(pages_[2]));
  // When the selected page itself is removed, the selection goes to the first page and not to the
  // neighbour.
  EXPECT_EQ(tab_->GetCurSel(), 0);
  EXPECT_THAT(Visible(), testing::ElementsAre(true, false));
  EXPECT_TRUE(tabselect_.seen.empty()) << "removal does not notify";

  tab_->SelectItem(1);
  ASSERT_TRUE(tab_->Remove(pages_[0]));
  EXPECT_EQ(tab_->GetCurSel(), 0) << "the same page, one place down";
  EXPECT_EQ(tab_->GetItemAt(0), pages_[1]);

  tab_->RemoveAll();
  EXPECT_EQ(tab_->GetCurSel(), -1);
  auto* first = new CControlUI;
  first->SetVisible(false);
  tab_->Add(first);
  EXPECT_EQ(tab_->GetCurSel(), -1) << "a hidden page is not selected";
  tab_->Add(new CControlUI);
  // The first visible page added to a tab without a selection is selected, here at index 1 because
  // the hidden page holds index 0.
  EXPECT_EQ(tab_->GetCurSel(), 1);
}

// The inset leaves 4, 4 to 196, 96. Page 1 then loses its own padding on each side, which gives 5,
// 6 to 193, 92. Page 2 keeps its fixed width and is capped in height: 4 + 50 = 54 and 4 + 30 = 34.
TEST_F(TabLayoutTest, ThePageFillsTheClientArea) {
  tab_->SetInset(RECT{4, 4, 4, 4});
  pages_[1]->SetPadding(RECT{1, 2, 3, 4});
  pages_[2]->SetFixedWidth(50);
  pages_[2]->SetMaxHeight(30);
  tab_->SelectItem(1);
  tab_->SetPos(RECT{0, 0, 200, 100});
  EXPECT_EQ(pages_[1]->GetPos(), CUiRect(5, 6, 193, 92));
  tab_->SelectItem(2);
  // SetPos is repeated with the same rectangle so that the newly selected page is laid out before
  // its position is read.
  tab_->SetPos(RECT{0, 0, 200, 100});
  EXPECT_EQ(pages_[2]->GetPos(), CUiRect(4, 4, 54, 34));
}

using ChildLayoutTest = LayoutTest;

// The attribute holds either layout text or a file name. What it builds replaces the child added
// inline, and a file that cannot be found leaves the layout empty.
TEST_F(ChildLayoutTest, BuildsItsFileWhenInitialised) {
  struct Case {
    const char* what;
    const wchar_t* file;
    const wchar_t* only_child;  // null: no children
  } const cases[] = {
      {"layout text", L"<Window><HorizontalLayout name=\"inner\"/></Window>", L"inner"},
      {"missing file", L"no-such-layout.xml", nullptr},
      {"no file: the inline child stays", L"", L"inline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto* child = new CChildLayoutUI;
    child->SetAttribute(L"xmlfile", c.file);
    auto* inline_child = new CControlUI;
    inline_child->SetName(L"inline");
    child->Add(inline_child);
    root_->Add(child);  // attaching to a managed parent initialises it
    // Initialised again, it still holds one built root and nothing beside it.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first initialisation" : "initialised again");
      // Calls by hand what the first round got from Add. The checks are the same, so a rebuild
      // must not leave a second root behind.
      if (round == 1) child->Initialize();
      if (c.only_child == nullptr) {
        EXPECT_EQ(child->GetCount(), 0);
        continue;
      }
      ASSERT_EQ(child->GetCount(), 1);
      EXPECT_EQ(child->GetItemAt(0)->GetName(), StringW(c.only_child));
      // The manager must find the control by name too, and after the second round it must find the
      // current one, not an earlier build.
      EXPECT_EQ(manager_->FindControlByName(c.only_child), child->GetItemAt(0));
    }
    root_->Remove(child);
  }
}

}  // namespace
}  // namespace Dovra
