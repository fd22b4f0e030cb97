// Registers the classes of this library with the control factory, so that
// layout elements ("Label", "Button", ...) create them. The list is handed to
// the factory once, which runs it for every factory it makes (also after a
// release). The library is linked whole, which keeps this object.
#include "ui/controls/ActiveXUI.h"
#include "ui/controls/AnimationTabLayoutUI.h"
#include "ui/controls/ButtonUI.h"
#include "ui/controls/CefUI.h"
#include "ui/controls/CheckBoxUI.h"
#include "ui/controls/ColorPaletteUI.h"
#include "ui/controls/ComboBoxUI.h"
#include "ui/controls/DateTimeUI.h"
#include "ui/controls/EditUI.h"
#include "ui/controls/FadeButtonUI.h"
#include "ui/controls/FlashUI.h"
#include "ui/controls/GroupBoxUI.h"
#include "ui/controls/HotKeyUI.h"
#include "ui/controls/IPAddressUI.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/ListContainerElementUI.h"
#include "ui/controls/ListElementUI.h"
#include "ui/controls/ListHeaderUI.h"
#include "ui/controls/ListUI.h"
#include "ui/controls/MenuUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/ProgressUI.h"
#include "ui/controls/RingUI.h"
#include "ui/controls/RollTextUI.h"
#include "ui/controls/SliderUI.h"
#include "ui/controls/TextUI.h"
#include "ui/controls/TreeViewUI.h"
#include "ui/controls/WebBrowserUI.h"
#include "ui/controls/WkeUI.h"
#include "ui/core/ControlFactory.h"

namespace Dovra {
namespace {

// One template serves as the creator for each class in the list below. Its return type is
// CControlUI* whatever the argument, so the instantiations share one signature and can be passed
// to RegisterControl as plain function pointers. Control must derive from CControlUI and have a
// default constructor, or its line does not compile.
template <typename Control>
CControlUI* Create() {
  // The object is returned as a raw pointer and nothing here keeps it, so its lifetime is up to
  // whoever called the creator.
  return new Control;
}

struct ControlsRegistration {
  // Works on the factory it is given and keeps no state of its own, because it can run more than
  // once. It is static so that its address fits a plain function pointer.
  static void Register(CControlFactory* factory) {
    // The string is the lookup key and the template argument the class built for it. The compiler
    // does not compare the two: L"CLabelUI" beside Create<CEditUI> would compile and build an
    // edit. A new control needs its header included above and a line here.
    factory->RegisterControl(L"CButtonUI", &Create<CButtonUI>);
    factory->RegisterControl(L"CLabelUI", &Create<CLabelUI>);
    factory->RegisterControl(L"COptionUI", &Create<COptionUI>);
    factory->RegisterControl(L"CCheckBoxUI", &Create<CCheckBoxUI>);
    factory->RegisterControl(L"CTextUI", &Create<CTextUI>);
    factory->RegisterControl(L"CEditUI", &Create<CEditUI>);
    factory->RegisterControl(L"CDateTimeUI", &Create<CDateTimeUI>);
    factory->RegisterControl(L"CIPAddressUI", &Create<CIPAddressUI>);
    factory->RegisterControl(L"CHotKeyUI", &Create<CHotKeyUI>);
    factory->RegisterControl(L"CAnimationTabLayoutUI", &Create<CAnimationTabLayoutUI>);
    factory->RegisterControl(L"CFadeButtonUI", &Create<CFadeButtonUI>);
    factory->RegisterControl(L"CProgressUI", &Create<CProgressUI>);
    factory->RegisterControl(L"CSliderUI", &Create<CSliderUI>);
    factory->RegisterControl(L"CGroupBoxUI", &Create<CGroupBoxUI>);
    factory->RegisterControl(L"CRollTextUI", &Create<CRollTextUI>);
    factory->RegisterControl(L"CColorPaletteUI", &Create<CColorPaletteUI>);
    factory->RegisterControl(L"CRingUI", &Create<CRingUI>);
    factory->RegisterControl(L"CActiveXUI", &Create<CActiveXUI>);
    factory->RegisterControl(L"CFlashUI", &Create<CFlashUI>);
    factory->RegisterControl(L"CWebBrowserUI", &Create<CWebBrowserUI>);
    factory->RegisterControl(L"CWkeUI", &Create<CWkeUI>);
    factory->RegisterControl(L"CCefUI", &Create<CCefUI>);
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

// The bool exists for the call in its initialiser, which runs while the program's globals are
// being set up. The language sets no order between the initialisers of different source files, so
// this line must not depend on another file's globals being ready.
[[maybe_unused]] const bool g_registered = CControlFactory::AddRegistration(&ControlsRegistration::Register);

}  // namespace
}  // namespace Dovra
