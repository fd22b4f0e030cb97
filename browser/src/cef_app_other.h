// The application object of the engine's other sub-processes (GPU, utility):
// nothing of its own.
#pragma once

#include "browser/src/cef_app_base.h"

namespace ppx {
namespace easy_cef {

class CefAppOther : public CefAppBase {
 public:
  CefAppOther();
  ~CefAppOther() override;

 private:
  IMPLEMENT_REFCOUNTING(CefAppOther);
};

}  // namespace easy_cef
}  // namespace ppx
