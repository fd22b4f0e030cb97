// Windows and controls that go away inside their own handlers: a window
// whose object deletes itself when its window is destroyed (the usual
// pattern) closed from a notification, a message handler, a drag's drop; a
// control deleted at once in its own button handler. The program runs with
// freed memory poisoned (tests/support/poisoned_heap.cpp): a read through a
// freed object crashes where it happens, and a write into one is seen by
// StillPoisoned below.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/manager_test_support.h"
#include "ui/controls/ButtonUI.h"
#include "ui/controls/CheckBoxUI.h"
#include "ui/controls/ListElementUI.h"
#include "ui/controls/ListUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/TreeViewUI.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/HorizontalLayoutUI.h"
#include "ui/core/ScrollBarUI.h"
#include "ui/core/WindowImplBase.h"

namespace Dovra {
namespace test {
namespace {

void UseThisModule() {
  if (CPaintManagerUI::GetModuleInstance() == nullptr)
    CPaintManagerUI::SetModuleInstance(::GetModuleHandleW(nullptr));
}

// Whether a freed block of that size still holds the poisoned heap's fill
// byte throughout, that is, nothing wrote into the object after its delete.
// Valid while the block is in the heap's quarantine (tens of megabytes).
bool StillPoisoned(const void* freed, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(freed);
  return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0xFE; });
}

// What closes the window: a notification of that type from the control of
// that name, through the window's notification map for "click".
struct CloseOn {
  const wchar_t* type;
  const wchar_t* sender;
};

// A window that deletes itself once its window is gone, and closes itself
// from the notification it is told to, or when something is dropped on it.
// Its content: a button, two grouped options, an ungrouped option, a check
// box, a list of three items, a drag-enabled button and a plain control.
class ClosingWindow : public WindowImplBase {
 public:
  ClosingWindow(CloseOn closeOn, bool* deleted) : closeOn_(closeOn), deleted_(deleted) {}
  ~ClosingWindow() override { *deleted_ = true; }

  const wchar_t* WindowClassName() const override { return L"DovraTestClosingWindow"; }
  StringW GetLayoutFile() const override {
    return L"<Window size=\"300,460\"><VerticalLayout name=\"root\"/></Window>";
  }
  void OnUiReady() override {
    auto* root = static_cast<CContainerUI*>(paintManager_.FindControlByName(L"root"));
    AddNamed(root, new CButtonUI, L"button", 30);
    auto* a = AddNamed(root, new COptionUI, L"opt_a", 30);
    auto* b = AddNamed(root, new COptionUI, L"opt_b", 30);
    a->SetGroup(L"g");
    b->SetGroup(L"g");
    AddNamed(root, new COptionUI, L"single", 30);
    AddNamed(root, new CCheckBoxUI, L"check", 30);
    auto* list = AddNamed(root, new CListUI, L"list", 90);
    for (int i = 0; i < 3; ++i) {
      auto* item = new CListLabelElementUI;
      item->SetName(StringW(L"item") + StringW(std::to_wstring(i).c_str()));
      item->SetFixedHeight(24);
      list->Add(item);
    }
    AddNamed(root, new CButtonUI, L"drag", 30)->SetDragEnabled(true);
    AddNamed(root, new CControlUI, L"ticker", 30);
    auto* scroller = AddNamed(root, new CVerticalLayoutUI, L"scroller", 40);
    scroller->EnableScrollBar(true);
    for (int i = 0; i < 4; ++i) AddNamed(scroller, new CControlUI, L"", 30);
    auto* tree = AddNamed(root, new CTreeViewUI, L"tree", 60);
    auto* node = new CTreeNodeUI;
    node->SetName(L"node");
    tree->Add(node);
  }
  void OnClick(Notification& msg) override {
    if (Matches(msg)) Close();
  }
  void Notify(Notification& msg) override {
    if (msg.type != StringW(L"click") && Matches(msg)) {
      Close();
      return;
    }
    WindowImplBase::Notify(msg);
  }
  LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == STM_SETIMAGE && closeOnDrop) {
      // The picture of a drop is the window's to free.
      ::DeleteObject(reinterpret_cast<HGDIOBJ>(lParam));
      Close();
      return 0;
    }
    return WindowImplBase::ProcessMessage(message, wParam, lParam);
  }
  void OnWindowDestroyed(HWND window) override {
    WindowImplBase::OnWindowDestroyed(window);
    delete this;
  }

  bool Open(int x = 30, int y = 30) {
    UseThisModule();
    if (Create(nullptr, L"closing", WS_POPUP, 0, x, y, 300, 460) == nullptr) return false;
    ::ShowWindow(GetHWND(), SW_SHOWNOACTIVATE);
    ::UpdateWindow(GetHWND());
    return true;
  }
  POINT Center(const wchar_t* name) {
    const RECT rc = paintManager_.FindControlByName(name)->GetPos();
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }

  bool closeOnDrop = false;

 private:
  template <typename Control>
  static Control* AddNamed(CContainerUI* root, Control* control, const wchar_t* name, int height) {
    control->SetName(name);
    control->SetFixedHeight(height);
    root->Add(control);
    return control;
  }
  bool Matches(const Notification& msg) const {
    return msg.type == StringW(closeOn_.type) && msg.sender != nullptr &&
           msg.sender->GetName() == StringW(closeOn_.sender);
  }
  void Close() { ::DestroyWindow(GetHWND()); }

  CloseOn closeOn_;
  bool* deleted_;
};

