/*
 * Keeps two structures in step: the parent and child links between nodes, and the list's flat run
 * of rows, which holds the same nodes in depth-first order. Adding a child to a node prepares its
 * indent and links, then passes it to the tree view, which wires its notifications and inserts one
 * row per node of its subtree. Removal clears the links of the whole subtree first and takes the
 * rows out afterwards. Folder, check box and double-click notifications come back to the tree
 * view, which walks the node's descendants to show, hide or check them. Since such walks can run
 * handlers that change or delete the tree, they compare the shared change counter and a life guard
 * after each step.
 */
#include "ui/controls/TreeViewUI.h"

#include <utility>
#include <vector>

#include "base/debug_print.h"
#include "ui/controls/CheckBoxUI.h"
#include "ui/controls/ControlLifeGuard.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/ListElementUI.h"
#include "ui/controls/ListHeaderUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/core/AttributeValue.h"
#include "ui/core/DpiScaler.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

namespace {

bool Is(const StringW& name, const wchar_t* literal) { return name.CompareNoCase(literal) == 0; }

// The interface comes back as void*, so this cast is right only because GetInterfaceByName puts in
// exactly a CTreeNodeUI*. A null control or one that is no node gives null.
CTreeNodeUI* AsNode(CControlUI* control) {
  return control != nullptr ? static_cast<CTreeNodeUI*>(control->GetInterfaceByName(L"TreeNode")) : nullptr;
}

// The node whose row holds the sender (sender -> row -> node).
CTreeNodeUI* NodeOfRowControl(CControlUI* sender) {
  // Exactly two levels up: a control nested deeper in the row finds no node here, and the callers
  // then ignore its notification.
  CControlUI* row = sender != nullptr ? sender->GetParent() : nullptr;
  return row != nullptr ? AsNode(row->GetParent()) : nullptr;
}

// A node's row. The node goes on using the controls it made for the row, so
// they cannot be removed through the row; controls added beside them can.
class TreeNodeRow : public CHorizontalLayoutUI {
 public:
  // Only stores the pointer. The row is the first control made in the node's initialiser list, so
  // the node's other control pointers are not set yet and must not be read here.
  explicit TreeNodeRow(const CTreeNodeUI* node) : node_(node) {}

  // RemoveAt comes here too.
  bool Remove(CControlUI* control) override {
    if (node_->IsOwnPart(control)) {
      ppx::base::DebugPrintW(
          L"Dovra: Warning: a tree node's own control cannot be removed from its row; kept.\n");
      return false;
    }
    return CHorizontalLayoutUI::Remove(control);
  }

  void RemoveAll() override {
    // Counts down, so that removing an item does not shift the ones still to be visited. Own parts
    // are skipped before the call, which also avoids the warning that Remove prints.
    for (int i = GetCount() - 1; i >= 0; --i) {
      CControlUI* control = GetItemAt(i);
      if (!node_->IsOwnPart(control)) CHorizontalLayoutUI::Remove(control);
    }
  }

 private:
  const CTreeNodeUI* node_;  // Owns this row.
};

}  // namespace

// ---- CTreeNodeUI ----

CTreeNodeUI::CTreeNodeUI()
    : row_(new TreeNodeRow(this)),
      folder_(new CCheckBoxUI),
      indent_(new CLabelUI),
      check_(new CCheckBoxUI),
      item_(new COptionUI) {
  SetFixedHeight(18);
  SetFixedWidth(250);
  folder_->SetFixedWidth(18);
  check_->SetFixedWidth(18);
  // The base of the indent by depth: PrepareChild adds 16 per level, so a root has 2, its child 18
  // and a grandchild 34. A root's indent stays hidden, since only PrepareChild shows it.
  indent_->SetFixedWidth(2);
  indent_->SetVisible(false);
  check_->SetVisible(false);
  item_->SetAttribute(L"align", L"left");
  // The node itself handles hover and double click for the whole row, so the button that shows the
  // text takes no mouse input.
  item_->SetMouseEnabled(false);
  row_->SetChildVAlign(DT_VCENTER);
  // The order of these calls is the order in the row from left to right: indent, folder toggle,
  // check box, text.
  row_->Add(indent_);
  row_->Add(folder_);
  row_->Add(check_);
  row_->Add(item_);
  // The container's own insertion: this node's AddAt takes only nodes.
  CContainerUI::AddAt(row_, 0);
}

