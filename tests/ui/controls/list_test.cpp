/*
 * Drives a CListUI through mouse, key and wheel messages, or through direct calls, and checks what
 * follows: reports, selection, item rectangles and painted pixels. Most tests start from
 * ListFixture, which registers its recorder, fills the list and then shows the host; clicks and
 * pixel checks need that layout, so a later change of size or scroll bar is followed by a new one.
 * The recorder keeps adding to one vector, so a test clears it just before the step whose reports
 * it compares. Indices are positions in the list at that moment, while names such as i1 stay with
 * their item when rows move.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls_test_support.h"
#include "tests/support/draw_test_support.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/ListContainerElementUI.h"
#include "ui/controls/ListElementUI.h"
#include "ui/controls/ListHeaderUI.h"
#include "ui/controls/ListUI.h"
#include "ui/core/ControlFactory.h"
#include "ui/core/LayoutBuilder.h"
#include "ui/core/ScrollBarUI.h"

namespace Dovra {
namespace {

using test::ControlHost;
using test::DibSurface;
using test::Narrow;
using Notes = std::vector<std::string>;

// Records the list's notifications as "type:sender:wParam".
class ItemNotes : public INotifyUI {
 public:
  // Messages of other types are dropped, so a test can compare the whole vector and thereby also
  // prove that no further report of a kept type came. The sender's name tells who reported:
  // "itemselect:list:2" comes from the list with the index in wParam, "itemclick:i2:0" from the
  // item itself.
  void Notify(Notification& msg) override {
    static const wchar_t* const kKept[] = {L"itemselect", L"itemclick", L"itemactivate", L"link",
                                           L"headerclick"};
    // The kept types differ from one another, so a message adds one note at most although the loop
    // runs on after a match.
    for (const wchar_t* kept : kKept) {
      if (msg.type == StringW(kept)) {
        notes.push_back(Narrow(msg.type) + ":" + (msg.sender ? Narrow(msg.sender->GetName()) : "null") + ":" +
                        std::to_string(msg.wParam));
      }
    }
  }
  Notes notes;
};

// A host with a list of `count` label items named i0, i1, ... (24 px high).
struct ListFixture {
  // The recorder listens before the list exists, so reports made while the list is being filled
  // and shown are noted as well.
  explicit ListFixture(int count, int listHeight = 200) {
    host.manager().AddNotifyListener(&recorder);
    list = host.Add(new CListUI, listHeight);
    list->SetName(L"list");
    for (int i = 0; i < count; ++i) AddLabel(i);
    host.Show();
  }
  // The members are destroyed in reverse order, the recorder before the host. Taking it off the
  // manager here keeps the host's teardown from reporting to a destroyed listener.
  ~ListFixture() { host.manager().RemoveNotifyListener(&recorder); }

  // The number gives the name and text but not the position: Add appends. After RemoveAll,
  // AddLabel(10) makes an item named i10 at index 0.
  CListLabelElementUI* AddLabel(int i) {
    auto* item = new CListLabelElementUI;
    item->SetName(StringW(L"i") + StringW(std::to_wstring(i)));
    item->SetText(item->GetName());
    item->SetFixedHeight(24);
    list->Add(item);
    return item;
  }
  // Sets the root's rectangle again so that changed sizes, columns and scroll bars reach the
  // items. Expected positions in the tests rest on this width of 300.
  void Relayout() { host.root()->SetPos(RECT{0, 0, 300, 240}); }
  CControlUI* Item(int i) { return list->GetItemAt(i); }
  bool Selected(int i) { return AsListItem(Item(i))->IsSelected(); }
  // Lists the selection in the order the list keeps it, which need not be ascending: moving the
  // selected item 0 to index 4 gives {4, 2}. A negative index ends the walk, so an empty selection
  // yields an empty vector.
  std::vector<int> Selection() {
    std::vector<int> result;
    for (int i = list->GetNextSelected(-1); i >= 0; i = list->GetNextSelected(i)) result.push_back(i);
    return result;
  }
  // Ctrl travels in the messages' wParam here, unlike Ctrl+A, which sets the key state. The centre
  // is worked out anew for the release, so the control must outlive the press.
  void CtrlClick(CControlUI* control) {
    host.Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, host.Center(control));
    host.Send(WM_LBUTTONUP, MK_CONTROL, host.Center(control));
  }
  Notes& notes() { return recorder.notes; }

  // Declared before the recorder and so destroyed after it; the destructor relies on this order.
  ControlHost host;
  ItemNotes recorder;
  CListUI* list = nullptr;
};

// Calls qualified with CVerticalLayoutUI reach the list's own children: header at 0, body at 1,
// others behind. The unqualified GetCount and GetItemAt speak of the items in the body. No host or
// window is needed for any of this.
TEST(List, ConstructionOwnsHeaderAndBodyAndRoutesChildren) {
  CListUI list;
  ASSERT_EQ(list.CVerticalLayoutUI::GetCount(), 2);
  EXPECT_EQ(list.CVerticalLayoutUI::GetItemAt(0), list.GetHeader());
  EXPECT_EQ(list.CVerticalLayoutUI::GetItemAt(1), list.GetBody());
  EXPECT_EQ(list.GetInterfaceByName(L"list"), &list);
  EXPECT_NE(list.GetInterfaceByName(L"IListOwner"), nullptr);

  auto* column = new CListHeaderItemUI;
  auto* item = new CListLabelElementUI;
  auto* other = new CLabelUI;
  // Add sorts by the kind of control: a column goes to the header, a list item to the body, and
  // another control becomes a direct child of the list, here at index 2.
  EXPECT_TRUE(list.Add(column));
  EXPECT_TRUE(list.Add(item));
  EXPECT_TRUE(list.Add(other));
  EXPECT_EQ(list.GetHeader()->GetItemAt(0), column);
  EXPECT_EQ(list.GetListInfo()->columns, 1);
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetItemAt(0), item);
  EXPECT_EQ(item->GetOwner(), static_cast<IListOwnerUI*>(&list));
  EXPECT_EQ(item->GetIndex(), 0);
  EXPECT_EQ(list.CVerticalLayoutUI::GetItemAt(2), other);
  // The index counts within whichever container holds the control, so the column, the header and
  // the first item all have index 0.
  EXPECT_EQ(list.GetItemIndex(column), 0);
  EXPECT_EQ(list.GetItemIndex(list.GetHeader()), 0);
}

// The list keeps using its header and body: neither may be deleted under it,
// and adding the current header again must not make it a child twice.
TEST(List, HeaderAndBodyStayValid) {
  CListUI list;
  CListHeaderUI* header = list.GetHeader();
  CContainerUI* body = list.GetBody();
  EXPECT_FALSE(list.RemoveAt(0));
  EXPECT_FALSE(list.RemoveAt(1));
  EXPECT_FALSE(list.Remove(header));
  EXPECT_FALSE(list.Remove(body));
  EXPECT_EQ(list.GetHeader(), header);
  EXPECT_EQ(list.CVerticalLayoutUI::GetCount(), 2);

  // Add reports success for the current header though the number of children stays the same.
  EXPECT_TRUE(list.Add(header));
  EXPECT_EQ(list.CVerticalLayoutUI::GetCount(), 2);

  // An empty current header is replaced; one with columns keeps its role
  // and the newcomer stays an extra first child, which may be removed.
  auto* replacement = new CListHeaderUI;
  EXPECT_TRUE(list.Add(replacement));
  EXPECT_EQ(list.GetHeader(), replacement);
  EXPECT_EQ(list.CVerticalLayoutUI::GetCount(), 2);
  // This column is what makes the header count as in use, so the next header added no longer takes
  // its place.
  list.Add(new CListHeaderItemUI);
  auto* extra = new CListHeaderUI;
  EXPECT_TRUE(list.Add(extra));
  EXPECT_EQ(list.GetHeader(), replacement);
  EXPECT_EQ(list.CVerticalLayoutUI::GetItemAt(0), extra);
  EXPECT_EQ(list.CVerticalLayoutUI::GetCount(), 3);
  // The same index was refused at the start. What is protected is the current header and the body,
  // not the position: with the extra child at 0 they stand at 1 and 2.
  EXPECT_TRUE(list.RemoveAt(0));
  EXPECT_EQ(list.CVerticalLayoutUI::GetCount(), 2);
  EXPECT_EQ(list.GetHeader(), replacement);
}

TEST(List, ClickSelectsAndReportsOnce) {
  ListFixture f(4);
  f.host.Click(f.Item(2));
  // The selection is reported by the list and comes first, then the click by the item.
  EXPECT_EQ(f.notes(), Notes({"itemselect:list:2", "itemclick:i2:0"}));
  EXPECT_EQ(f.list->GetCurSel(), 2);
  EXPECT_TRUE(f.Selected(2));

  // Another item replaces the selection; the same one again selects nothing new.
  f.notes().clear();
  f.host.Click(f.Item(0));
  f.host.Click(f.Item(0));
  EXPECT_EQ(f.notes(), Notes({"itemselect:list:0", "itemclick:i0:0", "itemclick:i0:0"}));
  EXPECT_FALSE(f.Selected(2));
  EXPECT_EQ(f.Selection(), std::vector<int>({0}));

  // Double click and Return activate.
  f.notes().clear();
  // This message stands for the second press of a double click. Item 0 is selected already, so
  // there is an activation without a new "itemselect", and the release still gives an "itemclick".
  f.host.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, f.host.Center(f.Item(0)));
  f.host.Release(f.host.Center(f.Item(0)));
  f.host.Key(VK_RETURN);
  EXPECT_EQ(f.notes(), Notes({"itemactivate:i0:0", "itemclick:i0:0", "itemactivate:i0:0"}));
}

TEST(List, KeyboardMovesTheSelectionWithinTheItems) {
  ListFixture f(4);
  f.host.Click(f.Item(0));
  struct Case {
    WPARAM key;
    int selected;
  };
  // Each key starts from the row above's result: Up stays at 0, Down goes to 1, End to 3, Down
  // stays at 3, Up goes to 2 and Home back to 0. The ends neither wrap around nor clear the
  // selection.
  const Case cases[] = {{VK_UP, 0}, {VK_DOWN, 1}, {VK_END, 3}, {VK_DOWN, 3}, {VK_UP, 2}, {VK_HOME, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key);
    f.host.Key(c.key);
    EXPECT_EQ(f.list->GetCurSel(), c.selected);
    EXPECT_EQ(f.host.manager().GetFocusControl(), f.Item(c.selected));
  }

  // End selects the last item only when it can be selected.
  f.Item(3)->SetEnabled(false);
  // Item 0 was selected before this key. End gives that selection up although item 3 refuses the
  // new one, so the result is -1, neither 0 nor the nearest enabled item 2.
  f.host.Key(VK_END);
  EXPECT_EQ(f.list->GetCurSel(), -1);
}

// Hidden items cannot keep a selection: the keys pass over them.
TEST(List, UpAndDownSkipHiddenItems) {
  ListFixture f(6);
  f.Item(1)->SetVisible(false);
  f.Item(2)->SetVisible(false);
  f.Item(5)->SetVisible(false);
  f.list->SelectItem(0, true);
  struct Case {
    WPARAM key;
    int selected;
  };
  // Items 0, 3 and 4 are left visible. Down from 0 passes 1 and 2 to reach 3, then 4, and stays
  // there because only the hidden 5 follows; Up goes back over the same gap to 0.
  const Case cases[] = {{VK_DOWN, 3}, {VK_DOWN, 4}, {VK_DOWN, 4}, {VK_UP, 3}, {VK_UP, 0}, {VK_UP, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " to " << c.selected);
    f.host.Key(c.key);
    EXPECT_EQ(f.list->GetCurSel(), c.selected);
    EXPECT_TRUE(f.Selected(c.selected));
  }
}

// A handler of "itemselect" may refill, empty or shrink the list; the
// selection code must not then commit an index that names another item or
// none, nor report a second selection.
TEST(List, SelectionHandlersThatChangeTheListLeaveItConsistent) {
  enum Change { kRefill, kRemoveAll, kRemoveSelected };
  struct Case {
    const char* name;
    Change change;
    bool delayedDestroy;
    Notes notes;
  };
  const Case cases[] = {{"refill", kRefill, true, {"itemselect:list:1"}},
                        {"remove all", kRemoveAll, true, {"itemselect:list:1"}},
                        {"remove all, deleted at once", kRemoveAll, false, {"itemselect:list:1"}},
                        // Removing the current item selects the one before it.
                        {"remove the item, deleted at once",
                         kRemoveSelected,
                         false,
                         {"itemselect:list:1", "itemselect:list:0"}}};
  struct Changer : INotifyUI {
    void Notify(Notification& msg) override {
      if (msg.type != StringW(L"itemselect") || done) return;
      // Set before the list is changed, because the change can itself select and report. Removing
      // item 1 selects item 0, whose report comes back here while Remove is still running; without
      // the flag that item would be removed too.
      done = true;
      if (change == kRemoveSelected) {
        fixture->list->Remove(fixture->Item(static_cast<int>(msg.wParam)));
        return;
      }
      fixture->list->RemoveAll();
      if (change == kRefill) {
        // Four new items restore the old count, so index 1 is in range again but names i11 instead
        // of the i1 that was being selected. A range check alone would not notice the difference.
        for (int i = 0; i < 4; ++i) fixture->AddLabel(10 + i);
      }
    }
    ListFixture* fixture = nullptr;
    Change change = kRefill;
    bool done = false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListFixture f(4);
    // With false the removed items are deleted during the handler, so the selection code may not
    // touch the item it was selecting once the report returns.
    f.list->SetDelayedDestroy(c.delayedDestroy);
    f.list->SelectItem(0, true);
    Changer changer;
    changer.fixture = &f;
    changer.change = c.change;
    // Registered after item 0 was selected, or that report would use up the one change. The
    // recorder, registered earlier, has to hear of item 1 before this handler causes the nested
    // report of item 0, as the expected notes have them in that order.
    f.host.manager().AddNotifyListener(&changer);
    f.notes().clear();
    f.host.Key(VK_DOWN);
    f.host.manager().RemoveNotifyListener(&changer);

    EXPECT_EQ(f.notes(), c.notes) << "each selection reported once";
    const int current = f.list->GetCurSel();
    // No selection at all is accepted. What matters is that an index, if there is one, lies within
    // the list and names a selected item.
    if (current >= 0) {
      ASSERT_LT(current, f.list->GetCount());
      EXPECT_TRUE(f.Selected(current)) << "the current selection names a selected item";
    }
    // Catches both an item left marked without being current and a current item left unmarked; the
    // count below must agree with them.
    for (int i = 0; i < f.list->GetCount(); ++i) EXPECT_EQ(f.Selected(i), i == current) << i;
    EXPECT_EQ(f.list->GetSelectionCount(), current >= 0 ? 1 : 0);
  }
}

// The clicked item deleted at once by its own "itemselect" handler.
TEST(List, ClickedItemRemovedByItsOwnSelectionHandler) {
  ListFixture f(4);
  f.list->SetDelayedDestroy(false);
  struct Remover : INotifyUI {
    void Notify(Notification& msg) override {
      if (msg.type != StringW(L"itemselect") || done) return;
      // Removing item 2 selects item 1 and reports it, which calls this handler again. Without the
      // flag it would go on to remove that item as well.
      done = true;
      list->Remove(list->GetItemAt(static_cast<int>(msg.wParam)));
    }
    CListUI* list = nullptr;
    bool done = false;
  } remover;
  remover.list = f.list;
  f.host.manager().AddNotifyListener(&remover);
  // The point is taken once and used for both messages, since the item at index 2 is no longer the
  // same one when the button goes up.
  const POINT at = f.host.Center(f.Item(2));  // The item is gone before the release.
  f.host.Press(at);
  f.host.Release(at);
  f.host.manager().RemoveNotifyListener(&remover);
  // i0, i1 and i3 remain, so index 1 is i1, the item just before the removed one, and not i3,
  // which moved up to index 2.
  EXPECT_EQ(f.list->GetCount(), 3);
  EXPECT_EQ(f.list->GetCurSel(), 1) << "the nearest item before took the selection";
  EXPECT_TRUE(f.Selected(1));
  EXPECT_EQ(f.list->GetSelectionCount(), 1);
}

TEST(List, MultipleSelectionWithCtrlAndCtrlA) {
  ListFixture f(4);
  f.list->SetAttribute(L"multiselect", L"true");
  ASSERT_TRUE(f.list->IsMultiSelect());
  f.host.Click(f.Item(1));
  f.CtrlClick(f.Item(3));
  EXPECT_EQ(f.Selection(), std::vector<int>({1, 3}));
  f.CtrlClick(f.Item(1));  // toggles off
  EXPECT_EQ(f.Selection(), std::vector<int>({3}));
  EXPECT_FALSE(f.Selected(1));

  // Ctrl comes from the key state for a key press, not from the message as in CtrlClick. It is
  // released at once so that it does not last into the clicks that follow.
  test::SetKeyDown(VK_CONTROL, true);
  f.host.Key('A');
  test::SetKeyDown(VK_CONTROL, false);
  // Item 3 was selected before and stays so: Ctrl+A adds the others and does not toggle.
  EXPECT_EQ(f.list->GetSelectionCount(), 4);

  // A plain click keeps only the clicked item, also when it was selected.
  f.host.Click(f.Item(2));
  EXPECT_EQ(f.Selection(), std::vector<int>({2}));
  for (int i : {0, 1, 3}) EXPECT_FALSE(f.Selected(i)) << i;
  // The selection now holds 2 and then 0, with 0 added last. The plain click on 2 has to drop 0
  // and also make 2 the current item again.
  f.CtrlClick(f.Item(0));
  f.host.Click(f.Item(2));
  EXPECT_EQ(f.Selection(), std::vector<int>({2}));
  EXPECT_EQ(f.list->GetCurrentSelection(), 2);

  // Leaving multiple selection clears even a single selected item.
  f.list->SetMultiSelect(false);
  EXPECT_EQ(f.list->GetSelectionCount(), 0);
}

TEST(List, AttributeNamesMatchedWithCaseWhereTheyMustBe) {
  struct Case {
    const wchar_t* name;
    const wchar_t* value;
    bool multi;
    bool rightSelect;
  };
  // A name or value in the wrong case is ignored without an error and the flag keeps its default
  // of false: both "MultiSelect" and the value "True" leave multiple selection off.
  const Case cases[] = {
      {L"multiselect", L"true", true, false},    {L"MultiSelect", L"true", false, false},
      {L"multiselect", L"True", false, false},   {L"itemrselected", L"true", false, true},
      {L"ItemRSelected", L"true", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.name) + "=" + Narrow(c.value));
    CListUI list;
    list.SetAttribute(c.name, c.value);
    EXPECT_EQ(list.IsMultiSelect(), c.multi);
    EXPECT_EQ(list.GetListInfo()->rightButtonSelect, c.rightSelect);
  }
  CListUI list;
  // This name is accepted in mixed case, unlike the ones in the table.
  list.SetAttribute(L"ItemAlign", L"right");
  list.SetAttribute(L"itemendellipsis", L"true");
  list.SetAttribute(L"itemtextcolor", L"#FF102030");
  // Centring and single line were there before; the alignment and the ellipsis are combined with
  // them, so setting one attribute must not wipe out the others.
  EXPECT_EQ(list.GetListInfo()->textStyle, UINT{DT_VCENTER | DT_SINGLELINE | DT_RIGHT | DT_END_ELLIPSIS});
  EXPECT_EQ(list.GetListInfo()->textColor, 0xFF102030u);
}

// The selection follows its items when rows are inserted or removed.
TEST(List, SelectionIsRenumberedWhenRowsChange) {
  ListFixture f(5);
  f.list->SetMultiSelect(true);
  f.list->AddToSelection(1);
  f.list->AddToSelection(3);
  ASSERT_EQ(f.Selection(), std::vector<int>({1, 3}));

  // With false the remaining selection is kept and renumbered: the entries 1 and 3 become 0 and 2,
  // still the same two items.
  f.list->RemoveItemAt(0, false);
  EXPECT_EQ(f.Selection(), std::vector<int>({0, 2}));
  // The two getters differ once several items are selected: this one gives the first entry, 0,
  // while GetCurrentSelection gives 2, the item added last.
  EXPECT_EQ(f.list->GetCurSel(), 0);
  EXPECT_EQ(f.list->GetCurrentSelection(), 2);
  EXPECT_TRUE(f.Selected(0));
  EXPECT_TRUE(f.Selected(2));

  auto* inserted = new CListLabelElementUI;
  // Inserting at 1 leaves entry 0 alone and moves entry 2 to 3. The current item moves with its
  // entry.
  ASSERT_TRUE(f.list->AddAt(inserted, 1));
  EXPECT_EQ(inserted->GetIndex(), 1);
  EXPECT_EQ(AsListItem(f.Item(3))->GetIndex(), 3);
  EXPECT_EQ(f.Selection(), std::vector<int>({0, 3}));
  EXPECT_EQ(f.list->GetCurrentSelection(), 3);
  EXPECT_FALSE(f.list->AddAt(new CListLabelElementUI, 99)) << "past the end";

  // Moving an item carries its selection; the others shift.
  ASSERT_TRUE(f.list->SetItemIndex(f.Item(0), 4));
  EXPECT_EQ(f.Selection(), std::vector<int>({4, 2}));
  // Each item stores its own index, which has to be renewed for the whole moved range and not just
  // for the moved item.
  for (int i = 0; i < f.list->GetCount(); ++i) EXPECT_EQ(AsListItem(f.Item(i))->GetIndex(), i);

  // Removing a selected row that is not the current one drops just its entry.
  ASSERT_EQ(f.list->GetCurrentSelection(), 2);
  // Index 4 is the last row, so no other entry shifts. As the current item is 2, no replacement is
  // selected either.
  ASSERT_TRUE(f.list->Remove(f.Item(4)));
  EXPECT_EQ(f.Selection(), std::vector<int>({2}));
  EXPECT_EQ(f.list->GetCurrentSelection(), 2);
}

TEST(List, RemovingTheCurrentItemSelectsTheNearestBefore) {
  ListFixture f(4);
  f.list->SelectItem(2);
  f.notes().clear();
  // Unlike hiding the item, removing it passes the selection on and reports the new one.
  ASSERT_TRUE(f.list->Remove(f.Item(2)));
  EXPECT_EQ(f.list->GetCurSel(), 1);
  EXPECT_TRUE(f.Selected(1));
  EXPECT_EQ(f.notes(), Notes({"itemselect:list:1"}));

  // An earlier item removed moves the selection down with its item.
  ASSERT_TRUE(f.list->Remove(f.Item(0)));
  EXPECT_EQ(f.list->GetCurSel(), 0);
  EXPECT_EQ(f.Item(0)->GetName(), StringW(L"i1"));

  // Removing through RemoveItemAt with the flag leaves nothing selected.
  f.list->SelectItem(1);
  ASSERT_TRUE(f.list->RemoveItemAt(0, true));
  EXPECT_EQ(f.list->GetCurSel(), -1);
  EXPECT_EQ(f.list->GetSelectionCount(), 0);
  EXPECT_FALSE(f.Selected(0));
}

TEST(List, HiddenOrDisabledItemsLeaveTheSelection) {
  ListFixture f(3);
  f.host.Click(f.Item(1));
  ASSERT_EQ(f.list->GetCurSel(), 1);
  // A hidden item loses its selection and no neighbour takes it over, so the result is -1.
  f.Item(1)->SetVisible(false);
  EXPECT_EQ(f.list->GetCurSel(), -1);
  EXPECT_FALSE(f.Selected(1));

  auto* disabled = static_cast<CListLabelElementUI*>(f.Item(2));
  disabled->SetEnabled(false);
  f.notes().clear();
  // The pointer is moved over the item first so that both hovering and clicking are tried; neither
  // may leave a bit in its button state.
  f.host.Move(f.host.Center(disabled), 0);
  f.host.Click(disabled);
  EXPECT_TRUE(f.notes().empty());
  EXPECT_EQ(disabled->GetButtonState(), 0u);
  EXPECT_FALSE(f.list->SelectItem(2));
  // Enabled again before the check, so that a selection kept back while the item was disabled
  // would show up now.
  disabled->SetEnabled(true);
  EXPECT_FALSE(f.Selected(2));
  EXPECT_FALSE(f.list->ExpandItem(0));
  EXPECT_EQ(f.list->GetExpandedItem(), -1);
}

TEST(List, SelectionScrollsIntoViewAndTheWheelScrollsTheBody) {
  ListFixture f(20, 120);
  f.list->EnableScrollBar(true, false);
  // The bar was enabled after the host was shown, so its visibility and range need this new
  // layout.
  f.Relayout();
  CScrollBarUI* bar = f.list->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->IsVisible());
  // The range is the part of the content that does not fit: 20 rows of 24 px make 480, less the
  // body's height.
  EXPECT_EQ(bar->GetScrollRange(), 20 * 24 - f.list->GetBody()->GetHeight());

  f.list->SelectItem(10, true);
  const CUiRect band = f.list->GetBody()->GetPos();
  // Item 10 covers 240 to 264 of the content, below a body at most 120 px high. The list scrolls
  // just far enough to bring it in, so the bottom edges meet.
  EXPECT_EQ(f.Item(10)->GetPos().bottom, band.bottom);
  EXPECT_GT(f.list->GetScrollPos().cy, 0);
  f.host.Key(VK_HOME);
  EXPECT_EQ(f.list->GetScrollPos().cy, 0);
  EXPECT_EQ(f.Item(0)->GetPos().top, band.top);

  POINT screen = f.host.Center(f.Item(1));
  // The wheel message carries screen coordinates, while the button messages sent by the host use
  // client ones.
  ClientToScreen(f.host.hwnd(), &screen);
  ::SendMessageW(f.host.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
  EXPECT_GT(f.list->GetScrollPos().cy, 0);
  EXPECT_EQ(f.list->GetCurSel(), 0) << "the wheel scrolls without itemscrollselect";

  f.list->SetAttribute(L"itemscrollselect", L"true");
  ::SendMessageW(f.host.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
  // Item 0 was selected by Home, so one notch down gives 1 and the next 2.
  EXPECT_EQ(f.list->GetCurSel(), 1);
  ::SendMessageW(f.host.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
  EXPECT_EQ(f.list->GetCurSel(), 2);
  // Up moves the selection back, one item per notch.
  ::SendMessageW(f.host.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
  EXPECT_EQ(f.list->GetCurSel(), 1);
  EXPECT_TRUE(f.Selected(1));
  EXPECT_FALSE(f.Selected(2));
}

// Multi-column rows follow the header's columns, also when a column is
// dragged wider or the body scrolls sideways.
TEST(List, ColumnsFromTheHeaderPlaceCellsAndFollowDragsAndScrolling) {
  test::ControlHost host;
  ItemNotes notes;
  host.manager().AddNotifyListener(&notes);
  CLayoutBuilder builder;
  CControlUI* built = builder.Create(
      L"<Window><List name=\"list\" hscrollbar=\"true\" vscrollbar=\"true\">"
      L"<ListHeader height=\"24\">"
      L"<ListHeaderItem name=\"c0\" text=\"Name\" width=\"120\" sepwidth=\"2\"/>"
      L"<ListHeaderItem name=\"c1\" text=\"Size\" width=\"100\"/>"
      L"</ListHeader>"
      L"<ListContainerElement name=\"row\" height=\"24\">"
      L"<Label name=\"cell0\" text=\"a\"/><Label name=\"cell1\" text=\"b\"/>"
      L"</ListContainerElement>"
      L"<ListTextElement name=\"text\" height=\"24\"/>"
      L"</List></Window>",
      nullptr, nullptr, &host.manager());
  ASSERT_NE(built, nullptr);
  auto* list = static_cast<CListUI*>(built->GetInterfaceByName(L"List"));
  ASSERT_NE(list, nullptr);
  host.Add(list, 200);
  host.Show();
  ASSERT_EQ(list->GetHeader()->GetCount(), 2);
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_NE(list->GetVerticalScrollBar(), nullptr) << "both bars of a layout's list are kept";
  EXPECT_NE(list->GetHorizontalScrollBar(), nullptr);

  // The pointer is kept and read again after the drag and the scrolling, so the list has to update
  // this structure in place.
  const ListInfo* info = list->GetListInfo();
  ASSERT_EQ(info->columns, 2);
  EXPECT_EQ(info->columnRects[0].left, 0);
  EXPECT_EQ(info->columnRects[0].right, 120);
  EXPECT_EQ(info->columnRects[1].right, 220);
  CControlUI* cell1 = host.manager().FindControlByName(L"cell1");
  // Cells are matched to columns by their order in the row: the second label gets the second
  // column, 120 to 220.
  EXPECT_EQ(cell1->GetPos().left, 120);
  EXPECT_EQ(cell1->GetPos().right, 220);

  // Drag the first column's separator 30 px to the right.
  CControlUI* c0 = host.manager().FindControlByName(L"c0");
  // The right edge is exclusive, so one pixel less, 119, is the last pixel of the column and lies
  // within its separator of 2 px.
  const POINT grip = {c0->GetPos().right - 1, (c0->GetPos().top + c0->GetPos().bottom) / 2};
  host.Press(grip);
  host.Move(POINT{grip.x + 30, grip.y});
  host.Release(POINT{grip.x + 30, grip.y});
  EXPECT_EQ(c0->GetWidth(), 150);
  // The column rectangles follow the drag before the next layout; the row's cell is checked after
  // it.
  EXPECT_EQ(info->columnRects[1].left, 150);
  host.root()->SetPos(RECT{0, 0, 300, 240});
  EXPECT_EQ(cell1->GetPos().left, 150);
  EXPECT_TRUE(notes.notes.empty()) << "a drag is not a header click";

  // A click beside the separator is.
  host.Click(host.manager().FindControlByName(L"c1"));
  EXPECT_EQ(notes.notes, Notes({"headerclick:c1:0"}));

  // The columns are wider than the list: the horizontal bar scrolls the
  // header and the column rectangles with the rows.
  list->SetFixedWidth(200);
  host.root()->SetPos(RECT{0, 0, 300, 240});
  CScrollBarUI* bar = list->GetHorizontalScrollBar();
  ASSERT_TRUE(bar->IsVisible());
  list->SetScrollPos(40, 0);
  EXPECT_EQ(info->columnRects[0].left, -40);
  EXPECT_EQ(c0->GetPos().left, -40);
  host.manager().RemoveNotifyListener(&notes);
}

// The bar's width is taken off although the list has no items to scroll. Each share is rounded
// down on its own: with a bar of 16 px, 284 px would give 85 and 198, one pixel less than the
// whole.
TEST(List, PercentageHeaderSharesTheWidthLessTheVerticalBar) {
  ControlHost host;
  CListUI* list = host.Add(new CListUI, 100);
  list->GetHeader()->SetAttribute(L"percentageheader", L"true");
  for (int percent : {30, 70}) {
    auto* column = new CListHeaderItemUI;
    column->SetPercent(percent);
    list->Add(column);
  }
  list->EnableScrollBar(true, false);
  host.Show();
  const int bar = list->GetVerticalScrollBar()->GetFixedWidth();
  const ListInfo* info = list->GetListInfo();
  EXPECT_EQ(info->columnRects[0].right, (300 - bar) * 30 / 100);
  EXPECT_EQ(info->columnRects[1].right - info->columnRects[1].left, (300 - bar) * 70 / 100);
}

TEST(List, HiddenHeaderStillGivesColumns) {
  ControlHost host;
  CListUI* list = host.Add(new CListUI, 100);
  auto* column = new CListHeaderItemUI;
  column->SetFixedWidth(70);
  list->Add(column);
  list->SetAttribute(L"header", L"hidden");
  host.Show();
  EXPECT_FALSE(list->GetHeader()->IsVisible());
  // The column keeps its width of 70 so that rows can still be divided by it while the header is
  // hidden.
  EXPECT_EQ(list->GetListInfo()->columnRects[0].right, 70);
  EXPECT_EQ(list->GetBody()->GetPos().top, 0) << "a hidden header takes no room";
}

class Provider : public IListTextProvider {
 public:
  // The text depends on both numbers, so cells of a row differ: row 0 gives "0" and "1", row 2
  // gives "20" and "21". It is never empty, so there is something to draw in each cell.
  StringW GetItemText(CControlUI* /*item*/, int index, int column) override {
    return StringW(std::to_wstring(index * 10 + column));
  }
};

