// The tree view: a list whose items are tree nodes. Every node of every level
// is a row of the one flat list, placed right after its parent's subtree and
// indented by its depth; collapsing a node hides its descendants' rows. A
// node's row holds an indent, a folder toggle (checked means collapsed), an
// optional check box and the item button that shows its text. The tree view
// follows the nodes' folder, check box and double-click notifications.
//
// UI thread only.
#pragma once

#include <memory>

#include "ui/controls/ListContainerElementUI.h"
#include "ui/controls/ListUI.h"
#include "ui/core/HorizontalLayoutUI.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

class CCheckBoxUI;
class CLabelUI;
class COptionUI;
class CTreeViewUI;

class CTreeNodeUI : public CListContainerElementUI {
 public:
  CTreeNodeUI();
  ~CTreeNodeUI() override;

  StringW GetClassName() const override;  // "TreeNode"
  // "TreeNode" this; "TreeNodeRow" the IContainerUI of the node's row.
  void* GetInterfaceByName(const StringW& name) override;
  // Double click sends "treeitemdbclick"; enter and leave recolour the text.
  void HandleEvent(ControlEvent& event) override;
  void SetAttribute(const StringW& name, const StringW& value) override;
  bool Select(bool select = true) override;
  bool SelectMulti(bool select = true) override;

  // ---- IContainerUI: nodes become child nodes ----
  bool Add(CControlUI* control) override;
  // Inserts a child node at index among the children; an index past the
  // end appends it after the last descendant.
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  // The node keeps using its row: RemoveAll removes the other ordinary
  // children only (Remove and RemoveAt take child nodes). The row likewise
  // refuses to give up the node's indent, folder button, check box and item
  // button.
  void RemoveAll() override;

  // Appends a child node; in a tree view it is inserted after this node's
  // subtree. False when the tree view refuses it.
  bool AddChildNode(CControlUI* control);
  // Removes a child node and its subtree.
  bool RemoveChildNode(CControlUI* control);
  // Indent, parent, option group and tree view of a new child.
  void PrepareChild(CTreeNodeUI* child);

  CTreeNodeUI* GetChildNode(int index) const;
  int GetCountChild() const;
  bool HasChild() const;
  // Drops a child from the child list only.
  void ForgetChildNode(CTreeNodeUI* child);
  CTreeNodeUI* GetParentNode() const { return parentNode_; }
  void SetParentNode(CTreeNodeUI* parent) { parentNode_ = parent; }
  CTreeViewUI* GetTreeView() const { return treeView_; }
  void SetTreeView(CTreeViewUI* tree);
  // The node's index among the tree view's items; -1 without one.
  int GetTreeIndex() const;
  // The last node of this node's subtree (itself without children).
  CTreeNodeUI* GetLastNode();

  CHorizontalLayoutUI* GetRow() const { return row_; }
  // True for the row and the four controls the node made for it.
  bool IsOwnPart(const CControlUI* control) const;
  CCheckBoxUI* GetFolderButton() const { return folder_; }
  CCheckBoxUI* GetCheckBox() const { return check_; }
  CLabelUI* GetIndent() const { return indent_; }
  COptionUI* GetItemButton() const { return item_; }

  void SetItemTextColor(DWORD color);
  void SetItemHotTextColor(DWORD color);
  void SetSelItemTextColor(DWORD color);
  void SetSelItemHotTextColor(DWORD color);

 private:
  friend class CTreeViewUI;

  void ApplyTextColor();

  DWORD itemTextColor_ = 0;
  DWORD itemHotTextColor_ = 0;
  DWORD selItemTextColor_ = 0;
  DWORD selItemHotTextColor_ = 0;
  CTreeViewUI* treeView_ = nullptr;
  // The tree's change counter, told when the node is deleted; it may
  // outlive the tree.
  std::weak_ptr<unsigned> treeEdits_;
  CHorizontalLayoutUI* row_;  // The node's only ordinary child.
  CCheckBoxUI* folder_;       // Children of the row.
  CLabelUI* indent_;
  CCheckBoxUI* check_;
  COptionUI* item_;
  CTreeNodeUI* parentNode_ = nullptr;
  CPointerArray children_;  // CTreeNodeUI*, in order; owned by the list body.
};

class CTreeViewUI : public CListUI, public INotifyUI {
 public:
  // The header is hidden.
  CTreeViewUI();
  // Its nodes, deleted with the list, forget it first.
  ~CTreeViewUI() override;

  StringW GetClassName() const override;  // "TreeViewUI"
  void* GetInterfaceByName(const StringW& name) override;
  int GetListKind() const override;  // kListKindTreeView
  void SetAttribute(const StringW& name, const StringW& value) override;
  void Notify(Notification& msg) override;

  // A node is added with AddNode (wired, with its subtree); other controls
  // as the list.
  bool Add(CControlUI* control) override;
  // A node goes with its subtree (RemoveNode); other controls as the list.
  bool Remove(CControlUI* control) override;
  // The node at index with its subtree; false for a bad index.
  bool RemoveAt(int index) override;
  // Every node leaves its parent's and children's links before the list
  // deletes it: nodes that outlive this (auto-destroy off) are loose.
  void RemoveAll() override;

  // Appends the node and its subtree.
  virtual bool AddNode(CControlUI* control);
  // Inserts before the anchor item; false when the anchor is not an item.
  virtual bool AddNodeBefore(CControlUI* control, CControlUI* anchor);
  // Inserts the node at index and its subtree after it; the index after
  // the last inserted row, or -1 when the list refused the node.
  virtual int AddNodeAt(CControlUI* control, int index);
  // Removes the node's subtree, the node, and its place among its parent's
  // children.
  virtual bool RemoveNode(CControlUI* control);
  virtual bool OnCheckBoxChanged(void* param);
  virtual bool OnFolderChanged(void* param);
  virtual bool OnDBClickItem(void* param);
  // Every child (and, through children with children, deeper) of node (null:
  // the whole tree) gets the check state.
  virtual bool SetItemCheckBox(bool checked, CTreeNodeUI* node = nullptr);
  // Shows or hides node's children and the subtrees of expanded children.
  virtual void SetItemExpand(bool expand, CTreeNodeUI* node = nullptr);
  virtual void SetVisibleFolderBtn(bool visible);
  virtual bool GetVisibleFolderBtn() const;
  virtual void SetVisibleCheckBtn(bool visible);
  virtual bool GetVisibleCheckBtn() const;
  virtual void SetItemMinWidth(UINT width);
  virtual UINT GetItemMinWidth() const;
  virtual void SetItemTextColor(DWORD color);
  virtual void SetItemHotTextColor(DWORD color);
  virtual void SetSelItemTextColor(DWORD color);
  virtual void SetSelItemHotTextColor(DWORD color);

 private:
  friend class CTreeNodeUI;

  void Wire(CTreeNodeUI* node);
  void Unwire(CTreeNodeUI* node);
  // Counts changes of the tree's nodes, so that a walk which sends
  // notifications can tell that a handler changed the tree under it. Shared
  // with the nodes, which count their own deletion (a node that the list
  // removed on its own may be deleted after the tree).
  std::shared_ptr<unsigned> edits_ = std::make_shared<unsigned>(0);
  UINT itemMinWidth_ = 0;
  bool visibleFolderBtn_ = true;
  bool visibleCheckBtn_ = false;
  bool checkingSubtree_ = false;  // A SetItemCheckBox walk is under way.
};

}  // namespace Dovra