CTreeNodeUI::~CTreeNodeUI() {
  // Removed by other means than the tree's own (the list's item operations,
  // the list body): the links must not outlive the node.
  if (parentNode_ != nullptr) parentNode_->ForgetChildNode(this);
  // The children's rows belong to the list body and may live on, so they become parentless instead
  // of pointing to a deleted node.
  for (int i = 0; i < children_.GetSize(); ++i)
    static_cast<CTreeNodeUI*>(children_.ItemAt(i))->parentNode_ = nullptr;
  // Tells a walk in progress that its stored node pointers may be stale. The lock fails when the
  // node is in no tree view or the tree view is gone, and then there is nothing to tell.
  if (std::shared_ptr<unsigned> edits = treeEdits_.lock()) ++*edits;
}

StringW CTreeNodeUI::GetClassName() const { return L"TreeNode"; }

void* CTreeNodeUI::GetInterfaceByName(const StringW& name) {
  if (Is(name, L"TreeNode")) return static_cast<CTreeNodeUI*>(this);
  // Cast to IContainerUI* before it turns into void*: the caller must cast back to that same type,
  // as the address of a base can differ from that of the object.
  if (Is(name, L"TreeNodeRow")) return static_cast<IContainerUI*>(row_);
  return CListContainerElementUI::GetInterfaceByName(name);
}

void CTreeNodeUI::HandleEvent(ControlEvent& event) {
  if (HandOnMouseEvent(event, owner_, [&] { CContainerUI::HandleEvent(event); })) return;
  // A double click or Return sends "itemactivate" on the way, and a double
  // click "treeitemdbclick": their handlers may delete this node or close
  // the window.
  ControlLifeGuard guard(this);
  CListContainerElementUI::HandleEvent(event);
  if (!guard.IsAlive()) return;
  switch (event.type) {
    case kEventDblClick:
      if (IsEnabled()) {
        if (manager_ != nullptr) manager_->SendNotification(this, L"treeitemdbclick");
        if (!guard.IsAlive()) return;
        InvalidateInsideParent(this);
      }
      break;
    case kEventMouseEnter:
      if (IsEnabled()) {
        // A selected-hot colour of 0 counts as unset, and a selected node then takes the plain hot
        // colour.
        if (selected_ && selItemHotTextColor_ != 0) {
          item_->SetTextColor(selItemHotTextColor_);
        } else {
          item_->SetTextColor(itemHotTextColor_);
        }
      }
      break;
    case kEventMouseLeave:
      if (!selected_) {
        item_->SetTextColor(itemTextColor_);
      } else if (selItemTextColor_ != 0) {
        item_->SetTextColor(selItemTextColor_);
      }
      break;
    default:
      break;
  }
}

// The names ending in "attr" carry a whole attribute list for one control of the row; "text" and
// the colours go to the item button, and names not known here go to the list element.
void CTreeNodeUI::SetAttribute(const StringW& name, const StringW& value) {
  const wchar_t* v = value.GetData();
  if (Is(name, L"text")) {
    item_->SetText(value);
  } else if (Is(name, L"horizattr")) {
    row_->ApplyAttributeList(value);
  } else if (Is(name, L"dotlineattr")) {
    indent_->ApplyAttributeList(value);
  } else if (Is(name, L"folderattr")) {
    folder_->ApplyAttributeList(value);
  } else if (Is(name, L"checkboxattr")) {
    check_->ApplyAttributeList(value);
  } else if (Is(name, L"itemattr")) {
    item_->ApplyAttributeList(value);
  } else if (Is(name, L"itemtextcolor")) {
    SetItemTextColor(ParseColorValue(v));
  } else if (Is(name, L"itemhottextcolor")) {
    SetItemHotTextColor(ParseColorValue(v));
  } else if (Is(name, L"selitemtextcolor")) {
    SetSelItemTextColor(ParseColorValue(v));
  } else if (Is(name, L"selitemhottextcolor")) {
    SetSelItemHotTextColor(ParseColorValue(v));
  } else {
    CListContainerElementUI::SetAttribute(name, value);
  }
}

void CTreeNodeUI::ApplyTextColor() { item_->SetTextColor(selected_ ? selItemTextColor_ : itemTextColor_); }

