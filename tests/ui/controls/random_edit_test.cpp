// Random input and random edits of the control tree inside handlers, with
// freed memory poisoned (tests/support/poisoned_heap.cpp): windows whose
// objects delete themselves are driven with real window messages (mouse,
// keys through the message loop's pre-translation, wheel, hover and leave,
// sizes, paints, control timers, Ctrl+A, typing into an open edit box),
// and their notification handlers, controls' own event handlers and
// controls' OnEvent and OnNotify delegates add, remove and select controls,
// list items, tree nodes, options and tab pages, build layouts into the
// window, remove their own control or the container around it, empty
// containers and close their window. The tree holds every kind whose
// notifications go on after a handler: lists with headers, combo boxes,
// sliders, colour palettes, edits, tab layouts (plain and animated) and
// rich edits built from layout text.
//
// Seeded and reproducible: the seed is printed first and named by every
// failure. The short form runs 2000 events from a fixed seed; the long form,
// or another seed:
//   DOVRA_RANDOM_EDIT_EVENTS=100000 [DOVRA_RANDOM_EDIT_SEED=n] ui_random_edit_test
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "tests/support/manager_test_support.h"
#include "ui/controls/AnimationTabLayoutUI.h"
#include "ui/controls/ButtonUI.h"
#include "ui/controls/CheckBoxUI.h"
#include "ui/controls/ColorPaletteUI.h"
#include "ui/controls/ComboBoxUI.h"
#include "ui/controls/EditUI.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/ListElementUI.h"
#include "ui/controls/ListHeaderUI.h"
#include "ui/controls/ListUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/SliderUI.h"
#include "ui/controls/TreeViewUI.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/Delegate.h"
#include "ui/core/HorizontalLayoutUI.h"
#include "ui/core/LayoutBuilder.h"
#include "ui/core/TabLayoutUI.h"
#include "ui/core/VerticalLayoutUI.h"
#include "ui/core/WindowImplBase.h"

namespace Dovra {
namespace test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 360;

uint64_t EnvNumber(const char* name, uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtoull(text, nullptr, 10);
}

bool StillPoisoned(const void* freed, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(freed);
  return std::all_of(bytes, bytes + size, [](unsigned char b) { return b == 0xFE; });
}

class Fuzzer;
std::string TreeFault(CPaintManagerUI& manager);

// A button whose own event handler may act on the tree, remove itself or
// close the window.
class FuzzButton : public CButtonUI {
 public:
  explicit FuzzButton(Fuzzer* fuzzer) : fuzzer_(fuzzer) {}
  void HandleEvent(ControlEvent& event) override;

 private:
  Fuzzer* fuzzer_;
};

class FuzzWindow : public WindowImplBase {
 public:
  FuzzWindow(Fuzzer* fuzzer, bool* deleted) : fuzzer_(fuzzer), deleted_(deleted) {}
  ~FuzzWindow() override { *deleted_ = true; }

  const wchar_t* WindowClassName() const override { return L"DovraTestFuzzWindow"; }
  StringW GetLayoutFile() const override {
    return L"<Window size=\"320,360\"><VerticalLayout name=\"root\" vscrollbar=\"true\"/></Window>";
  }
  void OnUiReady() override;
  void Notify(Notification& msg) override;
  bool HandleDefaultKey(WPARAM key) override;
  void OnWindowDestroyed(HWND window) override {
    WindowImplBase::OnWindowDestroyed(window);
    delete this;
  }

 private:
  Fuzzer* fuzzer_;
  bool* deleted_;
};

// The random source and the edits. Never keeps a control across an edit:
// every edit looks the tree up afresh.
class Fuzzer {
 public:
  explicit Fuzzer(uint64_t seed) : rng_(seed) {}

