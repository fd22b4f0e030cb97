// Deletions during a dispatch: a control taken out of the tree and a
// window object's final call wait for the outermost dispatch, leave the tree
// at once, and are all carried out in the end. Freed memory is poisoned
// (tests/support/poisoned_heap.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/manager_test_support.h"
#include "ui/core/ControlLifeGuard.h"
#include "ui/core/DispatchScope.h"
#include "ui/core/VerticalLayoutUI.h"

namespace Dovra {
namespace test {
namespace {

void UseThisModule() {
  if (CPaintManagerUI::GetModuleInstance() == nullptr)
    CPaintManagerUI::SetModuleInstance(::GetModuleHandleW(nullptr));
}

// A control that logs its deletion, and may ask for another from its
// destructor.
class Doomed : public CControlUI {
 public:
  Doomed(std::vector<std::string>* log, const char* name, CControlUI* alsoDelete = nullptr)
      : log_(log), name_(name), alsoDelete_(alsoDelete) {}
  ~Doomed() override {
    log_->push_back(name_);
    if (alsoDelete_ != nullptr) CDispatchScope::DeleteControl(alsoDelete_);
  }

 private:
  std::vector<std::string>* log_;
  std::string name_;
  CControlUI* alsoDelete_;
};

TEST(DispatchScope, DeletionsWaitForTheOutermostDispatchThenRunInOrder) {
  std::vector<std::string> log;
  CDispatchScope::DeleteControl(new Doomed(&log, "outside"));
  EXPECT_EQ(log, std::vector<std::string>({"outside"})) << "outside any dispatch a deletion is at once";
  log.clear();
  {
    CDispatchScope outer;
    EXPECT_TRUE(CDispatchScope::IsDispatching());
    {
      CDispatchScope inner;
      // The second asks, from its destructor, for one more: no dispatch
      // runs while they go, so that one goes at once.
      CDispatchScope::DeleteControl(new Doomed(&log, "a"));
      CDispatchScope::DeleteControl(new Doomed(&log, "b", new Doomed(&log, "c")));
      CDispatchScope::RunAfterDispatch(nullptr, [&log] { log.push_back("call"); });
    }
    EXPECT_TRUE(log.empty()) << "an inner dispatch's end frees nothing";
  }
  EXPECT_EQ(log, std::vector<std::string>({"a", "b", "c", "call"}));
  EXPECT_FALSE(CDispatchScope::IsDispatching());
}

TEST(DispatchScope, ACancelledCallIsNotRun) {
  int object = 0;
  int runs = 0;
  {
    CDispatchScope scope;
    CDispatchScope::RunAfterDispatch(&object, [&runs] { ++runs; });
    CDispatchScope::RunAfterDispatch(nullptr, [&runs] { runs += 10; });
    CDispatchScope::Cancel(&object);
  }
  EXPECT_EQ(runs, 10);
}

// A tree in a shown window: a root holding a box with two probes.
struct Tree {
  Tree() {
    UseThisModule();
    EXPECT_TRUE(host.Open(200, 200));
    root = new CVerticalLayoutUI;
    root->SetDelayedDestroy(false);
    box = new CVerticalLayoutUI;
    box->SetName(L"box");
    box->SetDelayedDestroy(false);
    first = new ProbeControl(&log, L"first", kControlFlagTabStop);
    second = new ProbeControl(&log, L"second", kControlFlagTabStop);
    box->Add(first);
    box->Add(second);
    root->Add(box);
    host.manager.SetRootControl(root);
  }
  ~Tree() { host.Destroy(); }

