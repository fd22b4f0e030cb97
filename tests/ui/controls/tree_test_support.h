// The sample tree of the tree tests, built from layout text in a shown host
// window:
//
//   root
//     a
//       a1
//     b
//       b1
//         b11
#pragma once

#include <string>
#include <vector>

#include "controls_test_support.h"
#include "ui/controls/TreeViewUI.h"

namespace Dovra {
namespace test {

// The sample tree's layout. treeAttributes go on the TreeView element (each
// with a leading space); aRow is markup inside node "a" ahead of its child,
// which lands in a's row.
std::wstring SampleTreeLayout(const wchar_t* treeAttributes = L"", const wchar_t* aRow = L"");

struct SampleTree {
  explicit SampleTree(const std::wstring& layout = SampleTreeLayout());
  SampleTree(const SampleTree&) = delete;
  SampleTree& operator=(const SampleTree&) = delete;

  CTreeNodeUI* Node(const wchar_t* name);
  // The names of the tree's rows, in order: all of them, or the visible ones.
  std::vector<std::string> Rows() const;
  std::vector<std::string> VisibleRows() const;
  static std::vector<std::string> Children(CTreeNodeUI* node);
  // Lays the window's root out again over the client area.
  void Relayout();
  // Lays out, then double-clicks the node's item button.
  void DoubleClick(CTreeNodeUI* node);

  ControlHost host;
  CTreeViewUI* tree = nullptr;  // Null, with a failure recorded, when the layout gave none.
};

}  // namespace test
}  // namespace Dovra
