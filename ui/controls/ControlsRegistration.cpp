// Registers the classes of this library with the control factory, so that
// layout elements ("Label", "Button", ...) create them. The library is linked
// whole, which keeps this object.
#include "ui/controls/ButtonUI.h"
#include "ui/controls/CheckBoxUI.h"
#include "ui/controls/ComboBoxUI.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/ListContainerElementUI.h"
#include "ui/controls/ListElementUI.h"
#include "ui/controls/ListHeaderUI.h"
#include "ui/controls/ListUI.h"
#include "ui/controls/MenuUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/TextUI.h"
#include "ui/controls/TreeViewUI.h"
#include "ui/core/ControlFactory.h"

namespace Dovra {
namespace {

template <typename Control>
CControlUI* Create() {
  return new Control;
}

struct ControlsRegistration {
  ControlsRegistration() {
    CControlFactory* factory = CControlFactory::GetInstance();
    factory->RegisterControl(L"CButtonUI", &Create<CButtonUI>);
    factory->RegisterControl(L"CLabelUI", &Create<CLabelUI>);
    factory->RegisterControl(L"COptionUI", &Create<COptionUI>);
    factory->RegisterControl(L"CCheckBoxUI", &Create<CCheckBoxUI>);
    factory->RegisterControl(L"CTextUI", &Create<CTextUI>);
    factory->RegisterControl(L"CListUI", &Create<CListUI>);
    factory->RegisterControl(L"CListHeaderUI", &Create<CListHeaderUI>);
    factory->RegisterControl(L"CListHeaderItemUI", &Create<CListHeaderItemUI>);
    factory->RegisterControl(L"CListLabelElementUI", &Create<CListLabelElementUI>);
    factory->RegisterControl(L"CListTextElementUI", &Create<CListTextElementUI>);
    factory->RegisterControl(L"CListContainerElementUI", &Create<CListContainerElementUI>);
    factory->RegisterControl(L"CMenuUI", &Create<CMenuUI>);
    factory->RegisterControl(L"CMenuElementUI", &Create<CMenuElementUI>);
    factory->RegisterControl(L"CTreeNodeUI", &Create<CTreeNodeUI>);
    factory->RegisterControl(L"CTreeViewUI", &Create<CTreeViewUI>);
    factory->RegisterControl(L"CComboBoxUI", &Create<CComboBoxUI>);
  }
};

const ControlsRegistration g_registration;

}  // namespace
}  // namespace Dovra
