#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/scoped_handle.h"
#include "controls_test_support.h"
#include "tree_test_support.h"
#include "ui/controls/CheckBoxUI.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/TreeViewUI.h"

namespace Dovra {
namespace {

using test::Narrow;
using Names = std::vector<std::string>;

// Records notifications of the tree's nodes as "type:sender".
class TreeNotes : public INotifyUI {
 public:
  void Notify(Notification& msg) override {
    if (msg.type == StringW(L"itemactivate") || msg.type == StringW(L"treeitemdbclick")) {
      notes.push_back(Narrow(msg.type) + ":" + (msg.sender ? Narrow(msg.sender->GetName()) : "null"));
    }
  }
  Names notes;
};

// The sample tree with a scroll bar, a label of its own in a's row and a
// record of its nodes' notifications.
struct TreeFixture : test::SampleTree {
  TreeFixture()
      : SampleTree(test::SampleTreeLayout(L" vscrollbar=\"true\"",
                                          L"<Label name=\"badge\" text=\"!\" width=\"20\"/>")) {
    host.manager().AddNotifyListener(&recorder);
  }
  ~TreeFixture() { host.manager().RemoveNotifyListener(&recorder); }

  TreeNotes recorder;
};

TEST(TreeView, LayoutBuildsTheSubtreeDepthFirstWithIndents) {
  TreeFixture f;
  ASSERT_NE(f.tree, nullptr);
  EXPECT_EQ(f.Rows(), Names({"root", "a", "a1", "b", "b1", "b11"}));
  EXPECT_EQ(f.tree->GetListKind(), kListKindTreeView);
  CTreeNodeUI* root = f.Node(L"root");
  ASSERT_EQ(root->GetCountChild(), 2);
  EXPECT_EQ(root->GetChildNode(1), f.Node(L"b"));
  EXPECT_EQ(f.Node(L"b11")->GetParentNode(), f.Node(L"b1"));
  EXPECT_EQ(root->GetLastNode(), f.Node(L"b11"));
  EXPECT_EQ(f.Node(L"b1")->GetTreeView(), f.tree);
  EXPECT_EQ(f.Node(L"b1")->GetTreeIndex(), 4);

  // Each level is indented 16 more than its parent.
  EXPECT_FALSE(root->GetIndent()->IsVisible());
  EXPECT_EQ(f.Node(L"a")->GetIndent()->GetFixedWidth(), 18);
  EXPECT_EQ(f.Node(L"b1")->GetIndent()->GetFixedWidth(), 34);
  EXPECT_EQ(f.Node(L"b11")->GetIndent()->GetFixedWidth(), 50);
  EXPECT_EQ(f.Node(L"b11")->GetItemButton()->GetText(), StringW(L"B11"));

  // A control written inside a node lands in its row, not among the nodes.
  CControlUI* badge = f.host.manager().FindControlByName(L"badge");
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->GetParent(), f.Node(L"a")->GetRow());
  EXPECT_EQ(f.Node(L"a")->GetCountChild(), 1);

  // Check boxes are hidden unless asked for; folder buttons are shown.
  EXPECT_FALSE(f.Node(L"a")->GetCheckBox()->IsVisible());
  EXPECT_TRUE(f.Node(L"a")->GetFolderButton()->IsVisible());
}

TEST(TreeView, FolderButtonsCollapseAndExpandSubtrees) {
  TreeFixture f;
  ASSERT_NE(f.tree, nullptr);
  f.host.Click(f.Node(L"b1")->GetFolderButton());
  EXPECT_TRUE(f.Node(L"b1")->GetFolderButton()->IsSelected()) << "checked means collapsed";
  EXPECT_EQ(f.VisibleRows(), Names({"root", "a", "a1", "b", "b1"}));

  f.Relayout();
  f.host.Click(f.Node(L"root")->GetFolderButton());
  EXPECT_EQ(f.VisibleRows(), Names({"root"}));

  // Expanding shows the children and the subtrees of expanded children only.
  f.Relayout();
  f.host.Click(f.Node(L"root")->GetFolderButton());
  EXPECT_EQ(f.VisibleRows(), Names({"root", "a", "a1", "b", "b1"}));
}

TEST(TreeView, DoubleClickActivatesAndTogglesTheFolder) {
  TreeFixture f;
  ASSERT_NE(f.tree, nullptr);
  CTreeNodeUI* b = f.Node(L"b");
  const RECT& rc = b->GetItemButton()->GetPos();
  const POINT on = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  f.host.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, on);
  f.host.Release(on);
  EXPECT_EQ(f.recorder.notes, Names({"itemactivate:b", "treeitemdbclick:b"}));
  EXPECT_TRUE(b->GetFolderButton()->IsSelected());
  EXPECT_EQ(f.VisibleRows(), Names({"root", "a", "a1", "b"}));
}