bool CTreeNodeUI::Select(bool select) {
  // "itemselect" handlers may delete the node.
  ControlLifeGuard guard(this);
  const bool result = CListContainerElementUI::Select(select);
  // The colour follows selected_ and not the result, so a refused change leaves the text in the
  // colour of the state the node really has.
  if (guard.IsAlive()) ApplyTextColor();
  return result;
}

bool CTreeNodeUI::SelectMulti(bool select) {
  ControlLifeGuard guard(this);
  const bool result = CListContainerElementUI::SelectMulti(select);
  if (guard.IsAlive()) ApplyTextColor();
  return result;
}

// A control that is no node becomes an ordinary child of this element, placed after the row; it
// gets no row of its own in the tree view.
bool CTreeNodeUI::Add(CControlUI* control) {
  if (AsNode(control) != nullptr) return AddChildNode(control);
  return CContainerUI::AddAt(control, CContainerUI::GetCount());
}

// Turns a child index into a row. With this node at row 3 and its children at rows 4 and 6 (row 5
// is a grandchild), index 1 inserts before row 6. Index 9 finds no child, so the last descendant's
// row 6 gives 7, and the node goes before the item there or, at the end of the list, is appended.
bool CTreeNodeUI::AddAt(CControlUI* control, int index) {
  CTreeNodeUI* node = AsNode(control);
  if (node == nullptr) return false;
  CTreeNodeUI* anchor = nullptr;
  if (GetChildNode(index) != nullptr) {
    anchor = GetChildNode(index);
  } else if (treeView_ != nullptr) {
    // Appended: it goes after this node's whole subtree, not before its
    // first child.
    const int after = GetLastNode()->GetTreeIndex() + 1;
    anchor = after > 0 ? AsNode(treeView_->GetItemAt(after)) : nullptr;
  }
  PrepareChild(node);
  if (treeView_ != nullptr) {
    const bool added = anchor != nullptr ? treeView_->AddNodeBefore(node, anchor) : treeView_->AddNode(node);
    if (!added) return false;
  }
  // Listed among the children only after the tree view has taken the rows, so GetLastNode and the
  // child indexes above do not count the new node yet.
  if (GetChildNode(index) != nullptr) {
    children_.InsertAt(index, node);
  } else {
    children_.Add(node);
  }
  return true;
}

// Goes by the child list, so a control that is not a child node of this one gives false.
bool CTreeNodeUI::Remove(CControlUI* control) { return RemoveChildNode(control); }

void CTreeNodeUI::RemoveAll() {
  // Child nodes are not touched: they are rows of the list body, not items of this container.
  for (int i = CContainerUI::GetCount() - 1; i >= 0; --i) {
    CControlUI* control = CContainerUI::GetItemAt(i);
    if (control != row_) CContainerUI::Remove(control);
  }
}

bool CTreeNodeUI::IsOwnPart(const CControlUI* control) const {
  return control != nullptr && (control == row_ || control == indent_ || control == folder_ ||
                                control == check_ || control == item_);
}

// Works from this node's current indent, so parents must be prepared before their children. An
// empty group here leaves the child's own group as it is.
void CTreeNodeUI::PrepareChild(CTreeNodeUI* child) {
  child->indent_->SetVisible(true);
  int indent = indent_->GetFixedWidth();
  // Once a manager is set the width is in scaled pixels; it is brought back to unscaled units so
  // that the step of 16 is not added to an already scaled value.
  if (indent_->GetManager() != nullptr) indent = indent_->GetManager()->GetDpiScaler()->Unscale(indent);
  child->indent_->SetFixedWidth(indent + 16);
  child->parentNode_ = this;
  if (!item_->GetGroup().IsEmpty()) child->item_->SetGroup(item_->GetGroup().GetData());
  child->SetTreeView(treeView_);
}

bool CTreeNodeUI::AddChildNode(CControlUI* control) {
  CTreeNodeUI* child = AsNode(control);
  if (child == nullptr) return false;
  PrepareChild(child);
  if (treeView_ != nullptr) {
    // Rows of a subtree are contiguous, so the row after the last descendant is the place for a
    // new last child: a subtree ending at row 6 gives 7. An index of 0 means that the last node
    // was not found among the items, and the child is refused.
    const int index = GetLastNode()->GetTreeIndex() + 1;
    if (index <= 0 || treeView_->AddNodeAt(child, index) < 0) return false;
  }
  children_.Add(child);
  return true;
}

