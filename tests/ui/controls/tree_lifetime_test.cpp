// Tree edits that used to leave nodes or their parts in use after deletion.
// This program runs with freed memory poisoned (poisoned_heap.cpp): a node,
// button or tree used after its deletion crashes where it is used.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "controls_test_support.h"
#include "tree_test_support.h"
#include "ui/controls/CheckBoxUI.h"
#include "ui/controls/ControlLifeGuard.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/TreeViewUI.h"

namespace Dovra {
namespace {

using test::Narrow;
using test::SampleTree;
using Names = std::vector<std::string>;

// Every removal that the container interfaces offer leaves the node its
// row and the row the node's four controls; controls added beside them go.
TEST(TreeNodeParts, StayWhenTheNodeOrItsRowIsEmptied) {
  struct Case {
    const char* what;
    std::function<void(CTreeNodeUI*)> remove;
  };
  const Case cases[] = {
      {"node RemoveAll", [](CTreeNodeUI* node) { node->RemoveAll(); }},
      {"node RemoveAt of the row", [](CTreeNodeUI* node) { EXPECT_FALSE(node->RemoveAt(0)); }},
      {"row RemoveAll", [](CTreeNodeUI* node) { node->GetRow()->RemoveAll(); }},
      {"row through the node's row interface",
       [](CTreeNodeUI* node) {
         static_cast<IContainerUI*>(node->GetInterfaceByName(L"TreeNodeRow"))->RemoveAll();
       }},
      {"row Remove of each part",
       [](CTreeNodeUI* node) {
         for (CControlUI* part : std::vector<CControlUI*>{node->GetIndent(), node->GetFolderButton(),
                                                          node->GetCheckBox(), node->GetItemButton()}) {
           EXPECT_FALSE(node->GetRow()->Remove(part));
         }
       }},
      {"row RemoveAt until it refuses",
       [](CTreeNodeUI* node) {
         for (int i = node->GetRow()->GetCount() - 1; i >= 0; --i) node->GetRow()->RemoveAt(i);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Outside a window removed controls are deleted at once.
    auto* node = new CTreeNodeUI;
    auto* badge = new CLabelUI;
    node->GetRow()->Add(badge);
    auto* extra = new CControlUI;
    node->Add(extra);
    ControlLifeGuard badgeAlive(badge);
    ControlLifeGuard extraAlive(extra);
    ControlLifeGuard itemAlive(node->GetItemButton());
    ControlLifeGuard folderAlive(node->GetFolderButton());
    ControlLifeGuard checkAlive(node->GetCheckBox());
    ControlLifeGuard indentAlive(node->GetIndent());

    c.remove(node);

    EXPECT_TRUE(itemAlive.IsAlive() && folderAlive.IsAlive() && checkAlive.IsAlive() &&
                indentAlive.IsAlive());
    EXPECT_EQ(node->GetItemAt(0), node->GetRow());
    EXPECT_EQ(node->GetRow()->GetItemIndex(node->GetIndent()), 0);
    EXPECT_EQ(node->GetRow()->GetItemIndex(node->GetItemButton()), 3);
    // What the node does with its parts still works.
    node->SetItemTextColor(0xFF102030);
    node->SetSelItemTextColor(0xFF405060);
    node->Select(true);
    EXPECT_EQ(node->GetItemButton()->GetTextColor(), 0xFF405060u);
    node->Select(false);
    EXPECT_EQ(node->GetItemButton()->GetTextColor(), 0xFF102030u);
    node->SetAttribute(L"text", L"still here");
    EXPECT_EQ(node->GetItemButton()->GetText(), StringW(L"still here"));
    delete node;
  }
}

// The controls added beside the parts are not protected: emptying removes them.
TEST(TreeNodeParts, AddedControlsAreRemovedBesideThem) {
  auto* node = new CTreeNodeUI;
  auto* badge = new CLabelUI;
  node->GetRow()->Add(badge);
  auto* extra = new CControlUI;
  node->Add(extra);
  ControlLifeGuard badgeAlive(badge);
  ControlLifeGuard extraAlive(extra);
  node->GetRow()->RemoveAll();
  EXPECT_FALSE(badgeAlive.IsAlive());
  EXPECT_EQ(node->GetRow()->GetCount(), 4);
  node->RemoveAll();
  EXPECT_FALSE(extraAlive.IsAlive());
  EXPECT_EQ(node->GetCount(), 1);
  delete node;
}

// Each way of removing "b" takes it out of its parent's children, and no
// node keeps a link to it: a double click on the parent then walks only
// live nodes.
TEST(TreeRemoval, EveryPathUnlinksTheRemovedNodes) {
  struct Case {
    const char* what;
    std::function<bool(SampleTree&, CTreeNodeUI* b)> remove;
    Names rows;  // after the removal
  };
  const Names kWithoutB = {"root", "a", "a1"};
  const Case cases[] = {
      {"tree Remove", [](SampleTree& w, CTreeNodeUI* b) { return w.tree->Remove(b); }, kWithoutB},
      {"tree container interface",
       [](SampleTree& w, CTreeNodeUI* b) {
         return static_cast<IContainerUI*>(w.tree->GetInterfaceByName(L"IContainer"))->Remove(b);
       },
       kWithoutB},
      {"tree RemoveAt",
       [](SampleTree& w, CTreeNodeUI* b) { return w.tree->RemoveAt(w.tree->GetItemIndex(b)); }, kWithoutB},
      {"tree RemoveNode", [](SampleTree& w, CTreeNodeUI* b) { return w.tree->RemoveNode(b); }, kWithoutB},
      {"parent node Remove", [](SampleTree& w, CTreeNodeUI* b) { return w.Node(L"root")->Remove(b); },
       kWithoutB},
      // The list's own item removal knows nothing of trees: the node goes
      // alone and its children stay as rows without a parent.
      {"list RemoveItemAt",
       [](SampleTree& w, CTreeNodeUI* b) { return w.tree->RemoveItemAt(w.tree->GetItemIndex(b), false); },
       {"root", "a", "a1", "b1", "b11"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleTree w;
    ASSERT_NE(w.tree, nullptr);
    w.tree->SetDelayedDestroy(false);  // deleted at once, so that a stale link crashes
    CTreeNodeUI* root = w.Node(L"root");
    CTreeNodeUI* b = w.Node(L"b");
    ControlLifeGuard bAlive(b);
    w.tree->SelectItem(w.tree->GetItemIndex(w.Node(L"b11")));

    ASSERT_TRUE(c.remove(w, b));

    EXPECT_FALSE(bAlive.IsAlive());
    EXPECT_EQ(w.Rows(), c.rows);
    EXPECT_EQ(SampleTree::Children(root), Names({"a"}));
    EXPECT_EQ(root->GetLastNode(), w.Node(L"a1"));
    for (int i = 0; i < w.tree->GetCount(); ++i) {
      auto* node = static_cast<CTreeNodeUI*>(w.tree->GetItemAt(i));
      CTreeNodeUI* parent = node->GetParentNode();
      SCOPED_TRACE(Narrow(node->GetName()));
      if (parent != nullptr) {
        EXPECT_GE(w.tree->GetItemIndex(parent), 0) << "the parent is a row of the tree";
      }
    }

    // Collapsing and expanding the parent walks its children.
    w.DoubleClick(root);
    EXPECT_TRUE(root->GetFolderButton()->IsSelected());
    EXPECT_FALSE(w.Node(L"a")->IsVisible());
    w.DoubleClick(root);
    EXPECT_TRUE(w.Node(L"a")->IsVisible());

    // New children go after the parent's remaining subtree.
    auto* c2 = new CTreeNodeUI;
    c2->SetName(L"c");
    ASSERT_TRUE(root->AddChildNode(c2));
    EXPECT_EQ(w.tree->GetItemIndex(c2), 3);
  }
}

// Nodes that outlive the tree's emptying (auto-destroy off) keep no links
// to each other or to the tree.
TEST(TreeRemoval, RemoveAllLeavesSurvivingNodesLoose) {
  SampleTree w;
  ASSERT_NE(w.tree, nullptr);
  w.tree->GetBody()->SetAutoDestroy(false);
  std::vector<CTreeNodeUI*> nodes;
  for (int i = 0; i < w.tree->GetCount(); ++i)
    nodes.push_back(static_cast<CTreeNodeUI*>(w.tree->GetItemAt(i)));
  w.tree->RemoveAll();
  EXPECT_EQ(w.tree->GetCount(), 0);
  for (CTreeNodeUI* node : nodes) {
    SCOPED_TRACE(Narrow(node->GetName()));
    EXPECT_EQ(node->GetParentNode(), nullptr);
    EXPECT_EQ(node->GetCountChild(), 0);
    EXPECT_EQ(node->GetTreeView(), nullptr);
  }
  // Deleted in any order, each node touches only itself.
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) delete *it;
}

// A node that the list removed on its own waits for its delayed deletion,
// which may come after the tree and its other nodes are gone.
TEST(TreeRemoval, ANodeTheListRemovedMayBeDeletedAfterTheTree) {
  SampleTree w;
  ASSERT_NE(w.tree, nullptr);
  CTreeNodeUI* b = w.Node(L"b");
  ControlLifeGuard bAlive(b);
  ASSERT_TRUE(w.tree->RemoveItemAt(w.tree->GetItemIndex(b), false));
  EXPECT_TRUE(bAlive.IsAlive()) << "deleted later, by the window";
  w.host.root()->SetDelayedDestroy(false);
  ASSERT_TRUE(w.host.root()->Remove(w.tree));
  EXPECT_TRUE(test::PumpUntil([&bAlive] { return !bAlive.IsAlive(); }, 30000));
}

// Records nothing; runs an edit once, at the first notification of a type.
class EditOnce : public INotifyUI {
 public:
  EditOnce(const wchar_t* type, std::function<void()> edit) : type_(type), edit_(std::move(edit)) {}
  void Notify(Notification& msg) override {
    if (msg.type != type_ || !edit_) return;
    auto edit = std::move(edit_);
    edit_ = nullptr;
    edit();
  }
  bool Done() const { return !edit_; }

 private:
  StringW type_;
  std::function<void()> edit_;
};

// The tree's walks over a subtree notify as they go (check boxes set with
// notification, a hidden row losing the focus); a handler that removes
// nodes the walk has still to visit stops the walk instead of sending it
// over deleted nodes.
TEST(TreeRemoval, WalksStopWhenAHandlerRemovesNodesAhead) {
  {
    SCOPED_TRACE("checking a subtree");
    SampleTree w;
    ASSERT_NE(w.tree, nullptr);
    w.tree->SetDelayedDestroy(false);
    w.tree->SetAttribute(L"visiblecheckbtn", L"true");
    EditOnce editor(L"selectchanged", [&w] { w.tree->Remove(w.Node(L"b11")); });
    w.host.manager().AddNotifyListener(&editor);
    w.tree->SetItemCheckBox(true, w.Node(L"b"));
    w.host.manager().RemoveNotifyListener(&editor);
    EXPECT_TRUE(editor.Done());
    EXPECT_TRUE(w.Node(L"b1")->GetCheckBox()->IsSelected());
    EXPECT_EQ(w.Rows(), Names({"root", "a", "a1", "b", "b1"}));
  }
  {
    SCOPED_TRACE("collapsing past the focused row");
    SampleTree w;
    ASSERT_NE(w.tree, nullptr);
    w.tree->SetDelayedDestroy(false);
    auto* c = new CTreeNodeUI;
    c->SetName(L"c");
    ASSERT_TRUE(w.Node(L"root")->AddChildNode(c));
    c->SetFocus();
    ASSERT_EQ(w.host.manager().GetFocusControl(), c);
    EditOnce editor(L"killfocus", [&w] {
      w.tree->Remove(w.Node(L"a"));
      w.tree->Remove(w.Node(L"b"));
    });
    w.host.manager().AddNotifyListener(&editor);
    w.tree->SetItemExpand(false, w.Node(L"root"));
    w.host.manager().RemoveNotifyListener(&editor);
    EXPECT_TRUE(editor.Done());
    EXPECT_EQ(w.Rows(), Names({"root", "c"}));
    EXPECT_FALSE(c->IsVisible());
  }
}

// Runs of random input and random tree edits, some made inside the
// tree's handlers, from fixed seeds. VELLOMO_TREE_EDIT_EVENTS sets the
// number of events per seed for a long run.
TEST(TreeRandomEdits, SurviveRandomInputAndEditsInsideHandlers) {
  int events = 1500;
  wchar_t configured[32] = {};
  if (::GetEnvironmentVariableW(L"VELLOMO_TREE_EDIT_EVENTS", configured, 32) > 0) events = _wtoi(configured);
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    const auto pick = [&random](int count) {
      return std::uniform_int_distribution<int>(0, count - 1)(random);
    };

    SampleTree w;
    ASSERT_NE(w.tree, nullptr);
    w.tree->SetAttribute(L"visiblecheckbtn", L"true");
    int made = 0;
    const auto newNode = [&made] {
      auto* node = new CTreeNodeUI;
      node->SetName((L"n" + std::to_wstring(++made)).c_str());
      node->SetAttribute(L"text", L"node");
      return node;
    };
    const auto anyNode = [&]() -> CTreeNodeUI* {
      if (w.tree->GetCount() == 0) return nullptr;
      return static_cast<CTreeNodeUI*>(w.tree->GetItemAt(pick(w.tree->GetCount())));
    };
    // One random edit of the tree, by any of the ways a program can make it.
    const auto edit = [&] {
      CTreeNodeUI* node = anyNode();
      const int what = pick(12);
      if (node == nullptr && what != 4 && what != 7) return;
      switch (what) {
        case 0:
          w.tree->Remove(node);
          break;
        case 1:
          w.tree->RemoveAt(w.tree->GetItemIndex(node));
          break;
        case 2:
          if (node->GetParentNode() != nullptr) node->GetParentNode()->Remove(node);
          break;
        case 3:
          w.tree->RemoveItemAt(w.tree->GetItemIndex(node), pick(2) == 0);
          break;
        case 4:
          if (pick(8) == 0) w.tree->RemoveAll();
          break;
        case 5:
          node->AddChildNode(newNode());
          break;
        case 6:
          node->AddAt(newNode(), pick(3));
          break;
        case 7:
          w.tree->Add(newNode());
          break;
        case 8:
          node->GetRow()->RemoveAll();
          break;
        case 9:
          w.tree->SetItemCheckBox(pick(2) == 0, node);
          break;
        case 10:
          w.tree->SetItemExpand(pick(2) == 0, node);
          break;
        default:
          w.tree->SelectItem(w.tree->GetItemIndex(node));
          break;
      }
    };
    struct Editor : INotifyUI {
      std::function<void()> edit;
      int depth = 0;
      void Notify(Notification& /*msg*/) override {
        // Edits inside edits, a few levels deep.
        if (depth >= 3) return;
        ++depth;
        edit();
        --depth;
      }
    } editor;
    editor.edit = [&] {
      if (pick(3) == 0) edit();
    };
    w.host.manager().AddNotifyListener(&editor);

    for (int i = 0; i < events; ++i) {
      if (w.tree->GetCount() < 3) w.tree->Add(newNode());
      w.host.root()->SetPos(RECT{0, 0, 300, 240});
      CTreeNodeUI* node = anyNode();
      if (node == nullptr) continue;
      const RECT& rc = node->GetPos();
      const POINT at = {rc.left + pick(std::max<int>(rc.right - rc.left, 1)),
                        rc.top + pick(std::max<int>(rc.bottom - rc.top, 1))};
      switch (pick(6)) {
        case 0:
          w.host.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, at);
          w.host.Release(at);
          break;
        case 1:
          w.host.Press(at);
          w.host.Release(at);
          break;
        case 2:
          w.host.Key(pick(2) == 0 ? VK_DOWN : VK_UP);
          break;
        case 3:
          w.host.Move(at, 0);
          break;
        case 4:
          edit();
          break;
        default:
          test::PumpMessages(0);  // delayed deletions and queued notifications
          break;
      }
    }
    w.host.manager().RemoveNotifyListener(&editor);
    // Whatever is left is a sound tree once the delayed deletions have run
    // (a node that the list removed on its own keeps its links until it is
    // deleted): every parent and child link points at a row of the tree,
    // both ways.
    const auto sound = [&w] {
      for (int i = 0; i < w.tree->GetCount(); ++i) {
        auto* node = static_cast<CTreeNodeUI*>(w.tree->GetItemAt(i));
        if (CTreeNodeUI* parent = node->GetParentNode()) {
          if (w.tree->GetItemIndex(parent) < 0) return false;
          bool listed = false;
          for (int j = 0; j < parent->GetCountChild(); ++j)
            listed = listed || parent->GetChildNode(j) == node;
          if (!listed) return false;
        }
        for (int j = 0; j < node->GetCountChild(); ++j) {
          if (node->GetChildNode(j)->GetParentNode() != node) return false;
        }
      }
      return true;
    };
    EXPECT_TRUE(test::PumpUntil(sound, 30000));
  }
}

}  // namespace
}  // namespace Dovra