TEST(TreeView, CheckingANodeChecksItsSubtree) {
  TreeFixture f;
  ASSERT_NE(f.tree, nullptr);
  f.tree->SetAttribute(L"visiblecheckbtn", L"True");
  EXPECT_TRUE(f.Node(L"b11")->GetCheckBox()->IsVisible());
  f.Relayout();
  f.host.Click(f.Node(L"b")->GetCheckBox());
  for (const wchar_t* name : {L"b", L"b1", L"b11"})
    EXPECT_TRUE(f.Node(name)->GetCheckBox()->IsSelected()) << Narrow(name);
  for (const wchar_t* name : {L"root", L"a", L"a1"})
    EXPECT_FALSE(f.Node(name)->GetCheckBox()->IsSelected()) << Narrow(name);
}

TEST(TreeView, NodesAreAddedAtTheirPlaceAndRemovedFromTheirParent) {
  TreeFixture f;
  ASSERT_NE(f.tree, nullptr);
  CTreeNodeUI* root = f.Node(L"root");

  // Past the end of the children: appended after the whole subtree.
  auto* c = new CTreeNodeUI;
  c->SetName(L"c");
  ASSERT_TRUE(root->AddAt(c, 99));
  EXPECT_EQ(f.Rows(), Names({"root", "a", "a1", "b", "b1", "b11", "c"}));
  EXPECT_EQ(root->GetChildNode(2), c);

  // At a child's index: before that child's row.
  auto* between = new CTreeNodeUI;
  between->SetName(L"ab");
  ASSERT_TRUE(root->AddAt(between, 1));
  EXPECT_EQ(f.Rows(), Names({"root", "a", "a1", "ab", "b", "b1", "b11", "c"}));
  EXPECT_EQ(root->GetChildNode(1), between);
  EXPECT_EQ(between->GetIndent()->GetFixedWidth(), 18);

  // Removing a node takes its subtree and leaves its parent's list.
  CTreeNodeUI* b = f.Node(L"b");
  ASSERT_TRUE(f.tree->RemoveNode(b));
  EXPECT_EQ(f.Rows(), Names({"root", "a", "a1", "ab", "c"}));
  ASSERT_EQ(root->GetCountChild(), 3);
  EXPECT_EQ(root->GetChildNode(2), c);
  EXPECT_EQ(root->GetLastNode(), c);

  ASSERT_TRUE(f.tree->RemoveAt(1));  // "a" and "a1"
  EXPECT_EQ(f.Rows(), Names({"root", "ab", "c"}));
  EXPECT_EQ(root->GetCountChild(), 2);
  EXPECT_FALSE(f.tree->RemoveAt(7));
  EXPECT_FALSE(f.tree->RemoveAt(-1));

  // A refused insertion reports failure and records nothing.
  auto* stray = new CTreeNodeUI;
  EXPECT_EQ(f.tree->AddNodeAt(stray, 50), -1);
  EXPECT_EQ(f.tree->GetCount(), 3);
  delete stray;

  // Appending a child node to a node in the tree puts it after the subtree.
  auto* c1 = new CTreeNodeUI;
  c1->SetName(L"c1");
  ASSERT_TRUE(c->AddChildNode(c1));
  EXPECT_EQ(f.Rows(), Names({"root", "ab", "c", "c1"}));
  EXPECT_EQ(c1->GetParentNode(), c);
}

