// A node of a page's document as the renderer's handlers see it; the engine
// reports no focused-node changes, so only the type exists.
#ifndef CEF_INCLUDE_CEF_DOM_H_
#define CEF_INCLUDE_CEF_DOM_H_

#include "include/cef_base.h"

class CefDOMNode : public virtual CefBase {
 public:
  virtual bool IsEditable() = 0;
  virtual CefString GetName() = 0;
};

#endif  // CEF_INCLUDE_CEF_DOM_H_
