// A shown host window with a vertical layout as root, for driving the
// controls with real window messages and recording their notifications.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/manager_test_support.h"
#include "ui/core/VerticalLayoutUI.h"

namespace Dovra {
namespace test {

// The control, named (so that notes and look-ups can tell it).
template <typename Control>
Control* Named(Control* control, const wchar_t* name) {
  control->SetName(name);
  return control;
}

// The notifications a control sends as "type:sender:wParam", in order.
class NoteRecorder : public INotifyUI {
 public:
  void Notify(Notification& msg) override;
  // Only the notifications of the controls themselves (no focus, window or
  // timer ones).
  std::vector<std::string> notes;
};

class ControlHost {
 public:
  ControlHost();
  ~ControlHost();

  // Adds a control of that height under the root (before Show).
  template <typename Control>
  Control* Add(Control* control, int height = 40) {
    control->SetFixedHeight(height);
    root_->Add(control);
    return control;
  }
  // Makes the root the window's and lays it out over the client area.
  void Show();

  POINT Center(CControlUI* control) const;
  void Send(UINT message, WPARAM wParam, POINT point);
  void Press(POINT point) { Send(WM_LBUTTONDOWN, MK_LBUTTON, point); }
  void Move(POINT point, WPARAM buttons = MK_LBUTTON) { Send(WM_MOUSEMOVE, buttons, point); }
  void Release(POINT point) { Send(WM_LBUTTONUP, 0, point); }
  void Click(CControlUI* control) {
    Press(Center(control));
    Release(Center(control));
  }
  void Key(WPARAM key);

  CPaintManagerUI& manager() { return window_.manager; }
  HWND hwnd() const { return window_.GetHWND(); }
  std::vector<std::string>& notes() { return recorder_.notes; }
  CVerticalLayoutUI* root() { return root_; }

 private:
  HostWindow window_;
  CVerticalLayoutUI* root_;  // owned by the manager once shown
  bool shown_ = false;
  NoteRecorder recorder_;
};

}  // namespace test
}  // namespace Dovra
