// The base of the controls that open a native window over themselves while
// they have the focus (edit, date-time, hot key). Its HandleEvent does what
// all of them do alike: mouse events of a control that does not take the
// mouse go to its parent, an enabled control shows the I-beam, a resize
// keeps the focus on a control whose window is open, the wheel is left to
// an open window, a press releases the mouse capture, and moves, releases
// and context menus stop here. Each control says how its window opens and
// how it shows hot; the base also closes the window of a control being
// destroyed and paints the state images. UI thread only.
#pragma once

#include "ui/controls/LabelUI.h"
#include "ui/core/StateImages.h"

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

  // For the destructor: the open window lets go of its owner and closes
  // later (it may be inside one of its own messages that reached the
  // destructor); window is cleared.
  template <typename Window>
  static void CloseDetached(Window*& window) {
    if (window == nullptr) return;
    window->Detach();
    HWND native = window->GetHWND();
    window = nullptr;
    ::ShowWindow(native, SW_HIDE);
    ::PostMessageW(native, WM_CLOSE, 0, 0);
  }

  // The state image: disabled, focused or hot (in that order, with the
  // focused and disabled bits of state brought up to date), else or when it
  // cannot be drawn the normal one.
  void PaintStateImage(HDC dc, UINT& state, const StateImages& images);

  // The state images an input takes from its attributes: no pushed one.
  static constexpr unsigned kInputImages =
      StateImages::kNormal | StateImages::kHot | StateImages::kFocused | StateImages::kDisabled;
};

}  // namespace Dovra
