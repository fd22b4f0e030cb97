// Ctrl+A on a multi-select list: what it selects, reports and scrolls to,
// and what its "itemselect" handlers may do on the way. The program runs
// with freed memory poisoned (tests/support/poisoned_heap.cpp): a list used
// after a handler deleted it crashes where it is used.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "controls_test_support.h"
#include "ui/controls/ListElementUI.h"
#include "ui/controls/ListUI.h"
#include "ui/core/ScrollBarUI.h"

namespace Dovra {
namespace {

using test::ControlHost;

// Calls `on` with each "itemselect" it is told of (its wParam).
class OnItemSelect : public INotifyUI {
 public:
  explicit OnItemSelect(std::function<void(int)> on) : on_(std::move(on)) {}
  void Notify(Notification& msg) override {
    if (msg.type == StringW(L"itemselect")) on_(static_cast<int>(msg.wParam));
  }

 private:
  std::function<void(int)> on_;
};

// A shown multi-select list of `count` label items, 24 px high, in a body
// 100 px high with a vertical scroll bar; the host's root deletes what it
// loses at once.
struct SelectAllFixture {
  explicit SelectAllFixture(int count) {
    host.root()->SetDelayedDestroy(false);
    list = host.Add(new CListUI, 100);
    list->SetMultiSelect(true);
    list->EnableScrollBar(true, false);
    for (int i = 0; i < count; ++i) {
      auto* item = new CListLabelElementUI;
      item->SetName(StringW(L"i") + StringW(std::to_wstring(i)));
      item->SetFixedHeight(24);
      list->Add(item);
    }
    host.Show();
    host.manager().AddNotifyListener(&recorder);
  }
  ~SelectAllFixture() { host.manager().RemoveNotifyListener(&recorder); }

  void CtrlA() {
    list->SetFocus();
    test::SetKeyDown(VK_CONTROL, true);
    host.Key('A');
    test::SetKeyDown(VK_CONTROL, false);
  }
  bool Selected(int i) { return AsListItem(list->GetItemAt(i))->IsSelected(); }
  std::vector<int> Selection() {
    std::vector<int> result;
    for (int i = list->GetNextSelected(-1); i >= 0; i = list->GetNextSelected(i)) result.push_back(i);
    return result;
  }
  int ScrollY() { return list->GetScrollPos().cy; }

