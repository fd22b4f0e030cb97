// The native edit window that a CEditUI opens over itself while it has the
// keyboard focus: a superclass of the system "Edit" class ("EditWnd"). It
// copies every change of its text into the owner and closes itself when it
// loses the focus; it deletes itself when destroyed and clears the owner's
// pointer to it. UI thread only.
#pragma once

#include <windows.h>

#include "base/scoped_gdi.h"
#include "ui/core/WindowWnd.h"

namespace Dovra {

class CEditUI;

class CEditWnd : public CWindowWnd {
 public:
  // Creates the window over the owner, fills it from the owner's settings
  // and focuses it. Null when the window cannot be created.
  static CEditWnd* Open(CEditUI* owner);

  // The owner's rectangle less its text padding, as high as the font and
  // centred, clipped to every ancestor; empty when an ancestor is hidden.
  RECT CalcPos() const;
  // The owner is going away: the window no longer touches it.
  void Detach() { owner_ = nullptr; }

  const wchar_t* WindowClassName() const override { return L"EditWnd"; }
  const wchar_t* SuperclassName() const override { return L"Edit"; }
  LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnWindowDestroyed(HWND window) override;

 private:
  CEditWnd() = default;
  ~CEditWnd() override;

  bool Init(CEditUI* owner);

  LRESULT OnCtlColor(HDC dc);
  void OnTextChanged();

  CEditUI* owner_ = nullptr;
  ppx::base::ScopedBrush brush_;  // A pattern brush when the background is translucent.
  bool initialised_ = false;
  // The window exists: from now on its destruction deletes this object
  // (before, a failed creation leaves the deletion to Open).
  bool created_ = false;
};

}  // namespace Dovra
