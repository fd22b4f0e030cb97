// Handlers that take away what the framework is still using: a control's
// own event and notification delegates, notification listeners of the
// controls that go on after a notification, a tab selection's "killfocus",
// and a build into a live window. Each removes its control, the container
// around it or closes the window; the program runs with freed memory
// poisoned (tests/support/poisoned_heap.cpp), so a use after free crashes
// where it happens.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/manager_test_support.h"
#include "ui/controls/AnimationTabLayoutUI.h"
#include "ui/controls/ButtonUI.h"
#include "ui/controls/ColorPaletteUI.h"
#include "ui/controls/ComboBoxUI.h"
#include "ui/controls/EditUI.h"
#include "ui/controls/ListElementUI.h"
#include "ui/controls/ListHeaderUI.h"
#include "ui/controls/ListUI.h"
#include "ui/controls/SliderUI.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/Delegate.h"
#include "ui/core/LayoutBuilder.h"
#include "ui/core/TabLayoutUI.h"
#include "ui/core/VerticalLayoutUI.h"
#include "ui/core/WindowImplBase.h"

namespace Dovra {
namespace test {
namespace {

void UseThisModule() {
  if (CPaintManagerUI::GetModuleInstance() == nullptr)
    CPaintManagerUI::SetModuleInstance(::GetModuleHandleW(nullptr));
}

// What a handler takes away.
enum class Takes { kControl, kContainer, kWindow };
constexpr Takes kAllTakes[] = {Takes::kControl, Takes::kContainer, Takes::kWindow};

const char* Describe(Takes what) {
  switch (what) {
    case Takes::kControl:
      return "its control";
    case Takes::kContainer:
      return "its container";
    case Takes::kWindow:
      return "the window";
  }
  return "?";
}

// A window that deletes itself once its window is gone. Its root holds a
// container "box" for the control under test and a button "other" to move
// the focus to; both remove their children at once, not on a later turn.
class TeardownWindow : public WindowImplBase {
 public:
  explicit TeardownWindow(bool* deleted) : deleted_(deleted) {}
  ~TeardownWindow() override { *deleted_ = true; }

  const wchar_t* WindowClassName() const override { return L"DovraTestTeardownHost"; }
  StringW GetLayoutFile() const override {
    return L"<Window size=\"400,420\"><VerticalLayout name=\"root\"/></Window>";
  }
  void OnUiReady() override {
    root_ = static_cast<CContainerUI*>(paintManager_.FindControlByName(L"root"));
    root_->SetDelayedDestroy(false);
    box_ = new CVerticalLayoutUI;
    box_->SetName(L"box");
    box_->SetDelayedDestroy(false);
    box_->SetFixedHeight(300);
    root_->Add(box_);
    other_ = new CButtonUI;
    other_->SetName(L"other");
    other_->SetFixedHeight(30);
    root_->Add(other_);
  }
  void Notify(Notification& msg) override {
    ManagerLifeGuard alive(&paintManager_);
    if (onNotify) onNotify(msg);
    if (!alive.IsAlive()) return;
    WindowImplBase::Notify(msg);
  }
  void OnWindowDestroyed(HWND window) override {
    WindowImplBase::OnWindowDestroyed(window);
    delete this;
  }

  bool Open() {
    UseThisModule();
    if (Create(nullptr, L"teardown", WS_POPUP, 0, 40, 40, 400, 420) == nullptr) return false;
    ::ShowWindow(GetHWND(), SW_SHOWNOACTIVATE);
    ::UpdateWindow(GetHWND());
    return true;
  }
  // Lays the tree out at once, so that positions are known.
  void Layout() {
    ::InvalidateRect(GetHWND(), nullptr, FALSE);
    ::UpdateWindow(GetHWND());
  }
  POINT Center(CControlUI* control) const {
    const RECT rc = control->GetPos();
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }
  void Send(UINT message, WPARAM wParam, POINT pt) {
    ::SendMessageW(GetHWND(), message, wParam, MAKELPARAM(pt.x, pt.y));
  }

  // Removes control from its container, the box from the root, or destroys
  // the window.
  void TakeAway(Takes what, CControlUI* control) {
    switch (what) {
      case Takes::kControl: {
        auto* parent = static_cast<IContainerUI*>(control->GetParent()->GetInterfaceByName(L"IContainer"));
        parent->Remove(control);
        return;
      }
      case Takes::kContainer:
        root_->Remove(box_);
        return;
      case Takes::kWindow:
        ::DestroyWindow(GetHWND());
        return;
    }
  }

  CContainerUI* box() { return box_; }
  CControlUI* other() { return other_; }
  CPaintManagerUI& manager() { return paintManager_; }

  std::function<void(Notification&)> onNotify;

