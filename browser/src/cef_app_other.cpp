/*
 * Gives the remaining sub-processes an application object that adds only log lines to the common
 * base.
 */
#include "browser/src/cef_app_other.h"

#include "include/base/cef_logging.h"

namespace ppx {
namespace easy_cef {

CefAppOther::CefAppOther() { LOG(INFO) << "ppx::easy_cef::CefAppOther::CefAppOther"; }

CefAppOther::~CefAppOther() { LOG(INFO) << "ppx::easy_cef::CefAppOther::~CefAppOther"; }

}  // namespace easy_cef
}  // namespace ppx
