// An option whose selection can toggle on the press itself ("checkclick")
// when "EnableAutoCheck" is on; "selectchanged" carries the new state in
// wParam (1 or 0). Layout element "CheckBox". UI thread only.
#pragma once

#include "ui/controls/OptionUI.h"

namespace Dovra {

class CCheckBoxUI : public COptionUI {
 public:
  CCheckBoxUI();
  ~CCheckBoxUI() override;

  StringW GetClassName() const override;  // "CheckBoxUI"
  void* GetInterfaceByName(const StringW& name) override;
  void HandleEvent(ControlEvent& event) override;
  // "EnableAutoCheck", then the option's attributes.
  void SetAttribute(const StringW& name, const StringW& value) override;
  // As the option's, but an unchanged state sends nothing.
  void Selected(bool selected, bool notify = true) override;

  void SetAutoCheck(bool autoCheck) { autoCheck_ = autoCheck; }
  bool IsAutoCheck() const { return autoCheck_; }

 private:
  bool autoCheck_ = false;
};

}  // namespace Dovra
