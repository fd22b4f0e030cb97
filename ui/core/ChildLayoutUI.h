// A container that builds its content from a separate layout file when it
// is initialised ("ChildLayout", attribute "xmlfile"). A file that cannot be
// built leaves it empty. Setting the file later does not rebuild. The file
// counts as an include of the layout around it: files that name themselves
// or each other stop at the include depth and spend the include budget.
#pragma once

#include "ui/core/ContainerUI.h"

namespace Dovra {

class CChildLayoutUI : public CContainerUI {
 public:
  CChildLayoutUI();
  ~CChildLayoutUI() override;

  StringW GetClassName() const override;  // "ChildLayout"
  void* GetInterfaceByName(const StringW& name) override;
  // Builds the layout file with the container's manager.
  void OnInitialize() override;
  // "xmlfile", else the container's.
  void SetAttribute(const StringW& name, const StringW& value) override;

  void SetChildLayoutXML(const StringW& fileName) { xmlFile_ = fileName; }
  StringW GetChildLayoutXML() const { return xmlFile_; }

 protected:
  StringW xmlFile_;
};

}  // namespace Dovra