TEST(ListItems, TextElementCellsLinksAndProvider) {
  ListFixture f(0);
  for (int width : {100, 100}) {
    auto* column = new CListHeaderItemUI;
    column->SetFixedWidth(width);
    f.list->Add(column);
  }
  f.list->SetAttribute(L"itemshowhtml", L"true");
  auto* text = new CListTextElementUI;
  text->SetName(L"t");
  text->SetFixedHeight(30);
  text->SetText(0, L"{a first}one{/a}");
  text->SetText(1, L"x {a second}two{/a}");
  f.list->Add(text);
  f.Relayout();
  // The text comes back with its markup; links are split off when it is painted.
  EXPECT_EQ(text->GetText(1), StringW(L"x {a second}two{/a}"));
  // A column without a text gives an empty string instead of failing.
  EXPECT_EQ(text->GetText(5), StringW());

  DibSurface surface(300, 240, 0xFFFFFFFF);
  // Painting is what finds the links and their rectangles, so it has to come before they are asked
  // for or clicked.
  text->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
  ASSERT_EQ(text->GetLinkCount(), 2);
  EXPECT_EQ(text->GetLinkContent(1), StringW(L"second"));
  EXPECT_EQ(text->GetControlFlags(), 6u);

  // A click on the second link names it by its index across the columns.
  const RECT link = text->GetLinkRect(1);
  // The columns meet at x = 100, so a link that starts at or beyond it lies in the second cell.
  EXPECT_GE(link.left, 100);
  f.host.Click(f.list);  // focus elsewhere first
  f.notes().clear();
  const POINT inside = {(link.left + link.right) / 2, (link.top + link.bottom) / 2};
  f.host.Press(inside);
  f.host.Release(inside);
  // The press selects the row as usual, but the click is reported as "link" in place of
  // "itemclick".
  EXPECT_EQ(f.notes(), Notes({"itemselect:list:0", "link:t:1"}));

  // With a provider every cell asks it, and the element's texts are unused.
  Provider provider;
  f.list->SetTextProvider(&provider);
  f.list->SetAttribute(L"itemshowhtml", L"false");
  DibSurface plain(300, 240, 0xFFFFFFFF);
  text->Paint(plain.dc(), RECT{0, 0, 300, 240}, nullptr);
  // Painting again has to drop the two links found before, or clicks would still hit them.
  EXPECT_EQ(text->GetLinkCount(), 0);
  // Looks at the second column alone, x from 100 to 200, where the provider's text for row 0 is
  // "1".
  EXPECT_GT(plain.CountNot(RECT{100, text->GetPos().top, 200, text->GetPos().bottom}, 0xFFC1E3FF), 0);
}