// Without a tree view the whole subtree is taken apart: a child that has a child of its own leaves
// two loose nodes, not a smaller tree. That path deletes no node, so they stay with whoever holds
// them.
bool CTreeNodeUI::RemoveChildNode(CControlUI* control) {
  CTreeNodeUI* child = AsNode(control);
  const int position = children_.IndexOf(child);
  if (child == nullptr || position < 0) return false;
  // The tree view takes the whole subtree out of its rows and the links.
  if (treeView_ != nullptr) return treeView_->RemoveNode(child);
  // Outside a tree view the subtree is only unlinked, without recursion: a
  // tree may be deeper than the stack.
  children_.RemoveAt(position);
  child->parentNode_ = nullptr;
  CPointerArray pending;
  pending.Add(child);
  while (!pending.IsEmpty()) {
    auto* node = static_cast<CTreeNodeUI*>(pending.ItemAt(pending.GetSize() - 1));
    pending.RemoveAt(pending.GetSize() - 1);
    for (int i = 0; i < node->children_.GetSize(); ++i) {
      auto* grandchild = static_cast<CTreeNodeUI*>(node->children_.ItemAt(i));
      grandchild->parentNode_ = nullptr;
      pending.Add(grandchild);
    }
    // Cleared only after the loop has put the children on the pending list, which is then the only
    // place that still knows them.
    node->children_.Clear();
  }
  return true;
}

// AddAt relies on null for an index past the end to tell appending from inserting.
CTreeNodeUI* CTreeNodeUI::GetChildNode(int index) const {
  return static_cast<CTreeNodeUI*>(children_.GetAt(index));
}
int CTreeNodeUI::GetCountChild() const { return children_.GetSize(); }
bool CTreeNodeUI::HasChild() const { return !children_.IsEmpty(); }

// Leaves the child's own parent pointer alone, so a caller that keeps the child must reset it. A
// node that is not in the list is ignored.
void CTreeNodeUI::ForgetChildNode(CTreeNodeUI* child) {
  const int position = children_.IndexOf(child);
  if (position >= 0) children_.RemoveAt(position);
}

int CTreeNodeUI::GetTreeIndex() const {
  if (treeView_ == nullptr) return -1;
  // The node's own index is its row unless it is stale.
  if (index_ >= 0 && treeView_->GetItemAt(index_) == this) return index_;
  // A stale index costs a linear search through the items; the index found is not stored.
  for (int i = 0; i < treeView_->GetCount(); ++i) {
    if (treeView_->GetItemAt(i) == this) return i;
  }
  return -1;
}

// The pointer and the counter change together. With null the node lets go of the counter, so
// deleting it later no longer counts as a change of the tree. Rows and child links are not
// touched.
void CTreeNodeUI::SetTreeView(CTreeViewUI* tree) {
  treeView_ = tree;
  treeEdits_ = tree != nullptr ? tree->edits_ : std::weak_ptr<unsigned>();
}

// Follows the last child at each level. As rows are in depth-first order, the node found holds the
// last row of the subtree, which is where AddAt and AddChildNode append.
CTreeNodeUI* CTreeNodeUI::GetLastNode() {
  CTreeNodeUI* node = this;
  while (node->HasChild()) node = node->GetChildNode(node->GetCountChild() - 1);
  return node;
}

void CTreeNodeUI::SetItemTextColor(DWORD color) {
  itemTextColor_ = color;
  item_->SetTextColor(color);
}

// Only stored: the item button gets this colour at the next mouse enter, whereas SetItemTextColor
// passes its colour on at once.
void CTreeNodeUI::SetItemHotTextColor(DWORD color) {
  itemHotTextColor_ = color;
  InvalidateInsideParent(this);
}

void CTreeNodeUI::SetSelItemTextColor(DWORD color) {
  selItemTextColor_ = color;
  InvalidateInsideParent(this);
}

void CTreeNodeUI::SetSelItemHotTextColor(DWORD color) {
  selItemHotTextColor_ = color;
  InvalidateInsideParent(this);
}

// ---- CTreeViewUI ----

CTreeViewUI::CTreeViewUI() { GetHeader()->SetVisible(false); }

// Runs before the base list's destructor deletes the rows, so the nodes' destructors meet neither
// a tree view pointer nor a counter.
CTreeViewUI::~CTreeViewUI() {
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* item = AsNode(GetItemAt(i))) item->SetTreeView(nullptr);
  }
}

