#include "ui/core/ControlFactory.h"

#include "ui/core/ControlUI.h"

// The classes of this library register here. A class whose header is not
// part of the build is simply not registered.
#if __has_include("ui/core/ContainerUI.h")
#include "ui/core/ContainerUI.h"
#define DOVRA_HAS_CONTAINER 1
#endif
#if __has_include("ui/core/VerticalLayoutUI.h")
#include "ui/core/VerticalLayoutUI.h"
#define DOVRA_HAS_VERTICAL_LAYOUT 1
#endif
#if __has_include("ui/core/HorizontalLayoutUI.h")
#include "ui/core/HorizontalLayoutUI.h"
#define DOVRA_HAS_HORIZONTAL_LAYOUT 1
#endif
#if __has_include("ui/core/ScrollBarUI.h")
#include "ui/core/ScrollBarUI.h"
#define DOVRA_HAS_SCROLL_BAR 1
#endif
#if __has_include("ui/core/TileLayoutUI.h")
#include "ui/core/TileLayoutUI.h"
#define DOVRA_HAS_TILE_LAYOUT 1
#endif
#if __has_include("ui/core/TabLayoutUI.h")
#include "ui/core/TabLayoutUI.h"
#define DOVRA_HAS_TAB_LAYOUT 1
#endif
#if __has_include("ui/core/ChildLayoutUI.h")
#include "ui/core/ChildLayoutUI.h"
#define DOVRA_HAS_CHILD_LAYOUT 1
#endif
#if __has_include("ui/core/PlaceHolderUI.h")
#include "ui/core/PlaceHolderUI.h"
#define DOVRA_HAS_PLACE_HOLDER 1
#endif
#if __has_include("ui/core/GifAnimUI.h")
#include "ui/core/GifAnimUI.h"
#define DOVRA_HAS_GIF_ANIM 1
#endif
#if __has_include("ui/core/RichEditUI.h")
#include "ui/core/RichEditUI.h"
#define DOVRA_HAS_RICH_EDIT 1
#endif

namespace Dovra {

namespace {

CControlFactory* g_factory = nullptr;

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
#ifdef DOVRA_HAS_CONTAINER
  RegisterControl(L"CContainerUI", &Create<CContainerUI>);
#endif
#ifdef DOVRA_HAS_SCROLL_BAR
  RegisterControl(L"CScrollBarUI", &Create<CScrollBarUI>);
#endif
#ifdef DOVRA_HAS_RICH_EDIT
  RegisterControl(L"CRichEditUI", &Create<CRichEditUI>);
#endif
#ifdef DOVRA_HAS_GIF_ANIM
  RegisterControl(L"CGifAnimUI", &Create<CGifAnimUI>);
#endif
#ifdef DOVRA_HAS_CHILD_LAYOUT
  RegisterControl(L"CChildLayoutUI", &Create<CChildLayoutUI>);
#endif
#ifdef DOVRA_HAS_HORIZONTAL_LAYOUT
  RegisterControl(L"CHorizontalLayoutUI", &Create<CHorizontalLayoutUI>);
#endif
#ifdef DOVRA_HAS_TAB_LAYOUT
  RegisterControl(L"CTabLayoutUI", &Create<CTabLayoutUI>);
#endif
#ifdef DOVRA_HAS_TILE_LAYOUT
  RegisterControl(L"CTileLayoutUI", &Create<CTileLayoutUI>);
#endif
#ifdef DOVRA_HAS_VERTICAL_LAYOUT
  RegisterControl(L"CVerticalLayoutUI", &Create<CVerticalLayoutUI>);
#endif
#ifdef DOVRA_HAS_PLACE_HOLDER
  RegisterControl(L"CPlaceHolderUI", &Create<CPlaceHolderUI>);
#endif
}

CControlFactory::~CControlFactory() = default;

CControlFactory* CControlFactory::GetInstance() {
  if (g_factory == nullptr) g_factory = new CControlFactory;
  return g_factory;
}

void CControlFactory::Release() {
  delete g_factory;
  g_factory = nullptr;
}

CControlUI* CControlFactory::CreateControl(const ppx::base::StringW& class_name) {
  const auto found = classes_.find(Lowered(class_name));
  if (found == classes_.end() || found->second == nullptr) return nullptr;
  return found->second();
}

void CControlFactory::RegisterControl(const ppx::base::StringW& class_name, CreateControlFunction create) {
  classes_.emplace(Lowered(class_name), create);
}

}  // namespace Dovra
