/*
 * Turns class names into new controls through a map from lower-cased name to create function. The
 * constructor fills the map with the core classes, then replays the list of library registrations.
 * That list lives outside the factory, so it survives Release and the next GetInstance builds from
 * it again.
 */
#include "ui/core/ControlFactory.h"

#include <vector>

#include "ui/core/ControlUI.h"

// The classes of this library register here; the controls library registers
// its own classes through RegisterControl.
#include "ui/core/ChildLayoutUI.h"
#include "ui/core/ContainerUI.h"
#include "ui/core/GifAnimUI.h"
#include "ui/core/HorizontalLayoutUI.h"
#include "ui/core/PlaceHolderUI.h"
#include "ui/core/RichEditUI.h"
#include "ui/core/ScrollBarUI.h"
#include "ui/core/TabLayoutUI.h"
#include "ui/core/TileLayoutUI.h"
#include "ui/core/VerticalLayoutUI.h"

namespace Dovra {

namespace {

// Null before any static initialiser runs, so AddRegistration can test it that early.
CControlFactory* g_factory = nullptr;

// The other libraries' registrations. Added from static initialisers of other
// translation units, hence built on first use.
std::vector<RegisterControlsFunction>& Registrations() {
  static std::vector<RegisterControlsFunction> registrations;
  return registrations;
}

template <typename Control>
CControlUI* Create() {
  return new Control;
}

ppx::base::StringW Lowered(const ppx::base::StringW& name) {
  ppx::base::StringW key = name;
  key.MakeLower();
  return key;
}

}  // namespace

CControlFactory::CControlFactory() {
  RegisterControl(L"CControlUI", &Create<CControlUI>);
  RegisterControl(L"CContainerUI", &Create<CContainerUI>);
  RegisterControl(L"CScrollBarUI", &Create<CScrollBarUI>);
  RegisterControl(L"CGifAnimUI", &Create<CGifAnimUI>);
  RegisterControl(L"CChildLayoutUI", &Create<CChildLayoutUI>);
  RegisterControl(L"CHorizontalLayoutUI", &Create<CHorizontalLayoutUI>);
  RegisterControl(L"CPlaceHolderUI", &Create<CPlaceHolderUI>);
  RegisterControl(L"CTabLayoutUI", &Create<CTabLayoutUI>);
  RegisterControl(L"CTileLayoutUI", &Create<CTileLayoutUI>);
  RegisterControl(L"CVerticalLayoutUI", &Create<CVerticalLayoutUI>);
  RegisterControl(L"CRichEditUI", &Create<CRichEditUI>);
  // g_factory is still unset here, so a registration must use the pointer it is given; calling
  // GetInstance would start building another factory. Core names are already in the map and win
  // over duplicates.
  for (RegisterControlsFunction registration : Registrations()) registration(this);
}

CControlFactory::~CControlFactory() = default;

CControlFactory* CControlFactory::GetInstance() {
  if (g_factory == nullptr) g_factory = new CControlFactory;
  return g_factory;
}

bool CControlFactory::AddRegistration(RegisterControlsFunction registration) {
  if (registration == nullptr) return false;
  Registrations().push_back(registration);
  // A live factory has already replayed the list, so a late registration is run on it directly.
  if (g_factory != nullptr) registration(g_factory);
  return true;
}

void CControlFactory::Release() {
  delete g_factory;
  g_factory = nullptr;
}

CControlUI* CControlFactory::CreateControl(const ppx::base::StringW& class_name) {
  const auto found = classes_.find(Lowered(class_name));
  // RegisterControl accepts a null function, which counts as an unknown name here.
  if (found == classes_.end() || found->second == nullptr) return nullptr;
  return found->second();
}

void CControlFactory::RegisterControl(const ppx::base::StringW& class_name, CreateControlFunction create) {
  // emplace leaves an existing key alone: after "CButtonUI", registering "cbuttonui" changes
  // nothing.
  classes_.emplace(Lowered(class_name), create);
}

}  // namespace Dovra
