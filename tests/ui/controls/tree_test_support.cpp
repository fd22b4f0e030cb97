/*
 * Builds a small six-node tree from layout XML, puts it in a test host and reports its state as
 * plain name lists that tests can compare. The constructor sets the tree pointer that the row
 * listings dereference, so a test must check it for null first. Mouse helpers depend on a fresh
 * layout, since clicks are aimed at control positions.
 */
#include "tree_test_support.h"

#include <gtest/gtest.h>

#include "ui/controls/OptionUI.h"
#include "ui/core/LayoutBuilder.h"

namespace Dovra {
namespace test {

// Attributes are pasted right after a closing quote, so a non-empty string must start with a
// space.
std::wstring SampleTreeLayout(const wchar_t* treeAttributes, const wchar_t* aRow) {
  std::wstring layout = L"<Window><TreeView name=\"tree\"";
  layout += treeAttributes;
  layout += L"><TreeNode name=\"root\" text=\"Root\"><TreeNode name=\"a\" text=\"A\">";
  layout += aRow;
  layout +=
      L"<TreeNode name=\"a1\" text=\"A1\"/></TreeNode>"
      L"<TreeNode name=\"b\" text=\"B\"><TreeNode name=\"b1\" text=\"B1\">"
      L"<TreeNode name=\"b11\" text=\"B11\"/></TreeNode></TreeNode>"
      L"</TreeNode></TreeView></Window>";
  return layout;
}

// EXPECT_NE lets construction finish after a failed build, leaving the tree null.
SampleTree::SampleTree(const std::wstring& layout) {
  CLayoutBuilder builder;
  CControlUI* built = builder.Create(layout.c_str(), nullptr, nullptr, &host.manager());
  tree = built != nullptr ? static_cast<CTreeViewUI*>(built->GetInterfaceByName(L"TreeView")) : nullptr;
  EXPECT_NE(tree, nullptr);
  if (tree != nullptr) host.Add(tree, 220);
  host.Show();
}

// The cast is unchecked: the name must belong to a tree node.
CTreeNodeUI* SampleTree::Node(const wchar_t* name) {
  return static_cast<CTreeNodeUI*>(host.manager().FindControlByName(name));
}

std::vector<std::string> SampleTree::Rows() const {
  std::vector<std::string> names;
  for (int i = 0; i < tree->GetCount(); ++i) names.push_back(Narrow(tree->GetItemAt(i)->GetName()));
  return names;
}

std::vector<std::string> SampleTree::VisibleRows() const {
  std::vector<std::string> names;
  for (int i = 0; i < tree->GetCount(); ++i) {
    if (tree->GetItemAt(i)->IsVisible()) names.push_back(Narrow(tree->GetItemAt(i)->GetName()));
  }
  return names;
}

std::vector<std::string> SampleTree::Children(CTreeNodeUI* node) {
  std::vector<std::string> names;
  for (int i = 0; i < node->GetCountChild(); ++i) names.push_back(Narrow(node->GetChildNode(i)->GetName()));
  return names;
}

void SampleTree::Relayout() { host.root()->SetPos(RECT{0, 0, 300, 240}); }

// Lays out first so the button's rectangle is current, then hits its centre: edges 20 and 120 give
// 70.
void SampleTree::DoubleClick(CTreeNodeUI* node) {
  Relayout();
  const RECT& rc = node->GetItemButton()->GetPos();
  const POINT on = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  host.Send(WM_LBUTTONDBLCLK, MK_LBUTTON, on);
  host.Release(on);
}

}  // namespace test
}  // namespace Dovra
