/*
 * Keeps the two browser addresses a layout supplies and hands any other attribute on to the
 * control base.
 */
#include "ui/controls/CefUI.h"

namespace Dovra {

CCefUI::CCefUI() = default;
CCefUI::~CCefUI() = default;

void CCefUI::SetAttribute(const StringW& name, const StringW& value) {
  if (name == StringW(L"url")) {
    url_ = value;
  } else if (name == StringW(L"errorpageurl")) {
    errorPageUrl_ = value;
  } else {
    CControlUI::SetAttribute(name, value);
  }
}

}  // namespace Dovra