void Click(HWND window, POINT pt) {
  ::SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  if (::IsWindow(window)) ::SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
}

// Each way a handler can close the window ends with the window and its
// object gone, and nothing, neither the manager's loops, the sending
// control, nor the window base forwarding the message, touching them again.
TEST(SelfDeletingWindow, ClosedInsideANotificationEndsEverythingSafely) {
  struct Case {
    const char* name;
    CloseOn closeOn;
    // Drives the window until the notification is sent; may return early.
    std::function<void(ClosingWindow*, HWND)> drive;
  };
  const Case cases[] = {
      {"click through the notification map",
       {L"click", L"button"},
       [](ClosingWindow* w, HWND hwnd) { Click(hwnd, w->Center(L"button")); }},
      {"click on an option",
       {L"click", L"opt_b"},
       [](ClosingWindow* w, HWND hwnd) { Click(hwnd, w->Center(L"opt_b")); }},
      {"selectchanged of a grouped option",
       {L"selectchanged", L"opt_b"},
       [](ClosingWindow* w, HWND hwnd) { Click(hwnd, w->Center(L"opt_b")); }},
      {"selectchanged of an option without group",
       {L"selectchanged", L"single"},
       [](ClosingWindow* w, HWND hwnd) { Click(hwnd, w->Center(L"single")); }},
      {"selectchanged of a check box",
       {L"selectchanged", L"check"},
       [](ClosingWindow* w, HWND hwnd) { Click(hwnd, w->Center(L"check")); }},
      {"itemselect of a list",
       {L"itemselect", L"list"},
       [](ClosingWindow* w, HWND hwnd) { Click(hwnd, w->Center(L"item1")); }},
      {"itemactivate of a list item",
       {L"itemactivate", L"item2"},
       [](ClosingWindow* w, HWND hwnd) {
         const POINT pt = w->Center(L"item2");
         ::SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
       }},
      {"itemactivate of a tree node",
       {L"itemactivate", L"node"},
       [](ClosingWindow* w, HWND hwnd) {
         const POINT pt = w->Center(L"node");
         ::SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
       }},
      {"treeitemdbclick of a tree node",
       {L"treeitemdbclick", L"node"},
       [](ClosingWindow* w, HWND hwnd) {
         const POINT pt = w->Center(L"node");
         ::SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
       }},
      {"scroll of a container, from its scroll bar",
       {L"scroll", L"scroller"},
       [](ClosingWindow* w, HWND hwnd) {
         auto* scroller = static_cast<CContainerUI*>(w->GetPaintManager().FindControlByName(L"scroller"));
         const RECT bar = scroller->GetVerticalScrollBar()->GetPos();
         Click(hwnd, POINT{(bar.left + bar.right) / 2, bar.bottom - 3});
       }},
      {"setfocus of the pressed button",
       {L"setfocus", L"button"},
       [](ClosingWindow* w, HWND hwnd) { Click(hwnd, w->Center(L"button")); }},
      {"killfocus when another control is pressed",
       {L"killfocus", L"button"},
       [](ClosingWindow* w, HWND hwnd) {
         Click(hwnd, w->Center(L"button"));
         if (::IsWindow(hwnd)) Click(hwnd, w->Center(L"drag"));
       }},
      {"click from the keyboard",
       {L"click", L"button"},
       [](ClosingWindow* w, HWND hwnd) {
         w->GetPaintManager().FindControlByName(L"button")->SetFocus();
         ::SendMessageW(hwnd, WM_KEYDOWN, VK_SPACE, 0);
       }},
      {"timer of a control, through the message loop",
       {L"timer", L"ticker"},
       [](ClosingWindow* w, HWND hwnd) {
         CPaintManagerUI& manager = w->GetPaintManager();
         ASSERT_TRUE(manager.StartTimer(manager.FindControlByName(L"ticker"), 7, 10));
         EXPECT_TRUE(PumpUntil([hwnd] { return !::IsWindow(hwnd); }, 10000)) << "the timer never fired";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool deleted = false;
    auto* window = new ClosingWindow(c.closeOn, &deleted);
    ASSERT_TRUE(window->Open());
    HWND hwnd = window->GetHWND();
    c.drive(window, hwnd);
    ASSERT_TRUE(deleted) << "the handler never closed the window";
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_TRUE(StillPoisoned(window, sizeof(ClosingWindow))) << "written to after its delete";
    PumpMessages(20);  // Whatever was posted to the dead window goes nowhere.
  }
}

// "windowinit" is sent from inside the first paint: a window closed there
// ends the paint.
TEST(SelfDeletingWindow, ClosedByItsFirstPaintsWindowInit) {
  bool deleted = false;
  auto* window = new ClosingWindow({L"windowinit", L"root"}, &deleted);
  UseThisModule();
  ASSERT_NE(window->Create(nullptr, L"closing", WS_POPUP, 0, 30, 30, 300, 400), nullptr);
  HWND hwnd = window->GetHWND();
  ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  ::UpdateWindow(hwnd);
  ASSERT_TRUE(deleted);
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_TRUE(StillPoisoned(window, sizeof(ClosingWindow))) << "written to after its delete";
}

// A control dragged out as a picture and dropped on its own window, which
// closes on the drop: the drag that the manager started ends without
// touching the manager. With no button really held, OLE drops at once
// where the cursor is.
TEST(SelfDeletingWindow, ClosedByTheDropOfItsOwnDrag) {
  ASSERT_TRUE(SUCCEEDED(::OleInitialize(nullptr)));
  {
    bool deleted = false;
    auto* window = new ClosingWindow({L"", L""}, &deleted);
    // Away from the other test windows, above them all.
    ASSERT_TRUE(window->Open(880, 300));
    window->closeOnDrop = true;
    HWND hwnd = window->GetHWND();
    ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const POINT inside = window->Center(L"drag");
    POINT screen = inside;
    ::ClientToScreen(hwnd, &screen);
    ::SetCursorPos(screen.x, screen.y);
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.x, inside.y));
    ::SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(inside.x + 10, inside.y + 3));
    if (!deleted) {
      ::DestroyWindow(hwnd);
      ::OleUninitialize();
      GTEST_SKIP() << "OLE did not drop on the window under the cursor here";
    }
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_TRUE(StillPoisoned(window, sizeof(ClosingWindow))) << "written to after its delete";
  }
  ::OleUninitialize();
}