  ControlHost host;
  CListUI* list = nullptr;
  std::vector<int> reported;  // wParam of each "itemselect", in order.
  OnItemSelect recorder{[this](int index) { reported.push_back(index); }};
};

// Ctrl+A does in one pass what selecting each item in turn does: the same
// "itemselect" reports (one per item that becomes selected, none for one
// that was), the same selection order and the same scroll position at the
// end, though the body scrolls only once.
TEST(ListSelectAll, EndsAsSelectingEachItemInTurn) {
  constexpr int kItems = 30;
  struct Case {
    const char* name;
    int startY;  // Scroll position before Ctrl+A.
    std::vector<int> hidden;
    std::vector<int> disabled;
    std::vector<int> selectedBefore;
    std::vector<int> onlyEnabled;  // When given, every other item is disabled.
  };
  const Case cases[] = {
      {"from the top", 0, {}, {}, {}, {}},
      // Item 0 lies above the band: the body first scrolls up to it, then
      // down again with the later items.
      {"from the middle", 300, {}, {}, {}, {}},
      {"hidden, disabled and selected items", 100, {3, 29}, {5, 28}, {7, 2}, {}},
      // Item 12 is in view at the start, but no longer once the body went up
      // to item 0: it ends at the band's bottom.
      {"the last one in view at the start", 240, {}, {}, {}, {0, 12}},
      {"only the first item", 200, {}, {}, {}, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectAllFixture all(kItems);
    SelectAllFixture each(kItems);
    for (SelectAllFixture* f : {&all, &each}) {
      for (int i = 0; i < kItems && !c.onlyEnabled.empty(); ++i) {
        const bool enabled = std::count(c.onlyEnabled.begin(), c.onlyEnabled.end(), i) > 0;
        f->list->GetItemAt(i)->SetEnabled(enabled);
      }
      for (int i : c.hidden) f->list->GetItemAt(i)->SetVisible(false);
      for (int i : c.disabled) f->list->GetItemAt(i)->SetEnabled(false);
      for (int i : c.selectedBefore) f->list->AddToSelection(i);
      f->host.root()->SetPos(RECT{0, 0, 300, 240});
      f->list->SetScrollPos(0, c.startY);
      ASSERT_EQ(f->ScrollY(), c.startY);
      f->reported.clear();
    }

    all.CtrlA();
    int last = -1;
    for (int i = 0; i < kItems; ++i) {
      CControlUI* item = each.list->GetItemAt(i);
      if (!item->IsVisible() || !item->IsEnabled()) continue;
      AsListItem(item)->SelectMulti(true);
      last = i;
    }

    EXPECT_EQ(all.reported, each.reported);
    EXPECT_EQ(all.Selection(), each.Selection());
    EXPECT_EQ(all.list->GetCurrentSelection(), last);
    EXPECT_EQ(all.ScrollY(), each.ScrollY());
    std::vector<bool> allSelected, eachSelected;
    std::vector<LONG> allTops, eachTops;
    for (int i = 0; i < kItems; ++i) {
      allSelected.push_back(all.Selected(i));
      eachSelected.push_back(each.Selected(i));
      allTops.push_back(all.list->GetItemAt(i)->GetPos().top);
      eachTops.push_back(each.list->GetItemAt(i)->GetPos().top);
    }
    EXPECT_EQ(allSelected, eachSelected);
    EXPECT_EQ(allTops, eachTops) << "the items went where the scroll took them";
  }
}

// A scroll moves the items without repainting them one by one (Ctrl+A's
// scroll to the last item carries every item across the visible band): the
// body repaints as a whole instead.
TEST(ListSelectAll, ALongScrollRepaintsTheWholeBody) {
  SelectAllFixture f(40);
  ::UpdateWindow(f.host.hwnd());
  ::ValidateRect(f.host.hwnd(), nullptr);
  f.list->EndDown();
  ASSERT_GT(f.ScrollY(), 0);
  RECT dirty = {};
  ASSERT_TRUE(::GetUpdateRect(f.host.hwnd(), &dirty, FALSE));
  const RECT body = f.list->GetBody()->GetPos();
  RECT both = {};
  ::UnionRect(&both, &dirty, &body);
  EXPECT_TRUE(::EqualRect(&both, &dirty)) << "the body's whole area waits for a repaint";
}

// An "itemselect" handler that deletes the list, at the first report or at
// the last, ends Ctrl+A there: nothing of the list is touched again.
TEST(ListSelectAll, AHandlerThatDeletesTheListEndsThePass) {
  constexpr int kItems = 12;
  for (int deleteAt : {0, kItems - 1}) {
    SCOPED_TRACE(deleteAt);
    SelectAllFixture f(kItems);
    int reports = 0;
    bool deleted = false;
    OnItemSelect remover([&](int index) {
      ++reports;
      if (index == deleteAt && !deleted) deleted = f.host.root()->Remove(f.list);
    });
    f.host.manager().AddNotifyListener(&remover);
    f.CtrlA();
    f.host.manager().RemoveNotifyListener(&remover);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(reports, deleteAt + 1) << "no report after the list was deleted";
    EXPECT_EQ(f.host.root()->GetCount(), 0);
  }
}

// Handlers that take items out or add some while Ctrl+A runs leave a
// selection that names selected items only, each once.
TEST(ListSelectAll, HandlersThatChangeTheItemsLeaveAConsistentSelection) {
  constexpr int kItems = 10;
  struct Case {
    const char* name;
    std::function<void(SelectAllFixture&, int)> change;  // At each report.
  };
  const Case cases[] = {
      {"the reported item removed",
       [](SelectAllFixture& f, int index) {
         if (index == 3) f.list->Remove(f.list->GetItemAt(index));
       }},
      {"the next item removed",
       [](SelectAllFixture& f, int index) {
         if (index == 4) f.list->RemoveItemAt(index + 1, false);
       }},
      {"every item removed",
       [](SelectAllFixture& f, int index) {
         if (index == 2) f.list->RemoveAll();
       }},
      {"an item put in before",
       [](SelectAllFixture& f, int index) {
         if (index != 5) return;
         auto* item = new CListLabelElementUI;
         item->SetFixedHeight(24);
         f.list->AddAt(item, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectAllFixture f(kItems);
    SelectAllFixture* fixture = &f;
    OnItemSelect changer([&](int index) { c.change(*fixture, index); });
    f.host.manager().AddNotifyListener(&changer);
    f.CtrlA();
    f.host.manager().RemoveNotifyListener(&changer);

    const std::vector<int> selection = f.Selection();
    EXPECT_EQ(std::set<int>(selection.begin(), selection.end()).size(), selection.size()) << "listed once";
    for (int i : selection) {
      ASSERT_TRUE(i >= 0 && i < f.list->GetCount()) << i;
      EXPECT_TRUE(f.Selected(i)) << i;
    }
    const int current = f.list->GetCurrentSelection();
    if (current >= 0) {
      EXPECT_TRUE(f.Selected(current));
    }
  }
}

}  // namespace
}  // namespace Dovra
