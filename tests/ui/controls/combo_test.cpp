/*
 * Drives a combo box through a real host window and checks its popup, its selection and its
 * notifications. Most tests build a ComboFixture, which fills the box, shows the host and drops
 * the popup with F4. Keys and clicks are then sent straight to the popup's own window, and the
 * result is read back from the box, its list and the recorded notes. Hiding or destroying the
 * popup may finish only after the triggering call, so those checks poll with PumpUntil.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls_test_support.h"
#include "ui/controls/ComboBoxUI.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/ListElementUI.h"
#include "ui/core/LayoutBuilder.h"

namespace Dovra {
namespace {

using test::ControlHost;
using test::Narrow;
using test::PumpUntil;
using Notes = std::vector<std::string>;

// Keeps three notification types, so that a test can compare the whole list without other traffic
// in it. A sender without a name leaves the middle part empty, as in "itemselect::2".
class ComboNotes : public INotifyUI {
 public:
  void Notify(Notification& msg) override {
    for (const wchar_t* kept : {L"predropdown", L"dropdown", L"itemselect"}) {
      if (msg.type == StringW(kept)) {
        notes.push_back(Narrow(msg.type) + ":" + (msg.sender ? Narrow(msg.sender->GetName()) : "null") + ":" +
                        std::to_string(msg.wParam));
      }
    }
  }
  Notes notes;
};

// A host with a combo box of `count` 24 px items named i0, i1, ...
struct ComboFixture {
  explicit ComboFixture(int count) {
    // Registered before the box exists, so notes from the set-up would be seen too. The F4 test
    // compares the list without clearing it and so relies on the set-up recording nothing.
    host.manager().AddNotifyListener(&recorder);
    combo = host.Add(new CComboBoxUI, 30);
    combo->SetName(L"combo");
    for (int i = 0; i < count; ++i) {
      auto* item = new CListLabelElementUI;
      item->SetName(StringW(L"i") + StringW(std::to_wstring(i)));
      item->SetText(StringW(L"Item ") + StringW(std::to_wstring(i)));
      item->SetFixedHeight(24);
      EXPECT_TRUE(combo->Add(item));
    }
    host.Show();
  }
  // The recorder is destroyed before the host, being declared after it, so it must leave the
  // manager's listeners here or the manager would keep a dangling pointer.
  ~ComboFixture() { host.manager().RemoveNotifyListener(&recorder); }

  // Null while the box has no popup object, which makes PopupShown false instead of a crash.
  HWND Popup() { return combo->GetDropWindow() != nullptr ? combo->GetDropWindow()->GetHWND() : nullptr; }
  bool PopupShown() { return Popup() != nullptr && ::IsWindowVisible(Popup()); }
  RECT PopupRect() {
    RECT rc = {};
    ::GetWindowRect(Popup(), &rc);
    return rc;
  }
  // The box's position is in the host's client coordinates. Mapping both corners to the screen
  // makes it comparable with PopupRect.
  RECT BoxOnScreen() {
    RECT rc = combo->GetPos();
    ::MapWindowPoints(host.hwnd(), nullptr, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
  }
  // The key message goes to the host window, so the box needs the focus first to be the control
  // that receives it.
  void Drop() {
    combo->SetFocus();
    host.Key(VK_F4);
  }

  ControlHost host;
  ComboNotes recorder;
  CComboBoxUI* combo = nullptr;
};

TEST(ComboBox, TakesOnlyListItemsIntoItsPopupList) {
  ComboFixture f(2);
  auto* label = new CLabelUI;
  EXPECT_FALSE(f.combo->Add(label));
  // A refused control stays with the caller, unlike the accepted items, which the fixture never
  // deletes.
  delete label;
  ASSERT_NE(f.combo->GetList(), nullptr);
  EXPECT_EQ(f.combo->GetList()->GetCount(), 2);
  EXPECT_EQ(f.combo->GetCount(), 0) << "its own children are not the items";
  EXPECT_EQ(f.combo->GetText(), StringW()) << "nothing selected";
  // Item attributes set on the box end up in the popup list's shared info.
  f.combo->SetAttribute(L"itemfont", L"3");
  EXPECT_EQ(f.combo->GetList()->GetListInfo()->font, 3);
  EXPECT_NE(f.Popup(), nullptr) << "made when the control initialised";
  EXPECT_FALSE(f.PopupShown());
}

TEST(ComboBox, F4DropsThePopupUnderTheBoxSizedToItsItems) {
  struct Case {
    int items;
    int height;
  };
  // Five items need 5 * 24 + 2 = 122 px and get them. Twenty would need 482 px, so the popup is
  // held to 150.
  for (const Case& c : {Case{5, 5 * 24 + 2}, Case{20, 150}}) {
    SCOPED_TRACE(c.items);
    ComboFixture f(c.items);
    f.Drop();
    // Each note appears exactly once, with "predropdown" first.
    EXPECT_EQ(f.recorder.notes, Notes({"predropdown:combo:0", "dropdown:combo:0"}));
    ASSERT_TRUE(f.PopupShown());
    const RECT popup = f.PopupRect();
    const RECT box = f.BoxOnScreen();
    EXPECT_EQ(popup.left, box.left);
    EXPECT_EQ(popup.top, box.bottom);
    EXPECT_EQ(popup.right - popup.left, box.right - box.left);
    EXPECT_EQ(popup.bottom - popup.top, c.height);
  }
}

// The host's top is put 80 px above the end of the work area, so less than that is left below the
// box and the 122 px popup for five items cannot fit there.
TEST(ComboBox, NearTheScreensBottomThePopupOpensAbove) {
  ComboFixture f(5);
  MONITORINFO monitor = {};
  // GetMonitorInfoW fails unless the size is filled in first.
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(f.host.hwnd(), MONITOR_DEFAULTTONEAREST), &monitor);
  ::SetWindowPos(f.host.hwnd(), nullptr, 40, monitor.rcWork.bottom - 80, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  f.Drop();
  ASSERT_TRUE(f.PopupShown());
  EXPECT_EQ(f.PopupRect().bottom, f.BoxOnScreen().top);
}

TEST(ComboBox, ChoosingAnItemShowsItsTextAndHidesThePopup) {
  ComboFixture f(5);
  f.Drop();
  ASSERT_TRUE(f.PopupShown());
  CControlUI* item = f.combo->GetList()->GetItemAt(2);
  // The item has no usable rectangle until the popup has been laid out, so painting is forced
  // until it has a height. A click computed earlier would miss it.
  ASSERT_TRUE(PumpUntil([&] {
    ::UpdateWindow(f.Popup());
    return item->GetHeight() > 0;
  }));
  const RECT& rc = item->GetPos();
  const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  // Drops the notes of opening the popup, so that the comparison below sees the click alone.
  f.recorder.notes.clear();
  ::SendMessageW(f.Popup(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  ::SendMessageW(f.Popup(), WM_LBUTTONUP, 0, at);
  EXPECT_TRUE(PumpUntil([&] { return !f.PopupShown(); }));
  EXPECT_EQ(f.recorder.notes, Notes({"itemselect::2"}))
      << "the popup list's own notification, index in wParam";
  EXPECT_EQ(f.combo->GetText(), StringW(L"Item 2"));
  EXPECT_EQ(f.combo->GetCurSel(), 2);

  // The keyboard chooses in the open popup; Return closes it.
  f.Drop();
  // Item 2 is still selected, so one Down leads to item 3. The box shows the new text at once,
  // while the popup is still open.
  ASSERT_TRUE(f.PopupShown());
  ::SendMessageW(f.Popup(), WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(f.combo->GetText(), StringW(L"Item 3"));
  ::SendMessageW(f.Popup(), WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_TRUE(PumpUntil([&] { return !f.PopupShown(); }));
  EXPECT_EQ(f.combo->GetCurSel(), 3);
}

TEST(ComboBox, EscapeAndReturnCloseThePopup) {
  for (WPARAM key : {WPARAM{VK_ESCAPE}, WPARAM{VK_RETURN}}) {
    SCOPED_TRACE(key);
    // A new fixture for each key, so that both start from a freshly opened popup.
    ComboFixture f(3);
    f.Drop();
    ASSERT_TRUE(f.PopupShown());
    ::SendMessageW(f.Popup(), WM_KEYDOWN, key, 1);
    EXPECT_TRUE(PumpUntil([&] { return !f.PopupShown(); }));
  }
}

// A click inside the popup reaches the box's window, sent by the popup's
// control.
TEST(ComboBox, ClicksInThePopupAreForwarded) {
  ComboFixture f(3);
  CControlUI* item = f.combo->GetList()->GetItemAt(1);
  f.host.notes().clear();
  // Sent through the popup's own manager but read from the host's recorder, so the note arrives
  // only if it is forwarded. The popup need not be dropped for this.
  f.combo->GetDropWindow()->GetManager().SendNotification(item, L"click");
  EXPECT_EQ(f.host.notes(), Notes({"click:i1:0"}));
}

// A handler that refills the popup list while the keys move its selection
// must not leave the box naming an item that is not selected.
TEST(ComboBox, PopupKeysWithAHandlerThatRefillsTheList) {
  ComboFixture f(3);
  struct Refiller : INotifyUI {
    void Notify(Notification& msg) override {
      if (msg.type != StringW(L"itemselect") || done) return;
      // Set before the list is touched, so that a selection raised by the refill cannot start
      // another one.
      done = true;
      combo->RemoveAll();
      for (int i = 0; i < 2; ++i) {
        auto* item = new CListLabelElementUI;
        item->SetText(L"new");
        combo->Add(item);
      }
    }
    CComboBoxUI* combo = nullptr;
    bool done = false;
  } refiller;
  refiller.combo = f.combo;
  // Selecting item 0 before the refiller is registered makes Down move to item 1 without using up
  // its single run.
  f.combo->SelectPopupItem(0);
  f.Drop();
  ASSERT_TRUE(f.PopupShown());
  f.host.manager().AddNotifyListener(&refiller);
  f.recorder.notes.clear();
  ::SendMessageW(f.Popup(), WM_KEYDOWN, VK_DOWN, 1);
  f.host.manager().RemoveNotifyListener(&refiller);
  EXPECT_EQ(f.recorder.notes, Notes({"itemselect::1"})) << "reported once";
  CListUI* list = f.combo->GetList();
  const int current = f.combo->GetCurSel();
  // Either no selection or a valid one is accepted. With a negative index the loop below requires
  // that no item is selected.
  if (current >= 0) {
    EXPECT_TRUE(AsListItem(list->GetItemAt(current))->IsSelected());
  }
  for (int i = 0; i < list->GetCount(); ++i) {
    EXPECT_EQ(AsListItem(list->GetItemAt(i))->IsSelected(), i == current) << i;
  }
}

// The box deleted by a handler of its own popup's "itemselect", with the
// popup's items deleted at once. The popup window goes after the call that
// deleted the box, and the popup object with its list and items goes with
// it: destroying the window from inside the popup's own call would leave
// the object behind.
TEST(ComboBox, DeletedFromItsPopupsSelectionHandler) {
  // Removes the box from inside the notification that its own popup raised, once only.
  struct Deleter : INotifyUI {
    void Notify(Notification& msg) override {
      if (msg.type != StringW(L"itemselect") || done) return;
      done = true;
      root->Remove(combo);
    }
    CContainerUI* root = nullptr;
    CComboBoxUI* combo = nullptr;
    bool done = false;
  };
  // Watches a popup item: deleted with the popup object.
  struct ItemWatch {
    bool OnGone(void*) {
      gone = true;
      return true;
    }
    bool gone = false;
  };
  const struct {
    const char* name;
    bool fromPopupKey;  // a key in the popup selects, else the program does
  } cases[] = {{"key in the popup", true}, {"selected by the program", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ComboFixture f(3);
    // Without delayed destruction the items and the box are deleted inside the handler itself, not
    // at some later time.
    f.combo->GetList()->SetDelayedDestroy(false);
    f.host.root()->SetDelayedDestroy(false);
    ItemWatch watch;
    // Item 2 is watched although item 1 gets selected, so the flag shows that the whole list went.
    f.combo->GetList()->GetItemAt(2)->OnDestroy.Add(MakeDelegate(&watch, &ItemWatch::OnGone));
    Deleter deleter;
    deleter.root = f.host.root();
    deleter.combo = f.combo;
    // The handle is saved because f.combo dangles once the handler has run, and f.Popup() would
    // read through it.
    HWND popup = f.Popup();
    if (c.fromPopupKey) {
      f.combo->SelectPopupItem(0);
      f.Drop();
      ASSERT_TRUE(f.PopupShown());
      popup = f.Popup();
    }
    ASSERT_NE(popup, nullptr);
    f.host.manager().AddNotifyListener(&deleter);
    if (c.fromPopupKey) {
      ::SendMessageW(popup, WM_KEYDOWN, VK_DOWN, 1);
    } else {
      f.combo->SelectPopupItem(1);
    }
    f.host.manager().RemoveNotifyListener(&deleter);
    EXPECT_TRUE(deleter.done);
    // Hidden by the time the call returns, though the window itself is destroyed later.
    EXPECT_FALSE(::IsWindowVisible(popup));
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(popup); })) << "the popup window goes after the call";
    EXPECT_TRUE(PumpUntil([&] { return watch.gone; })) << "the popup's items are freed with it";
  }
}

TEST(ComboBox, ThePopupHidesOnFocusLossAndOnANewRectangle) {
  ComboFixture f(3);
  f.Drop();
  ASSERT_TRUE(f.PopupShown());
  ::SetFocus(f.host.hwnd());
  // Focus loss may hide the popup only after more messages, whereas SetPos below must have hidden
  // it on return.
  EXPECT_TRUE(PumpUntil([&] { return !f.PopupShown(); }));

  f.Drop();
  ASSERT_TRUE(f.PopupShown());
  f.combo->SetPos(RECT{0, 0, 200, 40});
  EXPECT_FALSE(f.PopupShown());
}

// The popup window belongs to the box: it must not outlive it.
TEST(ComboBox, ThePopupWindowGoesWithTheBox) {
  ComboFixture f(3);
  f.Drop();
  // Saved now, since the box can no longer be asked after its removal.
  const HWND popup = f.Popup();
  ASSERT_TRUE(::IsWindow(popup));
  ASSERT_TRUE(f.host.root()->Remove(f.combo));
  EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(popup); }));

  // A box that never had a window frees its popup too.
  auto* loose = new CComboBoxUI;
  loose->Add(new CListLabelElementUI);
  delete loose;
}

TEST(ComboBox, LayoutBuildsItWithItsItems) {
  ControlHost host;
  CLayoutBuilder builder;
  CControlUI* built = builder.Create(
      L"<Window><ComboBox name=\"c\" dropboxsize=\"0,100\" itemtextcolor=\"#FF112233\">"
      L"<ListLabelElement text=\"One\"/><ListLabelElement text=\"Two\" selected=\"true\"/>"
      L"</ComboBox></Window>",
      nullptr, nullptr, &host.manager());
  ASSERT_NE(built, nullptr);
  auto* combo = static_cast<CComboBoxUI*>(built->GetInterfaceByName(L"ComboBox"));
  ASSERT_NE(combo, nullptr);
  host.Add(combo, 30);
  host.Show();
  EXPECT_EQ(combo->GetDropBoxSize().cy, 100);
  EXPECT_EQ(combo->GetList()->GetListInfo()->textColor, 0xFF112233u);
  // The "selected" attribute of the second item has reached the box's text without the popup ever
  // being opened.
  EXPECT_EQ(combo->GetText(), StringW(L"Two"));
}

}  // namespace
}  // namespace Dovra