// A control that deletes itself at once (its container destroys removed
// children immediately) when the event of that kind reaches it.
class SelfRemovingControl : public CControlUI {
 public:
  explicit SelfRemovingControl(int removeOn) : removeOn_(removeOn) {}
  void HandleEvent(ControlEvent& event) override {
    if (event.type == removeOn_) {
      static_cast<CContainerUI*>(GetParent()->GetInterfaceByName(L"Container"))->Remove(this);
      return;
    }
    CControlUI::HandleEvent(event);
  }

 private:
  int removeOn_;
};

// The pressed control is the click control that later mouse moves go to;
// one deleted in its own button handler must not stay so.
TEST(ImmediateDelete, AControlRemovedInItsOwnButtonHandlerIsNotSentTheNextMove) {
  struct Case {
    const char* name;
    UINT message;
    WPARAM wParam;
    int removeOn;
  };
  const Case cases[] = {
      {"double click", WM_LBUTTONDBLCLK, MK_LBUTTON, kEventDblClick},
      {"right button down", WM_RBUTTONDOWN, MK_RBUTTON, kEventRButtonDown},
      {"middle button down", WM_MBUTTONDOWN, MK_MBUTTON, kEventMButtonDown},
      {"left button down", WM_LBUTTONDOWN, MK_LBUTTON, kEventButtonDown},
      {"right button up", WM_RBUTTONUP, 0, kEventRButtonUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostWindow host;
    ASSERT_TRUE(host.Open(200, 120));
    auto* root = new EventRecorder<CVerticalLayoutUI>;
    root->SetDelayedDestroy(false);
    std::vector<int>& rootEvents = root->types;
    auto* doomed = new SelfRemovingControl(c.removeOn);
    doomed->SetFixedHeight(40);
    root->Add(doomed);
    host.manager.SetRootControl(root);
    ::UpdateWindow(host.GetHWND());
    ASSERT_EQ(root->GetCount(), 1);

    ::SendMessageW(host.GetHWND(), c.message, c.wParam, MAKELPARAM(20, 20));
    ASSERT_EQ(root->GetCount(), 0) << "the handler did not remove the control";
    rootEvents.clear();
    ::SendMessageW(host.GetHWND(), WM_MOUSEMOVE, c.wParam, MAKELPARAM(22, 21));
    EXPECT_NE(std::find(rootEvents.begin(), rootEvents.end(), kEventMouseMove), rootEvents.end())
        << "the move goes to what is under the mouse now";
    ::SendMessageW(host.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(22, 21));
    host.Destroy();
  }
}

// Removes the named control from the root, at once, when the other named
// control reports that it lost the focus.
class RemoveOnKillFocus : public INotifyUI {
 public:
  RemoveOnKillFocus(CContainerUI* root, const wchar_t* loser, const wchar_t* victim)
      : root_(root), loser_(loser), victim_(victim) {}
  void Notify(Notification& msg) override {
    if (msg.type != StringW(L"killfocus") || msg.sender == nullptr || msg.sender->GetName() != loser_) return;
    for (int i = 0; i < root_->GetCount(); ++i) {
      if (root_->GetItemAt(i)->GetName() == victim_) {
        root_->RemoveAt(i);
        return;
      }
    }
  }

 private:
  CContainerUI* root_;
  StringW loser_;
  StringW victim_;
};

// The control about to take the focus deleted by the old focus's
// "killfocus" handler: the focus stays with nobody, and the press that
// asked for it ends there.
TEST(ImmediateDelete, TheControlToBeFocusedRemovedWhileTheOldFocusLetsGo) {
  HostWindow host;
  ASSERT_TRUE(host.Open(200, 120));
  auto* root = new CVerticalLayoutUI;
  root->SetDelayedDestroy(false);
  auto* first = new CButtonUI;
  first->SetName(L"first");
  first->SetFixedHeight(40);
  auto* second = new CButtonUI;
  second->SetName(L"second");
  second->SetFixedHeight(40);
  root->Add(first);
  root->Add(second);
  host.manager.SetRootControl(root);
  RemoveOnKillFocus remover(root, L"first", L"second");
  host.manager.AddNotifyListener(&remover);
  ::UpdateWindow(host.GetHWND());
  first->SetFocus();
  ASSERT_EQ(host.manager.GetFocusControl(), first);

  ::SendMessageW(host.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 60));  // on the second
  EXPECT_EQ(root->GetCount(), 1);
  EXPECT_EQ(host.manager.GetFocusControl(), nullptr);
  ::SendMessageW(host.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(20, 60));
  ::SendMessageW(host.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 61));
  host.manager.RemoveNotifyListener(&remover);
  host.Destroy();
}

