/*
 * Sorts events by how each case leaves the switch: a return ends the event here, a break lets the
 * label's handler at the bottom see it too. Whether the native window is open, and how it opens,
 * comes from the derived control through the virtual methods, so no window handle is kept here.
 */
#include "ui/controls/NativeInputUI.h"

#include "ui/controls/ButtonUI.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

void CNativeInputUI::HandleEvent(ControlEvent& event) {
  if (HandOnMouseEvent(event, parent_, [&] { CLabelUI::HandleEvent(event); })) return;
  const bool enabled = IsEnabled();
  switch (event.type) {
    case kEventSetCursor:
      if (!enabled) break;
      ::SetCursor(::LoadCursorW(nullptr, IDC_IBEAM));
      return;
    case kEventWindowSize:
      // The focus comes back after the coming layout.
      if (HasNativeWindow() && manager_ != nullptr) manager_->RequestFocus(this);
      break;
    case kEventScrollWheel:
      if (HasNativeWindow()) return;
      break;
    case kEventSetFocus:
      if (!enabled) break;
      // A focus event that arrives while the window is open ends here, so a second window is not
      // opened over the first.
      if (HasNativeWindow()) return;
      OpenOnFocus();
      break;
    case kEventKillFocus:
      if (enabled) Invalidate();
      break;
    case kEventButtonDown:
    case kEventDblClick:
    case kEventRButtonDown:
      if (!enabled) return;
      if (manager_ != nullptr) manager_->ReleaseMouseCapture();
      OnPress(event);
      return;
    case kEventMouseMove:
    case kEventButtonUp:
    case kEventContextMenu:
      return;
    case kEventMouseEnter:
    case kEventMouseLeave:
      if (OnHover(event, enabled)) return;
      break;
    default:
      break;
  }
  CLabelUI::HandleEvent(event);
}

void CNativeInputUI::PaintStateImage(HDC dc, UINT& state, const StateImages& images) {
  if (IsFocused()) {
    // The focused and disabled bits are taken afresh from the control; the other bits, such as
    // hot, stay as the caller passed them.
    state |= kButtonFocused;
  } else {
    state &= ~UINT{kButtonFocused};
  }
  if (!IsEnabled()) {
    state |= kButtonDisabled;
  } else {
    state &= ~UINT{kButtonDisabled};
  }
  images.Paint(*this, dc, images.Pick(state, StateImages::Order::kFocusedFirst));
}

}  // namespace Dovra