  int Below(int n) { return n <= 1 ? 0 : static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  bool Chance(int percent) { return Below(100) < percent; }

  void Build(CPaintManagerUI* manager, CContainerUI* root) {
    manager_ = manager;
    root->SetDelayedDestroy(Chance(50));
    const int count = 3 + Below(6);
    for (int i = 0; i < count; ++i) root->Add(MakeControl(2));
  }

  // A notification reached the window: act on it now and then.
  void OnNotify(HWND window, Notification& msg) {
    ++notifications;
    if (Chance(25)) ActInHandler(window, msg.sender);
  }
  // A fuzz button's own event: act on it now and then; true when the button
  // is gone (deleted, or its window closed).
  bool OnButtonEvent(CControlUI* button, ControlEvent& event) {
    if (event.type != kEventButtonDown && event.type != kEventButtonUp && event.type != kEventDblClick &&
        event.type != kEventRButtonDown && event.type != kEventMButtonDown &&
        event.type != kEventMouseEnter && event.type != kEventKeyDown && event.type != kEventTimer &&
        event.type != kEventKillFocus && event.type != kEventSetFocus) {
      return false;
    }
    if (!Chance(10)) return false;
    CPaintManagerUI* manager = button->GetManager();
    HWND window = manager != nullptr ? manager->GetHostWindow() : nullptr;
    if (window == nullptr) return false;
    ManagerLifeGuard managerGuard(manager);
    ControlLifeGuard guard(button);
    ActInHandler(window, button);
    return !managerGuard.IsAlive() || !guard.IsAlive();
  }

  // A control's OnEvent delegate: acts on input now and then, like the
  // button's own handler.
  bool OnDelegateEvent(void* param) {
    auto* event = static_cast<ControlEvent*>(param);
    if (event->sender != nullptr && event->type != kEventMouseMove && event->type != kEventSetCursor)
      OnButtonEvent(event->sender, *event);
    return true;
  }
  // A control's OnNotify delegate: acts on the notification now and then.
  bool OnDelegateNotify(void* param) {
    auto* msg = static_cast<Notification*>(param);
    ++notifications;
    if (manager_ != nullptr && Chance(20)) ActInHandler(manager_->GetHostWindow(), msg->sender);
    return true;
  }

  // The last actions, for a failure's message.
  void Note(std::string action) {
    history_.push_back(std::move(action));
    if (history_.size() > 40) history_.pop_front();
  }
  std::string History() const {
    std::string text;
    for (const std::string& action : history_) text += "  " + action + "\n";
    return text;
  }

  int notifications = 0;
  int edits = 0;
  int closes = 0;

 private:
  CControlUI* MakeControl(int depth) { return WithDelegates(MakeBareControl(depth)); }

  // Now and then a control's own delegates act too.
  CControlUI* WithDelegates(CControlUI* control) {
    if (Chance(15)) control->OnEvent.Add(MakeDelegate(this, &Fuzzer::OnDelegateEvent));
    if (Chance(15)) control->OnNotify.Add(MakeDelegate(this, &Fuzzer::OnDelegateNotify));
    return control;
  }

  CControlUI* MakeBareControl(int depth) {
    const int kind = Below(depth > 0 ? 15 : 11);
    switch (kind) {
      case 6: {
        auto* combo = new CComboBoxUI;
        const int items = Below(4);
        for (int i = 0; i < items; ++i) combo->Add(MakeListItem());
        return Sized(combo);
      }
      case 7: {
        auto* slider = new CSliderUI;
        slider->SetMaxValue(100);
        slider->SetValue(Below(101));
        slider->SetCanSendMove(Chance(60));
        return Sized(slider);
      }
      case 8: {
        auto* palette = new CColorPaletteUI;
        palette->SetFixedHeight(60 + Below(100));
        return palette;
      }
      case 9:
        return Sized(new CEditUI);
      case 10: {
        auto* header = new CListHeaderUI;
        const int columns = 1 + Below(3);
        for (int i = 0; i < columns; ++i) header->Add(MakeHeaderItem());
        return Sized(header);
      }
      case 11:
      case 12: {
        CTabLayoutUI* tab = Chance(50) ? new CTabLayoutUI : new CAnimationTabLayoutUI;
        tab->SetDelayedDestroy(Chance(50));
        const int pages = 1 + Below(3);
        for (int i = 0; i < pages; ++i) tab->Add(MakeControl(depth - 1));
        tab->SetFixedHeight(30 + Below(80));
        return tab;
      }
      default:
        return MakeOldKind(Below(depth > 0 ? 9 : 6), depth);
    }
  }
  CControlUI* MakeHeaderItem() {
    auto* item = new CListHeaderItemUI;
    item->SetText(L"col");
    item->SetFixedWidth(40 + Below(60));
    return WithDelegates(item);
  }

  CControlUI* MakeOldKind(int kind, int depth) {
    switch (kind) {
      case 0: {
        auto* button = new FuzzButton(this);
        button->SetDragEnabled(Chance(5));
        return Sized(button);
      }
      case 1: {
        auto* option = new COptionUI;
        if (Chance(70)) option->SetGroup(Chance(50) ? L"a" : L"b");
        return Sized(option);
      }
      case 2:
        return Sized(new CCheckBoxUI);
      case 3: {
        auto* label = new CLabelUI;
        if (Chance(30)) label->SetToolTip(L"tip");
        return Sized(label);
      }
      case 4:
        return Sized(new CButtonUI);
      case 5:
        return Sized(new CControlUI);
      case 6: {
        auto* list = new CListUI;
        list->SetMultiSelect(Chance(30));
        if (Chance(50) && list->GetHeader() != nullptr) {
          const int columns = 1 + Below(2);
          for (int i = 0; i < columns; ++i) list->GetHeader()->Add(MakeHeaderItem());
        }
        const int items = Below(6);
        for (int i = 0; i < items; ++i) list->Add(MakeListItem());
        list->SetFixedHeight(40 + Below(80));
        return list;
      }
      case 7: {
        auto* tree = new CTreeViewUI;
        const int nodes = 1 + Below(4);
        for (int i = 0; i < nodes; ++i) tree->Add(MakeNode(2));
        tree->SetFixedHeight(40 + Below(100));
        return tree;
      }
      default: {
        CContainerUI* box = Chance(50) ? static_cast<CContainerUI*>(new CHorizontalLayoutUI)
                                       : static_cast<CContainerUI*>(new CVerticalLayoutUI);
        box->SetDelayedDestroy(Chance(50));
        const int children = Below(4);
        for (int i = 0; i < children; ++i) box->Add(MakeControl(depth - 1));
        box->SetFixedHeight(30 + Below(80));
        return box;
      }
    }
  }
  CControlUI* Sized(CControlUI* control) {
    control->SetFixedHeight(16 + Below(30));
    if (Chance(30)) control->SetFixedWidth(30 + Below(120));
    control->SetText(L"x");
    return control;
  }
  CControlUI* MakeListItem() {
    auto* item = new CListLabelElementUI;
    item->SetFixedHeight(18);
    item->SetText(L"item");
    return WithDelegates(item);
  }
  CTreeNodeUI* MakeNode(int depth) {
    auto* node = new CTreeNodeUI;
    node->SetFixedHeight(18);
    node->SetText(L"node");
    if (depth > 0) {
      const int children = Below(3);
      for (int i = 0; i < children; ++i) node->AddChildNode(MakeNode(depth - 1));
    }
    return node;
  }

  // Every control of the window's tree, fresh.
  std::vector<CControlUI*> Controls() {
    std::vector<CControlUI*> all;
    if (manager_ == nullptr || manager_->GetRoot() == nullptr) return all;
    CPointerArray* found = manager_->FindControlsByClass(nullptr, L"*");
    for (int i = 0; i < found->GetSize(); ++i) all.push_back(static_cast<CControlUI*>(found->GetAt(i)));
    return all;
  }
  CControlUI* AnyControl() {
    std::vector<CControlUI*> all = Controls();
    return all.empty() ? nullptr : all[Below(static_cast<int>(all.size()))];
  }
  template <typename T>
  T* Any(const wchar_t* interfaceName) {
    std::vector<T*> matching;
    for (CControlUI* control : Controls()) {
      if (void* p = control->GetInterfaceByName(interfaceName)) matching.push_back(static_cast<T*>(p));
    }
    return matching.empty() ? nullptr : matching[Below(static_cast<int>(matching.size()))];
  }

  // Removes a control the way its owner is meant to be asked.
  void RemoveControl(CControlUI* control) {
    if (control == nullptr || control == manager_->GetRoot()) return;
    if (control->GetInterfaceByName(L"TreeNode") != nullptr) {
      auto* node = static_cast<CTreeNodeUI*>(control->GetInterfaceByName(L"TreeNode"));
      if (CTreeViewUI* tree = node->GetTreeView()) {
        tree->Remove(node);
        return;
      }
    }
    for (CControlUI* up = control->GetParent(); up != nullptr; up = up->GetParent()) {
      if (control->GetInterfaceByName(L"ListItem") == nullptr) break;
      if (auto* list = static_cast<CListUI*>(up->GetInterfaceByName(L"List"))) {
        list->Remove(control);
        return;
      }
    }
    CControlUI* parent = control->GetParent();
    if (parent == nullptr) return;
    if (auto* container = static_cast<IContainerUI*>(parent->GetInterfaceByName(L"IContainer"))) {
      container->Remove(control);
    }
  }

  // One to three edits; the sender (may be null) is the likeliest target.
  // Stops as soon as the window is gone.
  void ActInHandler(HWND window, CControlUI* sender) {
    CPaintManagerUI* manager = manager_;
    ManagerLifeGuard guard(manager);
    const int count = 1 + Below(3);
    for (int i = 0; i < count && guard.IsAlive(); ++i) {
      ++edits;
      ControlLifeGuard senderGuard(sender);
      Edit(window, sender);
      if (!guard.IsAlive()) break;
      const std::string fault = TreeFault(*manager);
      if (!fault.empty()) {
        ADD_FAILURE() << fault << "; the last actions:\n" << History();
        ::DestroyWindow(window);
        break;
      }
      if (!senderGuard.IsAlive()) sender = nullptr;
    }
  }

  void Edit(HWND window, CControlUI* sender) {
    const int kind = Below(20);
    Note("edit " + std::to_string(kind));
    switch (kind) {
      case 0:
        if (Chance(20)) {
          ++closes;
          ::DestroyWindow(window);
        }
        return;
      case 1:
        RemoveControl(sender != nullptr && Chance(60) ? sender : AnyControl());
        return;
      case 2: {
        if (auto* container = Any<CContainerUI>(L"Container")) {
          if (container != manager_->GetRoot() || Chance(20)) container->RemoveAll();
        }
        return;
      }
      case 3: {
        if (auto* container = Any<CContainerUI>(L"Container")) {
          if (container->GetInterfaceByName(L"List") != nullptr || container->GetInterfaceByName(L"TreeView"))
            return;
          container->AddAt(MakeControl(1), Below(container->GetCount() + 1));
        }
        return;
      }
      case 4: {
        if (auto* list = Any<CListUI>(L"List")) {
          if (list->GetInterfaceByName(L"TreeView") != nullptr) return;
          if (Chance(50) || list->GetCount() == 0) {
            list->AddAt(MakeListItem(), Below(list->GetCount() + 1));
          } else {
            list->RemoveAt(Below(list->GetCount()));
          }
        }
        return;
      }
      case 5: {
        if (auto* list = Any<CListUI>(L"List")) list->SelectItem(Below(list->GetCount() + 1) - 1, Chance(50));
        return;
      }
      case 6: {
        if (auto* tree = Any<CTreeViewUI>(L"TreeView")) {
          if (Chance(50)) {
            tree->Add(MakeNode(1));
          } else if (auto* node = Any<CTreeNodeUI>(L"TreeNode")) {
            node->AddChildNode(MakeNode(0));
          }
        }
        return;
      }
      case 7: {
        if (auto* node = Any<CTreeNodeUI>(L"TreeNode")) {
          if (CTreeViewUI* tree = node->GetTreeView()) tree->SetItemExpand(Chance(50), node);
        }
        return;
      }
      case 8: {
        if (auto* node = Any<CTreeNodeUI>(L"TreeNode")) node->Select(Chance(80));
        return;
      }
      case 9: {
        if (auto* option = Any<COptionUI>(L"Option")) option->Selected(Chance(70), true);
        return;
      }
      case 10: {
        if (CControlUI* control = AnyControl()) {
          if (control != manager_->GetRoot()) control->SetVisible(Chance(60));
        }
        return;
      }
      case 11: {
        if (CControlUI* control = AnyControl()) control->SetEnabled(Chance(70));
        return;
      }
      case 12: {
        if (CControlUI* control = AnyControl()) {
          if (Chance(70)) {
            manager_->StartTimer(control, 1 + Below(2), 1 + Below(15));
          } else {
            manager_->StopTimer(control, 1 + Below(2));
          }
        }
        return;
      }
      case 13: {
        if (CControlUI* control = AnyControl()) control->SetFocus();
        return;
      }
      case 14: {
        if (auto* container = Any<CContainerUI>(L"Container")) {
          if (container->GetCount() > 0) container->RemoveAt(Below(container->GetCount()));
        }
        return;
      }
      case 16: {
        // The container around the sender (or around any control).
        CControlUI* control = sender != nullptr && Chance(70) ? sender : AnyControl();
        if (control != nullptr) RemoveControl(control->GetParent());
        return;
      }
      case 17: {
        if (auto* tab = Any<CTabLayoutUI>(L"TabLayout")) {
          if (tab->GetCount() > 0) tab->SelectItem(Below(tab->GetCount()));
        }
        return;
      }
      case 18: {
        // A build into the live window: the rich edit's text is applied
        // with the control already in the tree, and notifies.
        // Into plain layouts only: other containers expect children of
        // their own kinds.
        auto* container = Any<CContainerUI>(L"Container");
        if (container == nullptr) return;
        const StringW kind = container->GetClassName();
        if (kind != StringW(L"VerticalLayout") && kind != StringW(L"HorizontalLayout") &&
            kind != StringW(L"TabLayout") && kind != StringW(L"AnimationTabLayout")) {
          return;
        }
        // Out of the mouse's reach: a rich edit's context menu is a modal
        // loop that waits for a user.
        CLayoutBuilder builder;
        builder.Create(
            L"<Controls><RichEdit mouse=\"false\" height=\"24\" text=\"built\"/><Control height=\"10\"/>"
            L"<VerticalLayout height=\"30\"><RichEdit mouse=\"false\" height=\"20\" text=\"inner\"/>"
            L"</VerticalLayout></Controls>",
            nullptr, nullptr, manager_, container);
        return;
      }
      default: {
        if (auto* container = Any<CContainerUI>(L"Container")) container->SetDelayedDestroy(Chance(50));
        return;
      }
    }
  }

  std::mt19937_64 rng_;
  CPaintManagerUI* manager_ = nullptr;
  std::deque<std::string> history_;
};

// Every control reachable from the root belongs to this manager and has a
// parent that is reachable too, and a tree node's links agree: a stale link
// would be followed later, into freed memory. Compares pointers only, so a
// freed object is never read.
std::string TreeFault(CPaintManagerUI& manager) {
  CControlUI* root = manager.GetRoot();
  if (root == nullptr) return std::string();
  CPointerArray* found = manager.FindControlsByClass(nullptr, L"*");
  std::set<const CControlUI*> reachable;
  for (int i = 0; i < found->GetSize(); ++i) reachable.insert(static_cast<CControlUI*>(found->GetAt(i)));
  std::set<const IListOwnerUI*> owners;
  for (const CControlUI* control : reachable) {
    owners.insert(
        static_cast<IListOwnerUI*>(const_cast<CControlUI*>(control)->GetInterfaceByName(L"IListOwner")));
  }
  for (const CControlUI* control : reachable) {
    const std::string what = ppx::base::WideToMultiByte(control->GetClassName(), CP_UTF8).GetData();
    if (control->GetManager() != &manager) return what + " has another manager";
    if (control != root && reachable.count(control->GetParent()) == 0)
      return what + " has a parent outside the tree";
    if (auto* item =
            static_cast<IListItemUI*>(const_cast<CControlUI*>(control)->GetInterfaceByName(L"ListItem"))) {
      if (item->GetOwner() != nullptr && owners.count(item->GetOwner()) == 0)
        return what + " has a list owner outside the tree";
    }
    // A node's parent node may be waiting for its delayed deletion, out of
    // the tree but not yet gone; its children then still point at it.
    auto* node = static_cast<CTreeNodeUI*>(const_cast<CControlUI*>(control)->GetInterfaceByName(L"TreeNode"));
    if (node == nullptr) continue;
    for (int i = 0; i < node->GetCountChild(); ++i) {
      if (node->GetChildNode(i)->GetParentNode() != node)
        return "a tree node's child has another parent node";
    }
  }
  return std::string();
}

void FuzzButton::HandleEvent(ControlEvent& event) {
  if (fuzzer_->OnButtonEvent(this, event)) return;
  CButtonUI::HandleEvent(event);
}

void FuzzWindow::OnUiReady() {
  fuzzer_->Build(&paintManager_, static_cast<CContainerUI*>(paintManager_.FindControlByName(L"root")));
}

void FuzzWindow::Notify(Notification& msg) {
  HWND window = GetHWND();
  ManagerLifeGuard guard(&paintManager_);
  ControlLifeGuard sender(msg.sender);
  fuzzer_->OnNotify(window, msg);
  if (!guard.IsAlive()) return;
  // The edits may have deleted the sender: the maps then see none.
  if (!sender.IsAlive()) msg.sender = nullptr;
  WindowImplBase::Notify(msg);
}

bool FuzzWindow::HandleDefaultKey(WPARAM key) {
  if (key == VK_ESCAPE && fuzzer_->Chance(30)) {
    ++fuzzer_->closes;
    ::DestroyWindow(GetHWND());
    return true;
  }
  return WindowImplBase::HandleDefaultKey(key);
}

// A message as the message loop would deliver it: offered to the managers'
// pre-translation first.
void Deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg = {window, message, wParam, lParam, ::GetTickCount(), {0, 0}};
  if (CPaintManagerUI::PreDispatchMessage(&msg)) return;
  if (::IsWindow(window)) ::SendMessageW(window, message, wParam, lParam);
}

// Random input for one window until it closes or the round ends; answers
// the events sent.
int DriveWindow(Fuzzer& fuzzer, FuzzWindow* window, bool& deleted, int budget) {
  HWND hwnd = window->GetHWND();
  CPaintManagerUI& manager = window->GetPaintManager();
  int events = 0;
  while (events < budget && !deleted) {
    ++events;
    POINT pt = {fuzzer.Below(kWidth), fuzzer.Below(kHeight)};
    if (fuzzer.Chance(60)) {
      // Mostly on a control, where something happens.
      CPointerArray* all = manager.FindControlsByClass(nullptr, L"*");
      if (all->GetSize() > 0) {
        const RECT rc = static_cast<CControlUI*>(all->GetAt(fuzzer.Below(all->GetSize())))->GetPos();
        if (rc.right > rc.left && rc.bottom > rc.top) {
          pt.x = rc.left + fuzzer.Below(static_cast<int>(rc.right - rc.left));
          pt.y = rc.top + fuzzer.Below(static_cast<int>(rc.bottom - rc.top));
        }
      }
    }
    const LPARAM at = MAKELPARAM(pt.x, pt.y);
    POINT screen = pt;
    ::ClientToScreen(hwnd, &screen);
    const LPARAM atScreen = MAKELPARAM(screen.x, screen.y);
    static const WPARAM kKeys[] = {VK_TAB,   VK_SPACE, VK_RETURN, VK_ESCAPE, VK_UP,   VK_DOWN, VK_LEFT,
                                   VK_RIGHT, VK_HOME,  VK_END,    VK_PRIOR,  VK_NEXT, 'A'};
    const WPARAM key = kKeys[fuzzer.Below(static_cast<int>(sizeof(kKeys) / sizeof(kKeys[0])))];
    const int kind = fuzzer.Below(20);
    fuzzer.Note("event " + std::to_string(kind));
    switch (kind) {
      case 0:
      case 1:
      case 2:
        ::SendMessageW(hwnd, WM_MOUSEMOVE, fuzzer.Chance(20) ? MK_LBUTTON : 0, at);
        break;
      case 3:
      case 4:
        ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at);
        break;
      case 5:
      case 6:
        ::SendMessageW(hwnd, WM_LBUTTONUP, 0, at);
        break;
      case 7:
        ::SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        break;
      case 8:
        ::SendMessageW(hwnd, fuzzer.Chance(50) ? WM_RBUTTONDOWN : WM_MBUTTONDOWN, 0, at);
        break;
      case 9:
        ::SendMessageW(hwnd, fuzzer.Chance(50) ? WM_RBUTTONUP : WM_MBUTTONUP, 0, at);
        break;
      case 10:
        ::SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), atScreen);
        break;
      case 11:
        ::SendMessageW(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, fuzzer.Chance(50) ? WHEEL_DELTA : -WHEEL_DELTA),
                       atScreen);
        break;
      case 12:
        if (fuzzer.Chance(25)) {
          // With Ctrl held: Ctrl+A selects a whole multi-select list.
          SetKeyDown(VK_CONTROL, true);
          Deliver(hwnd, WM_KEYDOWN, fuzzer.Chance(70) ? 'A' : key, 0);
          SetKeyDown(VK_CONTROL, false);
        } else {
          Deliver(hwnd, WM_KEYDOWN, key, 0);
        }
        break;
      case 13:
        Deliver(hwnd, WM_KEYUP, key, 0);
        break;
      case 14: {
        // Typed into an open edit box, whose native window reports it.
        CControlUI* focus = manager.GetFocusControl();
        auto* edit = focus != nullptr ? static_cast<CEditUI*>(focus->GetInterfaceByName(L"Edit")) : nullptr;
        HWND native = edit != nullptr ? edit->GetNativeWindow() : nullptr;
        if (native != nullptr && fuzzer.Chance(70)) {
          ::SendMessageW(native, WM_CHAR, L'x', 1);
        } else {
          Deliver(hwnd, fuzzer.Chance(50) ? WM_CHAR : WM_SYSCHAR, L'x', 0);
        }
        break;
      }
      case 15:
        ::SendMessageW(hwnd, fuzzer.Chance(50) ? WM_MOUSEHOVER : WM_MOUSELEAVE, 0, at);
        break;
      case 16:
        ::SetWindowPos(hwnd, nullptr, 0, 0, kWidth - fuzzer.Below(80), kHeight - fuzzer.Below(80),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        break;
      case 17:
        ::InvalidateRect(hwnd, nullptr, FALSE);
        ::UpdateWindow(hwnd);
        break;
      default:
        // Control timers, posted notifications and delayed deletions.
        PumpMessages(1 + fuzzer.Below(3));
        break;
    }
    if (deleted) break;
    const std::string fault = TreeFault(manager);
    if (!fault.empty()) {
      ADD_FAILURE() << fault << " after event " << events << "; the last actions:\n" << fuzzer.History();
      ::DestroyWindow(hwnd);
      break;
    }
  }
  return events;
}