// Runs an action once, when the named control reports that it lost the
// focus.
class OnKillFocus : public INotifyUI {
 public:
  OnKillFocus(const wchar_t* loser, std::function<void()> action)
      : loser_(loser), action_(std::move(action)) {}
  void Notify(Notification& msg) override {
    if (msg.type != StringW(L"killfocus") || msg.sender == nullptr || msg.sender->GetName() != loser_) return;
    if (action_) std::exchange(action_, nullptr)();
  }

 private:
  StringW loser_;
  std::function<void()> action_;
};

// Hiding takes the focus from the control that holds it, and the
// "killfocus" handlers may delete that control, a container around it or
// the whole tree: the hiding must end there, at every level of the walk.
TEST(ImmediateDelete, AKillFocusHandlerDeletesWhatIsBeingHidden) {
  // root > box > inner > leaf (focused), root > list > item, root > tree >
  // parent > child; each case focuses one control, hides one and deletes
  // one when the focus goes.
  enum Focus { kLeaf, kListItem, kChildNode };
  struct Case {
    const char* name;
    Focus focus;
    const wchar_t* hide;    // by name; "parent" collapses the tree's parent
    const wchar_t* remove;  // a child of the root, or "leaf" from inner
  };
  const Case cases[] = {
      {"the focused control hidden deletes itself", kLeaf, L"leaf", L"leaf"},
      {"its container hidden deletes the container", kLeaf, L"box", L"box"},
      {"an inner container hidden deletes the outer one", kLeaf, L"inner", L"box"},
      {"a focused list item hidden deletes its list", kListItem, L"item", L"list"},
      {"a collapse that hides the focused node deletes the tree", kChildNode, L"parent", L"tree"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostWindow host;
    ASSERT_TRUE(host.Open(220, 300));
    auto* root = new CVerticalLayoutUI;
    root->SetDelayedDestroy(false);
    auto* box = new CVerticalLayoutUI;
    box->SetName(L"box");
    box->SetDelayedDestroy(false);
    box->SetFixedHeight(60);
    auto* inner = new CHorizontalLayoutUI;
    inner->SetName(L"inner");
    inner->SetDelayedDestroy(false);
    auto* leaf = new CButtonUI;
    leaf->SetName(L"leaf");
    inner->Add(leaf);
    box->Add(inner);
    root->Add(box);
    auto* list = new CListUI;
    list->SetName(L"list");
    list->SetFixedHeight(80);
    auto* item = new CListLabelElementUI;
    item->SetName(L"item");
    item->SetFixedHeight(24);
    list->Add(item);
    root->Add(list);
    auto* tree = new CTreeViewUI;
    tree->SetName(L"tree");
    tree->SetFixedHeight(100);
    auto* parent = new CTreeNodeUI;
    parent->SetName(L"parent");
    auto* child = new CTreeNodeUI;
    child->SetName(L"child");
    parent->AddChildNode(child);
    tree->Add(parent);
    root->Add(tree);
    host.manager.SetRootControl(root);
    ::UpdateWindow(host.GetHWND());

    CControlUI* focused = c.focus == kLeaf       ? static_cast<CControlUI*>(leaf)
                          : c.focus == kListItem ? static_cast<CControlUI*>(item)
                                                 : static_cast<CControlUI*>(child);
    if (c.focus == kListItem) list->SelectItem(0, false);
    focused->SetFocus();
    ASSERT_EQ(host.manager.GetFocusControl(), focused);
    bool removed = false;
    OnKillFocus remover(focused->GetName().GetData(), [&] {
      if (StringW(c.remove) == L"leaf") {
        removed = inner->Remove(leaf);
      } else {
        removed = root->Remove(host.manager.FindControlByName(c.remove));
      }
    });
    host.manager.AddNotifyListener(&remover);

    if (StringW(c.hide) == L"parent") {
      tree->SetItemExpand(false, parent);
    } else {
      host.manager.FindControlByName(c.hide)->SetVisible(false);
    }
    EXPECT_TRUE(removed);
    EXPECT_EQ(host.manager.GetFocusControl(), nullptr);
    EXPECT_EQ(host.manager.FindControlByName(c.remove), nullptr);
    // The window goes on working.
    ::SendMessageW(host.GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 20));
    ::UpdateWindow(host.GetHWND());
    host.manager.RemoveNotifyListener(&remover);
    host.Destroy();
  }
}

