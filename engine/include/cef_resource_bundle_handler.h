// Localised strings and packed resources of the engine; the engine asks for
// none, so an application's handler is never called.
#ifndef CEF_INCLUDE_CEF_RESOURCE_BUNDLE_HANDLER_H_
#define CEF_INCLUDE_CEF_RESOURCE_BUNDLE_HANDLER_H_

#include "include/cef_base.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

class CefResourceBundleHandler : public virtual CefBase {
 public:
  virtual bool GetLocalizedString(int string_id, CefString& string) { return false; }
  virtual bool GetDataResource(int resource_id, void*& data, size_t& data_size) { return false; }
};

#pragma GCC diagnostic pop

#endif  // CEF_INCLUDE_CEF_RESOURCE_BUNDLE_HANDLER_H_