TEST(RandomEdit, WindowsAndControlsSurviveRandomEditsInsideTheirHandlers) {
  if (CPaintManagerUI::GetModuleInstance() == nullptr)
    CPaintManagerUI::SetModuleInstance(::GetModuleHandleW(nullptr));
  const uint64_t seed = EnvNumber("DOVRA_RANDOM_EDIT_SEED", 20261214);
  const uint64_t target = EnvNumber("DOVRA_RANDOM_EDIT_EVENTS", 2000);
  std::printf("random edit: seed %llu, %llu events\n", static_cast<unsigned long long>(seed),
              static_cast<unsigned long long>(target));
  std::fflush(stdout);
  SCOPED_TRACE("seed " + std::to_string(seed));
  const auto start = std::chrono::steady_clock::now();

  Fuzzer fuzzer(seed);
  uint64_t events = 0;
  int windows = 0;
  while (events < target) {
    bool deleted = false;
    auto* window = new FuzzWindow(&fuzzer, &deleted);
    ++windows;
    ASSERT_NE(window->Create(nullptr, L"fuzz", WS_POPUP, 0, 20, 20, kWidth, kHeight), nullptr);
    HWND hwnd = window->GetHWND();
    if (!deleted) ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    if (!deleted) ::UpdateWindow(hwnd);
    if (!deleted) events += DriveWindow(fuzzer, window, deleted, 50 + fuzzer.Below(400));
    if (!deleted) ::DestroyWindow(hwnd);
    ASSERT_TRUE(deleted) << "window " << windows;
    ASSERT_FALSE(::IsWindow(hwnd));
    ASSERT_TRUE(StillPoisoned(window, sizeof(FuzzWindow)))
        << "window " << windows << " written to after delete";
    if (::testing::Test::HasFailure()) break;
  }
  PumpMessages(10);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "random edit: seed %llu: %llu events, %d windows (%d closed by handlers), %d notifications, "
      "%d edits in %.1f s\n",
      static_cast<unsigned long long>(seed), static_cast<unsigned long long>(events), windows, fuzzer.closes,
      fuzzer.notifications, fuzzer.edits, seconds);
}

}  // namespace
}  // namespace test
}  // namespace Dovra
