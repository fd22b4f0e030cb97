// A shell for a browser control that keeps only its two attributes; the
// launcher shows its browser through the placeholder control instead.
// Layout element "Cef"; its class name and interface answers are the
// control base's ("Control"). UI thread only.
#pragma once

#include "ui/core/ControlUI.h"

namespace Dovra {

class CCefUI : public CControlUI {
 public:
  CCefUI();
  ~CCefUI() override;

  // "url" and "errorpageurl" (with case) are stored; others go to the base.
  void SetAttribute(const StringW& name, const StringW& value) override;

  StringW GetUrl() const { return url_; }
  StringW GetErrorPageUrl() const { return errorPageUrl_; }

 private:
  StringW url_;
  StringW errorPageUrl_;
};

}  // namespace Dovra