 private:
  bool* deleted_;
  CContainerUI* root_ = nullptr;
  CContainerUI* box_ = nullptr;
  CControlUI* other_ = nullptr;
};

// Opens a host, lets the case put its control in the box and drive it, then
// closes what is left: the window object must be gone in the end.
struct Session {
  explicit Session() : window(new TeardownWindow(&deleted)) {}
  ~Session() {
    if (!deleted) ::DestroyWindow(hwnd);
    PumpMessages(5);
    EXPECT_TRUE(deleted) << "the window object was not deleted";
  }
  bool Open() {
    if (!window->Open()) return false;
    hwnd = window->GetHWND();
    return true;
  }

  bool deleted = false;
  HWND hwnd = nullptr;
  TeardownWindow* window;
};

// An event source handler bound to a function.
class Handler {
 public:
  explicit Handler(std::function<void(void*)> fn) : fn_(std::move(fn)) {}
  bool Call(void* param) {
    ++calls;
    fn_(param);
    return true;
  }
  int calls = 0;

 private:
  std::function<void(void*)> fn_;
};

// A control's own OnEvent delegate takes away its control, the container
// around it or the window, on a mouse press or when it loses the focus; the
// control's own handling must not run on freed memory.
TEST(TeardownInHandler, OnEventDelegateOfTheControlItself) {
  for (int event : {kEventButtonDown, kEventKillFocus}) {
    for (Takes what : kAllTakes) {
      SCOPED_TRACE(std::string(event == kEventButtonDown ? "button down" : "kill focus") + ", takes " +
                   Describe(what));
      Session run;
      ASSERT_TRUE(run.Open());
      auto* button = new CButtonUI;
      button->SetFixedHeight(40);
      run.window->box()->Add(button);
      run.window->Layout();
      TeardownWindow* w = run.window;
      bool fired = false;
      Handler handler([&, event, what](void* param) {
        if (fired || static_cast<ControlEvent*>(param)->type != event) return;
        fired = true;
        w->TakeAway(what, button);
      });
      button->OnEvent.Add(MakeDelegate(&handler, &Handler::Call));
      if (event == kEventKillFocus) {
        button->SetFocus();
        w->Send(WM_LBUTTONDOWN, MK_LBUTTON, w->Center(w->other()));
      } else {
        w->Send(WM_LBUTTONDOWN, MK_LBUTTON, w->Center(button));
      }
      EXPECT_TRUE(fired);
      if (what == Takes::kWindow) {
        EXPECT_TRUE(run.deleted) << "the window object went once the message returned";
      }
      if (!run.deleted) w->Send(WM_LBUTTONUP, 0, w->Center(w->other()));
    }
  }
}

// A control's OnNotify delegate takes away its control, the container or
// the window: the walk over the control's delegates goes on over the list
// as it was, and the second delegate is still called.
TEST(TeardownInHandler, OnNotifyDelegateOfTheSender) {
  for (Takes what : kAllTakes) {
    SCOPED_TRACE(std::string("takes ") + Describe(what));
    Session run;
    ASSERT_TRUE(run.Open());
    auto* button = new CButtonUI;
    button->SetFixedHeight(40);
    run.window->box()->Add(button);
    run.window->Layout();
    TeardownWindow* w = run.window;
    bool fired = false;
    Handler first([&, what](void* param) {
      if (fired || static_cast<Notification*>(param)->type != StringW(L"click")) return;
      fired = true;
      w->TakeAway(what, button);
    });
    Handler second([](void*) {});
    button->OnNotify.Add(MakeDelegate(&first, &Handler::Call));
    button->OnNotify.Add(MakeDelegate(&second, &Handler::Call));
    w->Send(WM_LBUTTONDOWN, MK_LBUTTON, w->Center(button));
    if (!run.deleted) w->Send(WM_LBUTTONUP, 0, w->Center(button));
    EXPECT_TRUE(fired);
    EXPECT_EQ(second.calls, first.calls) << "every delegate of the list is called";
  }
}

// A notification whose sender goes on after it: built and driven per row.
struct NotifySite {
  const wchar_t* type;
  // Puts the control in the box (positions are laid out afterwards).
  std::function<CControlUI*(CContainerUI* box)> make;
  // Drives the control until the notification is sent.
  std::function<void(TeardownWindow* w, CControlUI* control, bool& deleted)> drive;
  // The control the handler takes away (null: the one made).
  std::function<CControlUI*(CControlUI* made)> target;
};

CControlUI* Sized(CContainerUI* box, CControlUI* control, int height) {
  control->SetFixedHeight(height);
  box->Add(control);
  return control;
}

void PressAndRelease(TeardownWindow* w, POINT pt, bool& deleted) {
  w->Send(WM_LBUTTONDOWN, MK_LBUTTON, pt);
  if (!deleted) w->Send(WM_LBUTTONUP, 0, pt);
}

// Keys reach the focused control with the key state of the keyboard.
void PressWithControl(HWND hwnd, WPARAM key) {
  SetKeyDown(VK_CONTROL, true);
  ::SendMessageW(hwnd, WM_KEYDOWN, key, 0);
  SetKeyDown(VK_CONTROL, false);
}

std::vector<NotifySite> NotifySites() {
  std::vector<NotifySite> sites;
  auto combo = [](CContainerUI* box) {
    auto* c = new CComboBoxUI;
    for (int i = 0; i < 3; ++i) {
      auto* item = new CListLabelElementUI;
      item->SetText(L"item");
      item->SetFixedHeight(20);
      c->Add(item);
    }
    return Sized(box, c, 30);
  };
  auto pressCombo = [](TeardownWindow* w, CControlUI* c, bool& deleted) {
    PressAndRelease(w, w->Center(c), deleted);
  };
  sites.push_back({L"predropdown", combo, pressCombo, nullptr});
  sites.push_back({L"dropdown", combo, pressCombo, nullptr});

  auto slider = [](CContainerUI* box) {
    auto* s = new CSliderUI;
    s->SetMinValue(0);
    s->SetMaxValue(100);
    s->SetValue(10);
    s->SetCanSendMove(true);
    return Sized(box, s, 30);
  };
  sites.push_back(
      {L"valuechanged", slider,
       [](TeardownWindow* w, CControlUI* s, bool& deleted) {
         const RECT rc = s->GetPos();
         PressAndRelease(w, POINT{rc.left + (rc.right - rc.left) * 3 / 4, (rc.top + rc.bottom) / 2}, deleted);
       },
       nullptr});
  sites.push_back({L"movevaluechanged", slider,
                   [](TeardownWindow* w, CControlUI* s, bool& deleted) {
                     const RECT rc = s->GetPos();
                     const int y = (rc.top + rc.bottom) / 2;
                     w->Send(WM_LBUTTONDOWN, MK_LBUTTON, POINT{rc.left + 10, y});
                     if (!deleted)
                       w->Send(WM_MOUSEMOVE, MK_LBUTTON, POINT{rc.left + (rc.right - rc.left) / 2, y});
                     if (!deleted) w->Send(WM_LBUTTONUP, 0, POINT{rc.left + (rc.right - rc.left) / 2, y});
                   },
                   nullptr});

  sites.push_back({L"headerclick",
                   [](CContainerUI* box) {
                     auto* header = new CListHeaderUI;
                     for (int i = 0; i < 2; ++i) {
                       auto* item = new CListHeaderItemUI;
                       item->SetText(L"column");
                       item->SetFixedWidth(120);
                       header->Add(item);
                     }
                     return Sized(box, header, 30);
                   },
                   [](TeardownWindow* w, CControlUI* header, bool& deleted) {
                     auto* item = static_cast<CContainerUI*>(header)->GetItemAt(0);
                     const RECT rc = item->GetPos();
                     PressAndRelease(w, POINT{rc.left + 20, (rc.top + rc.bottom) / 2}, deleted);
                   },
                   [](CControlUI* header) { return static_cast<CContainerUI*>(header)->GetItemAt(0); }});

  sites.push_back({L"colorchanged", [](CContainerUI* box) { return Sized(box, new CColorPaletteUI, 200); },
                   [](TeardownWindow* w, CControlUI* palette, bool& deleted) {
                     const RECT rc = palette->GetPos();
                     PressAndRelease(w, POINT{(rc.left + rc.right) / 2, rc.top + 20}, deleted);
                   },
                   nullptr});

  sites.push_back({L"textchanged", [](CContainerUI* box) { return Sized(box, new CEditUI, 30); },
                   [](TeardownWindow* /*w*/, CControlUI* edit, bool& /*deleted*/) {
                     edit->SetFocus();
                     HWND native = static_cast<CEditUI*>(edit)->GetNativeWindow();
                     ASSERT_NE(native, nullptr);
                     ::SendMessageW(native, WM_CHAR, L'a', 1);
                   },
                   nullptr});

  sites.push_back({L"itemselect",
                   [](CContainerUI* box) {
                     auto* list = new CListUI;
                     list->SetMultiSelect(true);
                     for (int i = 0; i < 3; ++i) {
                       auto* item = new CListLabelElementUI;
                       item->SetText(L"item");
                       item->SetFixedHeight(20);
                       list->Add(item);
                     }
                     return Sized(box, list, 100);
                   },
                   [](TeardownWindow* w, CControlUI* list, bool& /*deleted*/) {
                     list->SetFocus();
                     PressWithControl(w->GetHWND(), 'A');
                   },
                   nullptr});
  return sites;
}

// A listener of a control's notification takes away the sender, the
// container around it or the window, and the control goes on after the
// notification: combo box (drop-down), slider (value), list header (click),
// colour palette (colour), edit (text, from its native window) and a
// multi-select list's Ctrl+A.
TEST(TeardownInHandler, ListenerOfANotificationTheSenderGoesOnAfter) {
  for (const NotifySite& site : NotifySites()) {
    for (Takes what : kAllTakes) {
      SCOPED_TRACE(Narrow(StringW(site.type)) + ", takes " + Describe(what));
      Session run;
      ASSERT_TRUE(run.Open());
      TeardownWindow* w = run.window;
      CControlUI* made = site.make(w->box());
      CControlUI* target = site.target ? site.target(made) : made;
      w->Layout();
      int fired = 0;
      const StringW type(site.type);
      w->onNotify = [&, what](Notification& msg) {
        if (fired > 0 || msg.type != type) return;
        ++fired;
        w->TakeAway(what, target);
      };
      site.drive(w, made, run.deleted);
      EXPECT_EQ(fired, 1) << "the notification was sent";
      if (!run.deleted) w->onNotify = nullptr;
    }
  }
}

// Selecting a tab page hides the focused control of the old page, whose
// "killfocus" listener closes the window or takes the tab layout out: the
// selection ends there.
TEST(TeardownInHandler, KillFocusWhileATabLayoutSelectsAPage) {
  for (bool animated : {false, true}) {
    for (Takes what : {Takes::kControl, Takes::kContainer, Takes::kWindow}) {
      SCOPED_TRACE(std::string(animated ? "animated tab" : "tab") + ", takes " +
                   (what == Takes::kControl ? "the tab layout" : Describe(what)));
      Session run;
      ASSERT_TRUE(run.Open());
      TeardownWindow* w = run.window;
      CTabLayoutUI* tab = animated ? new CAnimationTabLayoutUI : new CTabLayoutUI;
      tab->SetDelayedDestroy(false);
      CButtonUI* focused = nullptr;
      for (int i = 0; i < 3; ++i) {
        auto* page = new CVerticalLayoutUI;
        auto* button = new CButtonUI;
        button->SetFixedHeight(30);
        page->Add(button);
        tab->Add(page);
        if (i == 0) focused = button;
      }
      Sized(w->box(), tab, 200);
      w->Layout();
      focused->SetFocus();
      ASSERT_EQ(w->manager().GetFocusControl(), focused);
      int fired = 0;
      w->onNotify = [&, what](Notification& msg) {
        if (fired > 0 || msg.type != StringW(L"killfocus") || msg.sender != focused) return;
        ++fired;
        w->TakeAway(what, tab);
      };
      // Selected from a dispatch, as a click on a tab header would.
      Handler select([tab](void*) { tab->SelectItem(1); });
      w->other()->OnEvent.Add(MakeDelegate(&select, &Handler::Call));
      ControlEvent event = {};
      event.type = kEventButtonDown;
      event.sender = w->other();
      w->other()->DispatchEvent(event);
      EXPECT_EQ(fired, 1);
      if (!run.deleted) {
        w->onNotify = nullptr;
        w->other()->OnEvent.Remove(MakeDelegate(&select, &Handler::Call));
      }
    }
  }
}

// A build into a live window: the rich edit's text is applied as an
// attribute and sends "textchanged", whose listener takes away the control
// being built, the container it is built into, or the window.
TEST(TeardownInHandler, ListenerDuringABuildIntoALiveWindow) {
  for (Takes what : kAllTakes) {
    SCOPED_TRACE(std::string("takes ") + Describe(what));
    Session run;
    ASSERT_TRUE(run.Open());
    TeardownWindow* w = run.window;
    int fired = 0;
    w->onNotify = [&, what](Notification& msg) {
      if (fired > 0 || msg.type != StringW(L"textchanged") || msg.sender == nullptr) return;
      ++fired;
      w->TakeAway(what, msg.sender);
    };
    CLayoutBuilder builder;
    // Built straight into the box: each control is in the window's tree
    // before its attributes are applied.
    builder.Create(
        L"<Controls><RichEdit name=\"re\" height=\"40\" text=\"hello\"/>"
        L"<Control name=\"after\" height=\"20\"/></Controls>",
        nullptr, nullptr, &w->manager(), w->box());
    EXPECT_EQ(fired, 1);
    if (!run.deleted) {
      w->onNotify = nullptr;
      EXPECT_EQ(w->manager().FindControlByName(L"re"), nullptr) << "a removed control is not found";
    }
  }
}

}  // namespace
}  // namespace test
}  // namespace Dovra
