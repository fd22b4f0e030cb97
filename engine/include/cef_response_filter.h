// Rewriting of response bodies; the engine applies none.
#ifndef CEF_INCLUDE_CEF_RESPONSE_FILTER_H_
#define CEF_INCLUDE_CEF_RESPONSE_FILTER_H_

#include "include/cef_base.h"

class CefResponseFilter : public virtual CefBase {};

#endif  // CEF_INCLUDE_CEF_RESPONSE_FILTER_H_
