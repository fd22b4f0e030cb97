// Registers the classes of this library with the control factory, so that
// layout elements ("Label", "Button", ...) create them. The list is handed to
// the factory once, which runs it for every factory it makes (also after a
// release). The library is linked whole, which keeps this object.
#include "ui/controls/ActiveXUI.h"
#include "ui/controls/ButtonUI.h"
#include "ui/controls/CefUI.h"
#include "ui/controls/CheckBoxUI.h"
#include "ui/controls/FlashUI.h"
#include "ui/controls/LabelUI.h"
#include "ui/controls/OptionUI.h"
#include "ui/controls/TextUI.h"
#include "ui/controls/WebBrowserUI.h"
#include "ui/controls/WkeUI.h"
#include "ui/core/ControlFactory.h"

namespace Dovra {
namespace {

template <typename Control>
CControlUI* Create() {
  return new Control;
}

struct ControlsRegistration {
  static void Register(CControlFactory* factory) {
    factory->RegisterControl(L"CButtonUI", &Create<CButtonUI>);
    factory->RegisterControl(L"CLabelUI", &Create<CLabelUI>);
    factory->RegisterControl(L"COptionUI", &Create<COptionUI>);
    factory->RegisterControl(L"CCheckBoxUI", &Create<CCheckBoxUI>);
    factory->RegisterControl(L"CTextUI", &Create<CTextUI>);
    factory->RegisterControl(L"CActiveXUI", &Create<CActiveXUI>);
    factory->RegisterControl(L"CFlashUI", &Create<CFlashUI>);
    factory->RegisterControl(L"CWebBrowserUI", &Create<CWebBrowserUI>);
    factory->RegisterControl(L"CWkeUI", &Create<CWkeUI>);
    factory->RegisterControl(L"CCefUI", &Create<CCefUI>);
  }
};

[[maybe_unused]] const bool g_registered = CControlFactory::AddRegistration(&ControlsRegistration::Register);

}  // namespace
}  // namespace Dovra