// Background colours by state, alternate rows and row lines, read back from
// the painted pixels.
TEST(ListItems, PaintTheirStateColours) {
  ListFixture f(4);
  f.list->SetAttribute(L"itembkcolor", L"#FF202020");
  f.list->SetAttribute(L"itemhotbkcolor", L"#FF00FF00");
  f.list->SetAttribute(L"itemselectedbkcolor", L"#FF0000FF");
  f.list->SetAttribute(L"itemaltbk", L"true");
  f.list->SetAttribute(L"itemlinecolor", L"#FFFF0000");
  f.list->SetAttribute(L"itemshowrowline", L"true");
  f.list->SetAttribute(L"itemrowlineheight", L"2");
  f.host.Click(f.Item(2));
  // Item 2 stays selected while the pointer rests on item 3, so the four rows show four different
  // cases in one painting.
  f.host.Move(f.host.Center(f.Item(3)), 0);

  // The surface starts white, so a row without a background of its own reads back as white.
  DibSurface surface(300, 240, 0xFFFFFFFF);
  f.list->Paint(surface.dc(), RECT{0, 0, 300, 240}, nullptr);
  const auto left = [&](int i) {
    // The probe sits near the left edge and above the row line, which takes the bottom 2 of the
    // row's 24 pixels.
    const RECT& rc = f.Item(i)->GetPos();
    return surface.Rgb(rc.left + 2, rc.top + 4);
  };
  EXPECT_EQ(left(0), 0x202020u);
  EXPECT_EQ(left(1), 0xFFFFFFu) << "odd rows have no background with itemaltbk";
  EXPECT_EQ(left(2), 0x0000FFu);
  // Row 3 is odd and would have no background by itemaltbk; the hot colour is painted all the
  // same.
  EXPECT_EQ(left(3), 0x00FF00u) << "hot";
  const RECT& row0 = f.Item(0)->GetPos();
  EXPECT_EQ(surface.Rgb(row0.left + 2, row0.bottom - 1), 0xFF0000u);
  EXPECT_EQ(surface.Rgb(row0.left + 2, row0.bottom - 2), 0xFF0000u);
  // The line is exactly 2 px high: the third pixel from the bottom has the row's background again.
  EXPECT_EQ(surface.Rgb(row0.left + 2, row0.bottom - 3), 0x202020u);
  // Text is drawn over the background.
  EXPECT_GT(surface.CountNot(row0, 0xFF202020), 40);

  // The list ends at y = 200, so this point lies outside it and the hot state has to go.
  f.host.Move(POINT{5, 230}, 0);
  EXPECT_EQ(static_cast<CListLabelElementUI*>(f.Item(3))->GetButtonState() & kListItemHot, 0u);
}

