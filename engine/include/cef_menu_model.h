// The items of a context menu, as a handler may change them before it shows.
#ifndef CEF_INCLUDE_CEF_MENU_MODEL_H_
#define CEF_INCLUDE_CEF_MENU_MODEL_H_

#include "include/cef_base.h"

class CefMenuModel : public virtual CefBase {
 public:
  // Removes every item: no menu is shown.
  virtual bool Clear() = 0;
  virtual int GetCount() = 0;
  virtual bool AddSeparator() = 0;
  virtual bool AddItem(int command_id, const CefString& label) = 0;
  virtual bool Remove(int command_id) = 0;
  virtual int GetCommandIdAt(int index) = 0;
  virtual CefString GetLabelAt(int index) = 0;
};

#endif  // CEF_INCLUDE_CEF_MENU_MODEL_H_
