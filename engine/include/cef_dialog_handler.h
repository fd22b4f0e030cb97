// File dialogs asked for by a page; the engine's pages ask for none.
#ifndef CEF_INCLUDE_CEF_DIALOG_HANDLER_H_
#define CEF_INCLUDE_CEF_DIALOG_HANDLER_H_

#include "include/cef_base.h"

class CefDialogHandler : public virtual CefBase {};

#endif  // CEF_INCLUDE_CEF_DIALOG_HANDLER_H_