// The rows of a collapsed node are hidden: the keys pass over them.
TEST(TreeView, UpAndDownSkipCollapsedChildren) {
  TreeFixture f;
  f.host.Click(f.Node(L"b1")->GetFolderButton());  // Collapses b1: b11 hidden.
  f.host.Click(f.Node(L"a")->GetFolderButton());   // Collapses a: a1 hidden.
  ASSERT_EQ(f.VisibleRows(), Names({"root", "a", "b", "b1"}));
  f.tree->SelectItem(f.tree->GetItemIndex(f.Node(L"root")), true);
  struct Case {
    WPARAM key;
    const char* selected;
  };
  const Case cases[] = {{VK_DOWN, "a"}, {VK_DOWN, "b"}, {VK_DOWN, "b1"}, {VK_DOWN, "b1"},
                        {VK_UP, "b"},   {VK_UP, "a"},   {VK_UP, "root"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " to " << c.selected);
    f.host.Key(c.key);
    ASSERT_GE(f.tree->GetCurSel(), 0);
    EXPECT_EQ(Narrow(f.tree->GetItemAt(f.tree->GetCurSel())->GetName()), c.selected);
  }
}

// A chain of nodes far deeper than the stack could recurse: added, checked,
// collapsed, expanded and removed without recursion. Run on a thread with a
// small stack (the controls are not in a window; Wine makes any reservation
// at least 1 MB, which a recursion over this depth still passes), so that
// recursion shows at any optimisation level.
constexpr int kDeepTreeDepth = 30000;
struct DeepTreeRun {
  bool builtInsideTheTree;  // Top down through the tree, or bottom up and then added.
  std::vector<std::string> failures;
  // Set by the last step: a thread whose stack overflows may end quietly
  // with exit code 0 (Wine ends it so), before any check has failed.
  bool finished = false;
};

// The deep-tree run's thread: a named function, as a thread procedure is
// stdcall on 32 bits.
DWORD WINAPI BuildDeepTree(LPVOID param) {
  auto* run = static_cast<DeepTreeRun*>(param);
  const auto check = [run](bool ok, const char* what) {
    if (!ok) run->failures.push_back(what);
    return ok;
  };
  CTreeViewUI tree;
  auto* root = new CTreeNodeUI;
  CTreeNodeUI* last = root;
  if (run->builtInsideTheTree && !check(tree.AddNode(root), "add the root")) return 0;
  for (int i = 1; i < kDeepTreeDepth; ++i) {
    auto* child = new CTreeNodeUI;
    if (!check(last->AddChildNode(child), "add a child")) return 0;
    last = child;
  }
  if (!run->builtInsideTheTree && !check(tree.AddNode(root), "add the subtree")) return 0;
  check(tree.GetCount() == kDeepTreeDepth, "every level is a row");
  check(tree.GetItemAt(kDeepTreeDepth - 1) == last, "the deepest node is the last row");
  tree.SetItemCheckBox(true, root);
  check(last->GetCheckBox()->IsSelected(), "the deepest node checked");
  tree.SetItemExpand(false, root);
  check(!last->IsVisible(), "the deepest node hidden");
  tree.SetItemExpand(true, root);
  check(last->IsVisible(), "the deepest node shown");
  check(tree.RemoveNode(root), "remove the subtree");
  check(tree.GetCount() == 0, "no rows left");
  run->finished = true;
  return 0;
}

TEST(TreeView, VeryDeepTreesDoNotExhaustTheStack) {
  for (bool inside : {false, true}) {
    SCOPED_TRACE(inside ? "top down" : "bottom up");
    DeepTreeRun run{inside, {}, false};
    const ppx::base::ScopedHandle thread(::CreateThread(nullptr, 256 * 1024, &BuildDeepTree, &run,
                                                        STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    ASSERT_NE(thread.Get(), nullptr);
    ASSERT_EQ(::WaitForSingleObject(thread.Get(), 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    ::GetExitCodeThread(thread.Get(), &code);
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(run.finished) << "the thread ended before its last step (stack overflow?)";
    EXPECT_TRUE(run.failures.empty()) << run.failures.front();
  }
}

}  // namespace
}  // namespace Dovra
