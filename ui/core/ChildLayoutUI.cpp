#include "ui/core/ChildLayoutUI.h"

#include "ui/core/LayoutBuilder.h"

namespace Dovra {

CChildLayoutUI::CChildLayoutUI() = default;

CChildLayoutUI::~CChildLayoutUI() = default;

StringW CChildLayoutUI::GetClassName() const { return L"ChildLayout"; }

void* CChildLayoutUI::GetInterfaceByName(const StringW& name) {
  if (name.CompareNoCase(L"ChildLayout") == 0) return static_cast<CChildLayoutUI*>(this);
  return CContainerUI::GetInterfaceByName(name);
}

void CChildLayoutUI::OnInitialize() {
  CContainerUI::OnInitialize();
  if (xmlFile_.IsEmpty()) return;
  // The file is an include of the layout being built or initialised: a file
  // that names itself, or files that name each other, stop at the include
  // depth, and all of them together spend one budget. The level lasts while
  // the built root is attached, which initialises the child layouts in it.
  CLayoutBuilder::IncludeLevel level(L"ChildLayout", xmlFile_.GetData());
  CControlUI* root = nullptr;
  if (level.IsAllowed()) {
    CLayoutBuilder builder;
    root = builder.Create(xmlFile_.GetData(), nullptr, nullptr, manager_, nullptr);
  }
  // The built root is the only child: inline children and the root of an
  // earlier initialisation go.
  RemoveAll();
  if (root != nullptr) Add(root);
}

void CChildLayoutUI::SetAttribute(const StringW& name, const StringW& value) {
  if (name.CompareNoCase(L"xmlfile") == 0) {
    SetChildLayoutXML(value);
  } else {
    CContainerUI::SetAttribute(name, value);
  }
}

}  // namespace Dovra