StringW CTreeViewUI::GetClassName() const { return L"TreeViewUI"; }

void* CTreeViewUI::GetInterfaceByName(const StringW& name) {
  if (Is(name, L"TreeView")) return static_cast<CTreeViewUI*>(this);
  return CListUI::GetInterfaceByName(name);
}

int CTreeViewUI::GetListKind() const { return kListKindTreeView; }
// Nothing to do: the tree view hears its nodes through the delegates that Wire adds.
void CTreeViewUI::Notify(Notification& /*msg*/) {}

void CTreeViewUI::SetAttribute(const StringW& name, const StringW& value) {
  const wchar_t* v = value.GetData();
  if (Is(name, L"visiblefolderbtn")) {
    // Only "true", in any letter case, switches the buttons on; other values, "1" included, switch
    // them off.
    SetVisibleFolderBtn(Is(value, L"TRUE"));
  } else if (Is(name, L"visiblecheckbtn")) {
    SetVisibleCheckBtn(Is(value, L"TRUE"));
  } else if (Is(name, L"itemminwidth")) {
    SetItemMinWidth(static_cast<UINT>(ParseIntValue(v)));
  } else if (Is(name, L"itemtextcolor")) {
    SetItemTextColor(ParseColorValue(v));
  } else if (Is(name, L"itemhottextcolor")) {
    SetItemHotTextColor(ParseColorValue(v));
  } else if (Is(name, L"selitemtextcolor")) {
    SetSelItemTextColor(ParseColorValue(v));
  } else if (Is(name, L"selitemhottextcolor")) {
    SetSelItemHotTextColor(ParseColorValue(v));
  } else {
    CListUI::SetAttribute(name, value);
  }
}

bool CTreeViewUI::Add(CControlUI* control) {
  if (AsNode(control) != nullptr) return AddNode(control);
  return CListUI::Add(control);
}

bool CTreeViewUI::Remove(CControlUI* control) {
  // A node that is not an item of this list goes to the list's own Remove, so its links to another
  // tree stay untouched.
  if (AsNode(control) != nullptr && GetItemIndex(control) >= 0) return RemoveNode(control);
  return CListUI::Remove(control);
}

void CTreeViewUI::RemoveAll() {
  // Stops any check or expand walk that is calling this through a handler; one step is enough, as
  // walks only test for a difference.
  ++*edits_;
  // One pass over the rows reaches the nodes of every level, so the subtrees need no walk. Rows
  // that are no nodes have no links and are left to the list.
  for (int i = 0; i < GetCount(); ++i) {
    CTreeNodeUI* item = AsNode(GetItemAt(i));
    if (item == nullptr) continue;
    item->SetParentNode(nullptr);
    item->children_.Clear();
    item->SetTreeView(nullptr);
    Unwire(item);
  }
  CListUI::RemoveAll();
}

bool CTreeViewUI::RemoveAt(int index) {
  CControlUI* node = GetItemAt(index);
  // A row that is no node is refused too, not only a bad index.
  if (AsNode(node) == nullptr) return false;
  return RemoveNode(node);
}

void CTreeViewUI::Wire(CTreeNodeUI* node) {
  node->OnNotify.Add(MakeDelegate(this, &CTreeViewUI::OnDBClickItem));
  node->GetFolderButton()->OnNotify.Add(MakeDelegate(this, &CTreeViewUI::OnFolderChanged));
  node->GetCheckBox()->OnNotify.Add(MakeDelegate(this, &CTreeViewUI::OnCheckBoxChanged));
  node->GetFolderButton()->SetVisible(visibleFolderBtn_);
  node->GetCheckBox()->SetVisible(visibleCheckBtn_);
  // A width of 0 means that none was set, and the node keeps its own minimum.
  if (itemMinWidth_ > 0) node->SetMinWidth(static_cast<int>(itemMinWidth_));
}

// Must mirror Wire, with the same object and method for each delegate. A node that outlives the
// tree view would otherwise go on calling it.
void CTreeViewUI::Unwire(CTreeNodeUI* node) {
  node->OnNotify.Remove(MakeDelegate(this, &CTreeViewUI::OnDBClickItem));
  node->GetFolderButton()->OnNotify.Remove(MakeDelegate(this, &CTreeViewUI::OnFolderChanged));
  node->GetCheckBox()->OnNotify.Remove(MakeDelegate(this, &CTreeViewUI::OnCheckBoxChanged));
}