TEST(ListItems, FixedWidthContainerItemsTileInAPlainList) {
  ListFixture f(0, 200);
  for (int i = 0; i < 5; ++i) {
    auto* item = new CListContainerElementUI;
    item->SetFixedWidth(100);
    item->SetFixedHeight(30);
    f.list->Add(item);
  }
  f.list->EnableScrollBar(true, false);
  f.Relayout();
  // 300 px wide: three per row.
  const int top = f.list->GetBody()->GetPos().top;
  struct Cell {
    int index, left, top;
  };
  // With three items to a row, item 2 stands at x = 200, item 3 starts the second row at y = 30
  // and item 4 is beside it at x = 100.
  for (const Cell& c : {Cell{0, 0, 0}, Cell{2, 200, 0}, Cell{3, 0, 30}, Cell{4, 100, 30}}) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(f.Item(c.index)->GetPos().left, c.left);
    EXPECT_EQ(f.Item(c.index)->GetPos().top, top + c.top);
    EXPECT_EQ(f.Item(c.index)->GetWidth(), 100);
  }
  EXPECT_FALSE(f.list->GetVerticalScrollBar()->IsVisible()) << "two rows fit";
}

// Only container items tile; plain items with a fixed width stay stacked,
// and the body must need (and scroll) their stacked height.
TEST(ListItems, FixedWidthPlainItemsStayStackedAndReachable) {
  ListFixture f(0, 200);
  for (int i = 0; i < 20; ++i) {
    CListLabelElementUI* item = f.AddLabel(i);
    item->SetFixedWidth(100);
    // Replaces the 24 px set by AddLabel, giving 500 px of stacked height.
    item->SetFixedHeight(25);
  }
  f.list->EnableScrollBar(true, false);
  f.Relayout();
  CScrollBarUI* bar = f.list->GetVerticalScrollBar();
  ASSERT_TRUE(bar->IsVisible()) << "20 rows of 25 px do not fit in 200";
  // Were the body to count three items to a row, it would need 7 rows of 25 = 175 px, and the bar
  // would stay hidden with most items out of reach.
  EXPECT_EQ(bar->GetScrollRange(), 20 * 25 - f.list->GetBody()->GetHeight());
  f.list->SelectItem(19, false);
  EXPECT_LE(f.Item(19)->GetPos().bottom, f.list->GetBody()->GetPos().bottom)
      << "the last item can be reached";
}