// A selection that takes the focus: the old focus's "killfocus" handler
// deletes the list on the way, and the selection ends there.
TEST(ImmediateDelete, ASelectionWhoseFocusChangeDeletesTheList) {
  HostWindow host;
  ASSERT_TRUE(host.Open(200, 160));
  auto* root = new CVerticalLayoutUI;
  root->SetDelayedDestroy(false);
  auto* first = new CButtonUI;
  first->SetName(L"first");
  first->SetFixedHeight(30);
  root->Add(first);
  auto* list = new CListUI;
  list->SetFixedHeight(100);
  for (int i = 0; i < 3; ++i) {
    auto* item = new CListLabelElementUI;
    item->SetFixedHeight(24);
    // The last one put in through the body, ahead of the others, whose
    // indexes then lag: the item's selection selects another row first.
    if (i < 2) {
      list->Add(item);
    } else {
      list->GetBody()->AddAt(item, 0);
    }
  }
  root->Add(list);
  host.manager.SetRootControl(root);
  ::UpdateWindow(host.GetHWND());
  first->SetFocus();
  bool removed = false;
  OnKillFocus remover(L"first", [&] { removed = root->Remove(list); });
  host.manager.AddNotifyListener(&remover);

  list->SelectItem(1, true);
  EXPECT_TRUE(removed);
  EXPECT_EQ(root->GetCount(), 1);
  host.manager.RemoveNotifyListener(&remover);
  host.Destroy();
}