bool CTreeViewUI::AddNode(CControlUI* control) {
  CTreeNodeUI* node = AsNode(control);
  if (node == nullptr) return false;
  ++*edits_;
  Wire(node);
  if (!CListUI::Add(node)) return false;
  // Needed before the walk, as PrepareChild hands this node's tree view on to the children.
  node->SetTreeView(this);
  // The subtree follows depth-first, walked with a stack of (node, next
  // child) rather than by recursion: a tree may be deeper than the stack.
  std::vector<std::pair<CTreeNodeUI*, int>> walk = {{node, 0}};
  while (!walk.empty()) {
    CTreeNodeUI* parent = walk.back().first;
    // Moved on before the child is pushed, so that coming back to this parent continues with the
    // next sibling. The values are copied out because emplace_back may move the stack's storage.
    const int next = walk.back().second++;
    if (next >= parent->GetCountChild()) {
      walk.pop_back();
      continue;
    }
    CTreeNodeUI* child = parent->GetChildNode(next);
    // Prepared again: a subtree built bottom up took its indents before its
    // parents had theirs.
    parent->PrepareChild(child);
    Wire(child);
    // A refused child is passed over together with its subtree; its siblings are still appended.
    if (!CListUI::Add(child)) continue;
    child->SetTreeView(this);
    walk.emplace_back(child, 0);
  }
  return true;
}

// Example: a node with children A and B, where A has a child A1, inserted at 5. The node takes row
// 5, A 6, A1 7 and B 8, and the result is 9.
int CTreeViewUI::AddNodeAt(CControlUI* control, int index) {
  CTreeNodeUI* node = AsNode(control);
  if (node == nullptr) return -1;
  ++*edits_;
  Wire(node);
  if (!CListUI::AddAt(node, index)) return -1;
  node->SetTreeView(this);
  int next = index + 1;
  std::vector<std::pair<CTreeNodeUI*, int>> walk = {{node, 0}};
  while (!walk.empty()) {
    CTreeNodeUI* parent = walk.back().first;
    const int child_index = walk.back().second++;
    if (child_index >= parent->GetCountChild()) {
      walk.pop_back();
      continue;
    }
    CTreeNodeUI* child = parent->GetChildNode(child_index);
    // Top-down order gives the right depth: a grandchild added while its parent was still a root
    // has 18, and gets 34 here once that parent has 18.
    parent->PrepareChild(child);
    Wire(child);
    if (!CListUI::AddAt(child, next)) {
      // The rest of this parent's children cannot follow either.
      walk.pop_back();
      continue;
    }
    child->SetTreeView(this);
    ++next;
    walk.emplace_back(child, 0);
  }
  return next;
}

bool CTreeViewUI::AddNodeBefore(CControlUI* control, CControlUI* anchor) {
  // The new node takes the anchor's index, and the anchor moves down behind the inserted subtree.
  const int index = anchor != nullptr ? CListUI::GetItemIndex(anchor) : -1;
  if (index < 0) return false;
  return AddNodeAt(control, index) >= 0;
}

bool CTreeViewUI::RemoveNode(CControlUI* control) {
  CTreeNodeUI* node = AsNode(control);
  if (node == nullptr) return false;
  ++*edits_;
  // The whole subtree leaves the tree's links before any row goes: removing
  // rows may select another item, whose handlers then see a sound tree.
  std::vector<CTreeNodeUI*> subtree;
  std::vector<CTreeNodeUI*> walk = {node};
  while (!walk.empty()) {
    CTreeNodeUI* top = walk.back();
    walk.pop_back();
    subtree.push_back(top);
    // Pushed in reverse so that the first child is popped first: subtree then lists parents before
    // children, in row order, and the removal below can run from its end.
    for (int i = top->GetCountChild() - 1; i >= 0; --i) walk.push_back(top->GetChildNode(i));
  }
  if (CTreeNodeUI* parent = node->GetParentNode()) parent->ForgetChildNode(node);
  for (CTreeNodeUI* member : subtree) {
    member->SetParentNode(nullptr);
    member->children_.Clear();
    // Only nodes that belong to this tree view are unwired; the links inside the subtree are
    // cleared either way.
    if (member->GetTreeView() == this) {
      member->SetTreeView(nullptr);
      Unwire(member);
    }
  }
  // Rows from the last one up, each without a new selection; the subtree's
  // rows are contiguous unless someone moved them, so the indexes are looked
  // up again for each.
  const int first = GetItemIndex(node);
  bool selectionGone = false;
  bool removed = false;
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    CTreeNodeUI* member = *it;
    const int index = BodyIndexOf(member);
    if (index < 0) continue;
    // Only noted here, so that one new item is selected at the end and none that is itself about
    // to be removed.
    if (index == curSel_) selectionGone = true;
    if (!RemoveItemAt(index, false)) continue;
    // Compares addresses only, since taking out the row may have deleted the member. The result
    // tells about the node's own row, not about its descendants' rows.
    if (member == node) removed = true;
  }
  // As the list does for one item: the nearest selectable item before the
  // removed rows, else the first.
  if (selectionGone && first >= 0) SelectItem(FindSelectable(std::max<int>(first - 1, 0), false), false);
  return removed;
}