  EventLog log;
  HostWindow host;
  CVerticalLayoutUI* root;
  CVerticalLayoutUI* box;
  ProbeControl* first;
  ProbeControl* second;
};

// What a handler removes is out of the tree at once, is no longer found,
// loses the focus, reads as gone to the guards, and is deleted with its
// whole subtree when the dispatch ends.
TEST(DispatchScope, ARemovedControlLeavesTheTreeAtOnceAndIsDeletedAfterTheDispatch) {
  Tree tree;
  tree.host.manager.SetFocusControl(tree.second);
  ASSERT_EQ(tree.host.manager.GetFocusControl(), tree.second);
  const int destroyedBefore = ProbeControl::destroyed;
  {
    CDispatchScope scope;
    ControlLifeGuard boxGuard(tree.box);
    ControlLifeGuard secondGuard(tree.second);
    tree.root->Remove(tree.box);
    EXPECT_EQ(ProbeControl::destroyed, destroyedBefore) << "nothing is freed while the dispatch runs";
    EXPECT_EQ(tree.host.manager.FindControlByName(L"box"), nullptr);
    EXPECT_EQ(tree.host.manager.FindControlByName(L"second"), nullptr);
    EXPECT_EQ(tree.host.manager.GetFocusControl(), nullptr);
    EXPECT_EQ(tree.box->GetParent(), nullptr);
    EXPECT_TRUE(CDispatchScope::IsDeletionPending(tree.second));
    EXPECT_FALSE(boxGuard.IsAlive());
    EXPECT_FALSE(secondGuard.IsAlive());
    // It takes no focus again while it waits.
    tree.host.manager.SetFocusControl(tree.first);
    EXPECT_EQ(tree.host.manager.GetFocusControl(), nullptr);
  }
  EXPECT_EQ(ProbeControl::destroyed, destroyedBefore + 2);
}

// The window goes while its controls wait: the manager deletes them before
// it goes, so none is left pointing at it and none is leaked.
TEST(DispatchScope, WaitingControlsGoWithTheirManager) {
  const int destroyedBefore = ProbeControl::destroyed;
  {
    auto* tree = new Tree;
    CDispatchScope scope;
    tree->box->Remove(tree->first);
    delete tree;  // The window object and its manager, at once.
    EXPECT_EQ(ProbeControl::destroyed, destroyedBefore + 2);
  }
  EXPECT_EQ(ProbeControl::destroyed, destroyedBefore + 2);
}

// A window that deletes itself once its window is destroyed.
class SelfDeleting : public CWindowWnd {
 public:
  explicit SelfDeleting(std::vector<std::string>* log) : log_(log) {}
  const wchar_t* WindowClassName() const override { return L"DovraTestSelfDeleting"; }
  void OnWindowDestroyed(HWND /*window*/) override {
    log_->push_back("final");
    delete this;
  }

 private:
  std::vector<std::string>* log_;
};

TEST(DispatchScope, AWindowsFinalCallWaitsForTheDispatchThatClosedIt) {
  UseThisModule();
  std::vector<std::string> log;
  auto* outside = new SelfDeleting(&log);
  ASSERT_NE(outside->Create(nullptr, L"x", WS_POPUP, 0, 0, 0, 10, 10), nullptr);
  ::DestroyWindow(outside->GetHWND());
  EXPECT_EQ(log, std::vector<std::string>({"final"})) << "outside any dispatch, within DestroyWindow";

  log.clear();
  auto* inside = new SelfDeleting(&log);
  HWND hwnd = inside->Create(nullptr, L"x", WS_POPUP, 0, 0, 0, 10, 10);
  ASSERT_NE(hwnd, nullptr);
  {
    CDispatchScope scope;
    ::DestroyWindow(hwnd);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(inside->GetHWND(), nullptr);
    EXPECT_TRUE(log.empty());
  }
  EXPECT_EQ(log, std::vector<std::string>({"final"}));
}

// A window object deleted by its owner while its final call waits: the
// call is dropped rather than made on freed memory.
TEST(DispatchScope, AWindowObjectDeletedBeforeItsFinalCallIsNotCalled) {
  UseThisModule();
  int finals = 0;
  class Counted : public CWindowWnd {
   public:
    explicit Counted(int* finals) : finals_(finals) {}
    const wchar_t* WindowClassName() const override { return L"DovraTestCounted"; }
    void OnWindowDestroyed(HWND /*window*/) override { ++*finals_; }

   private:
    int* finals_;
  };
  {
    CDispatchScope scope;
    auto* window = new Counted(&finals);
    ASSERT_NE(window->Create(nullptr, L"x", WS_POPUP, 0, 0, 0, 10, 10), nullptr);
    ::DestroyWindow(window->GetHWND());
    delete window;
  }
  EXPECT_EQ(finals, 0);
}

}  // namespace
}  // namespace test
}  // namespace Dovra
