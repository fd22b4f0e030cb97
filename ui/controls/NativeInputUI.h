// The base of the controls that open a native window over themselves while
// they have the focus (edit, date-time, hot key). Its HandleEvent does what
// all of them do alike: mouse events of a control that does not take the
// mouse go to its parent, an enabled control shows the I-beam, a resize
// keeps the focus on a control whose window is open, the wheel is left to
// an open window, a press releases the mouse capture, and moves, releases
// and context menus stop here. Each control says how its window opens and
// how it shows hot. UI thread only.
#pragma once

#include "ui/controls/LabelUI.h"

namespace Dovra {

class CNativeInputUI : public CLabelUI {
 public:
  void HandleEvent(ControlEvent& event) override;

 protected:
  // True while the native window is open.
  virtual bool HasNativeWindow() const = 0;
  // The focus arrived on the enabled control while no window is open; the
  // label sees the event afterwards.
  virtual void OpenOnFocus() = 0;
  // A button down, double click or right button down on the enabled
  // control, after the mouse capture was released; nothing follows.
  virtual void OnPress(const ControlEvent& event) = 0;
  // Mouse enter or leave; true when the event ends here, false to hand it
  // to the label.
  virtual bool OnHover(const ControlEvent& event, bool enabled) = 0;
};

}  // namespace Dovra