// A change goes down only: the sender's descendants take its new state, while its parents keep
// theirs.
bool CTreeViewUI::OnCheckBoxChanged(void* param) {
  auto* msg = static_cast<Notification*>(param);
  if (msg == nullptr || msg->type != StringW(L"selectchanged")) return true;
  if (checkingSubtree_) return true;  // Set by a walk that covers the subtree.
  CTreeNodeUI* node = NodeOfRowControl(msg->sender);
  auto* box = static_cast<CCheckBoxUI*>(msg->sender);
  if (node == nullptr) return true;
  SetItemCheckBox(box->IsSelected(), node);
  return true;
}

bool CTreeViewUI::OnFolderChanged(void* param) {
  auto* msg = static_cast<Notification*>(param);
  if (msg == nullptr || msg->type != StringW(L"selectchanged")) return true;
  CTreeNodeUI* node = NodeOfRowControl(msg->sender);
  if (node == nullptr) return true;
  // A checked folder button means collapsed, hence the negation.
  SetItemExpand(!node->GetFolderButton()->IsSelected(), node);
  return true;
}

bool CTreeViewUI::OnDBClickItem(void* param) {
  auto* msg = static_cast<Notification*>(param);
  if (msg == nullptr || msg->type != StringW(L"treeitemdbclick")) return false;
  CTreeNodeUI* node = AsNode(msg->sender);
  if (node == nullptr) return false;
  CCheckBoxUI* folder = node->GetFolderButton();
  // The folder's "selectchanged" handlers may change the tree, delete the
  // node or the tree itself.
  ControlLifeGuard treeAlive(this);
  ControlLifeGuard nodeAlive(node);
  const std::shared_ptr<unsigned> counter = edits_;
  const unsigned edits = *counter;
  folder->Selected(!folder->IsSelected(), true);
  if (!treeAlive.IsAlive() || !nodeAlive.IsAlive()) return true;
  // The folder is read again, as a handler may have switched it back. If the counter moved, the
  // tree has changed and this handler leaves the rows alone.
  if (*counter == edits) SetItemExpand(!folder->IsSelected(), node);
  return true;
}

bool CTreeViewUI::SetItemCheckBox(bool checked, CTreeNodeUI* node) {
  // Every box set here notifies, and OnCheckBoxChanged would walk that
  // node's subtree again, one call deeper per level: the outer walk covers
  // the subtree already.
  const bool outer = !checkingSubtree_;
  checkingSubtree_ = true;
  // A handler of those notifications may change the tree or delete it: the
  // walk stops at the first change.
  ControlLifeGuard alive(this);
  const std::shared_ptr<unsigned> counter = edits_;
  const unsigned edits = *counter;
  const auto changed = [&] { return !alive.IsAlive() || *counter != edits; };
  if (node == nullptr) {
    // The rows already include every level, so the whole tree needs no walk by child links.
    for (int i = 0; i < GetCount(); ++i) {
      if (CTreeNodeUI* item = AsNode(GetItemAt(i))) item->GetCheckBox()->Selected(checked, true);
      if (changed()) break;
    }
  } else {
    std::vector<CTreeNodeUI*> walk = {node};
    while (!walk.empty()) {
      CTreeNodeUI* parent = walk.back();
      walk.pop_back();
      // Pushed in reverse, so that the boxes are set in depth-first order.
      for (int i = parent->GetCountChild() - 1; i >= 0; --i) walk.push_back(parent->GetChildNode(i));
      // The starting node's own box is left alone; when the call comes from OnCheckBoxChanged it
      // already has the new state.
      if (parent != node) parent->GetCheckBox()->Selected(checked, true);
      // Tested before the next pop: the stack holds plain pointers, and any of them may be
      // dangling after a change.
      if (changed()) break;
    }
  }
  // After the tree view's deletion its members must not be written, not even to reset the flag.
  if (!alive.IsAlive()) return true;
  // A call made by a handler during a walk leaves the flag set, since the outer walk still needs
  // it.
  if (outer) checkingSubtree_ = false;
  return true;
}