// A click on a list item: the old focus's "killfocus" handler takes the
// item out with delayed deletion and deletes its list at once. The item
// waits for its deletion pointing at a list that is gone, and must not be
// given the focus or the press.
TEST(DelayedDelete, AnItemTakenOutWhileTheOldFocusLetsGoIsNotFocused) {
  HostWindow host;
  ASSERT_TRUE(host.Open(200, 160));
  auto* root = new CVerticalLayoutUI;
  root->SetDelayedDestroy(false);
  auto* first = new CButtonUI;
  first->SetName(L"first");
  first->SetFixedHeight(30);
  root->Add(first);
  auto* list = new CListUI;  // removes its items with delayed deletion
  list->SetFixedHeight(100);
  auto* item = new CListLabelElementUI;
  item->SetFixedHeight(24);
  list->Add(item);
  root->Add(list);
  host.manager.SetRootControl(root);
  ::UpdateWindow(host.GetHWND());
  first->SetFocus();
  OnKillFocus remover(L"first", [&] {
    list->Remove(item);
    root->Remove(list);
  });
  host.manager.AddNotifyListener(&remover);
  const RECT rc = item->GetPos();
  const LPARAM on = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);

  ::SendMessageW(host.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, on);
  EXPECT_EQ(root->GetCount(), 1);
  EXPECT_EQ(host.manager.GetFocusControl(), nullptr);
  ::SendMessageW(host.GetHWND(), WM_LBUTTONUP, 0, on);
  host.manager.RemoveNotifyListener(&remover);
  PumpMessages(20);  // The waiting item is deleted.
  host.Destroy();
}

// A pressed list item removed with delayed deletion, then its list deleted
// at once: the item waits for its deletion pointing at a list that is gone,
// and the mouse moves that follow the press must not reach it.
TEST(DelayedDelete, AWaitingControlGetsNoMoreInput) {
  HostWindow host;
  ASSERT_TRUE(host.Open(200, 160));
  auto* root = new EventRecorder<CVerticalLayoutUI>;
  root->SetDelayedDestroy(false);
  auto* list = new CListUI;  // removes its items with delayed deletion
  list->SetFixedHeight(100);
  auto* item = new CListLabelElementUI;
  item->SetFixedHeight(24);
  list->Add(item);
  root->Add(list);
  host.manager.SetRootControl(root);
  ::UpdateWindow(host.GetHWND());
  const RECT rc = item->GetPos();
  const LPARAM on = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
  ::SendMessageW(host.GetHWND(), WM_MOUSEMOVE, 0, on);
  ::SendMessageW(host.GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, on);
  ASSERT_EQ(host.manager.GetFocusControl(), item);

  ASSERT_TRUE(list->Remove(item));
  ASSERT_TRUE(root->Remove(list));
  root->types.clear();
  ::SendMessageW(host.GetHWND(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 150));
  ::SendMessageW(host.GetHWND(), WM_LBUTTONUP, 0, MAKELPARAM(5, 150));
  ::SendMessageW(host.GetHWND(), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_NE(std::find(root->types.begin(), root->types.end(), kEventMouseMove), root->types.end())
      << "the move goes to what is under the mouse";
  EXPECT_EQ(host.manager.GetFocusControl(), nullptr);
  PumpMessages(20);  // The waiting item is deleted.
  host.Destroy();
}

}  // namespace
}  // namespace test
}  // namespace Dovra