// The cached width of an item's text follows a change of the text.
TEST(ListItems, LabelWidthFollowsItsText) {
  ListFixture f(1);
  auto* item = static_cast<CListLabelElementUI*>(f.Item(0));
  item->SetText(L"i");
  // This first measuring fills the cache, so a width that SetText failed to discard would be
  // returned again below.
  const int narrow = item->MeasureSize(CUiSize(300, 24)).cx;
  item->SetText(L"a much longer text than before");
  const int wide = item->MeasureSize(CUiSize(300, 24)).cx;
  EXPECT_GT(wide, narrow + 40);
  f.list->SetAttribute(L"itemtextpadding", L"10,0,10,0");
  // The padding is set on the list, yet it has to reach the item's width: 10 px left and 10 right
  // add 20 to the text, which has not changed.
  EXPECT_EQ(item->MeasureSize(CUiSize(300, 24)).cx, wide + 20);
}

TEST(ListItems, FactoryAndLayoutBuildEveryListClass) {
  const wchar_t* const names[] = {L"CListUI",
                                  L"CListHeaderUI",
                                  L"CListHeaderItemUI",
                                  L"CListLabelElementUI",
                                  L"CListTextElementUI",
                                  L"CListContainerElementUI"};
  const wchar_t* const classes[] = {L"List",
                                    L"ListHeader",
                                    L"ListHeaderItem",
                                    L"ListLabelElement",
                                    L"ListTextElementUI",
                                    L"ListContainerElementUI"};
  // The two tables are read in parallel, so a class needs its entry at the same place in both. The
  // created name and the reported class name are not derived from each other: some of the reported
  // ones keep the "UI" ending and some do not.
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(Narrow(names[i]));
    CControlUI* control = CControlFactory::GetInstance()->CreateControl(names[i]);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetClassName(), StringW(classes[i]));
    // The control was never added to a container, so the test owns it.
    delete control;
  }
}

}  // namespace
}  // namespace Dovra