// Changes only the visibility of rows; the folder buttons keep their state, so the caller sets
// them.
void CTreeViewUI::SetItemExpand(bool expand, CTreeNodeUI* node) {
  // Hiding the focused row tells its handlers that it lost the focus; they
  // may change the tree or delete it: the walk stops at the first change.
  ControlLifeGuard alive(this);
  const std::shared_ptr<unsigned> counter = edits_;
  const unsigned edits = *counter;
  const auto changed = [&] { return !alive.IsAlive() || *counter != edits; };
  if (node == nullptr) {
    for (int i = 0; i < GetCount(); ++i) {
      CTreeNodeUI* item = AsNode(GetItemAt(i));
      // Only roots are started here, each covering its own descendants, so this call nests one
      // level at most. If it stops early because of a change, the test below sees the same change.
      if (item != nullptr && item->GetParentNode() == nullptr) SetItemExpand(expand, item);
      if (changed()) return;
    }
    return;
  }
  // Collapsed children keep their subtrees hidden; a stack in place of
  // recursion.
  std::vector<CTreeNodeUI*> walk = {node};
  while (!walk.empty()) {
    CTreeNodeUI* parent = walk.back();
    walk.pop_back();
    for (int i = parent->GetCountChild() - 1; i >= 0; --i) {
      CTreeNodeUI* child = parent->GetChildNode(i);
      child->SetVisible(expand);
      if (changed()) return;
      // Example: A has a child B, whose folder is checked, and B has a child C. Expanding A shows
      // B but not C; collapsing A can pass over C as well, since it is hidden already.
      if (child->HasChild() && !child->GetFolderButton()->IsSelected()) walk.push_back(child);
    }
  }
}

void CTreeViewUI::SetVisibleFolderBtn(bool visible) {
  // Remembered for nodes added later, which get it from Wire; the loop brings the present ones in
  // line.
  visibleFolderBtn_ = visible;
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* item = AsNode(GetItemAt(i))) item->GetFolderButton()->SetVisible(visible);
  }
}

bool CTreeViewUI::GetVisibleFolderBtn() const { return visibleFolderBtn_; }

void CTreeViewUI::SetVisibleCheckBtn(bool visible) {
  visibleCheckBtn_ = visible;
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* item = AsNode(GetItemAt(i))) item->GetCheckBox()->SetVisible(visible);
  }
}

bool CTreeViewUI::GetVisibleCheckBtn() const { return visibleCheckBtn_; }

void CTreeViewUI::SetItemMinWidth(UINT width) {
  itemMinWidth_ = width;
  // Applies to every row, also to controls that are no nodes, while Wire sets the width for nodes
  // added later.
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetMinWidth(static_cast<int>(width));
  Invalidate();
}

UINT CTreeViewUI::GetItemMinWidth() const { return itemMinWidth_; }

// Reaches only the nodes present now. The tree view stores none of the four text colours, so nodes
// added later keep their own.
void CTreeViewUI::SetItemTextColor(DWORD color) {
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* item = AsNode(GetItemAt(i))) item->SetItemTextColor(color);
  }
}

void CTreeViewUI::SetItemHotTextColor(DWORD color) {
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* item = AsNode(GetItemAt(i))) item->SetItemHotTextColor(color);
  }
}

void CTreeViewUI::SetSelItemTextColor(DWORD color) {
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* item = AsNode(GetItemAt(i))) item->SetSelItemTextColor(color);
  }
}

void CTreeViewUI::SetSelItemHotTextColor(DWORD color) {
  for (int i = 0; i < GetCount(); ++i) {
    if (CTreeNodeUI* item = AsNode(GetItemAt(i))) item->SetSelItemHotTextColor(color);
  }
}

}  // namespace Dovra
