/*
 * Implements the host window that control tests share: it owns the root layout until Show hands it
 * to the manager, turns keys and mouse actions into synchronous window messages, and records
 * selected notifications as strings.
 */
#include "controls_test_support.h"

#include <gtest/gtest.h>

namespace Dovra {
namespace test {

void NoteRecorder::Notify(Notification& msg) {
  static const wchar_t* const kKept[] = {L"click", L"selectchanged", L"selectclicked", L"checkclick",
                                         L"link",  L"menu",          L"textchanged",   L"return"};
  for (const wchar_t* kept : kKept) {
    if (msg.type == StringW(kept)) {
      notes.push_back(Narrow(msg.type) + ":" + (msg.sender ? Narrow(msg.sender->GetName()) : "null") + ":" +
                      std::to_string(msg.wParam));
      return;
    }
  }
}

ControlHost::ControlHost() : root_(new CVerticalLayoutUI) {
  EXPECT_TRUE(window_.Open(300, 240));
  window_.manager.AddNotifyListener(&recorder_);
}

ControlHost::~ControlHost() {
  window_.manager.RemoveNotifyListener(&recorder_);
  // The manager frees a root it was given, so deleting it after Show would free it twice.
  if (!shown_) delete root_;
}

void ControlHost::Show() {
  window_.manager.SetRootControl(root_);
  shown_ = true;
  // Positions the root directly, so that controls have rectangles before the first paint.
  root_->SetPos(RECT{0, 0, 300, 240});
}

POINT ControlHost::Center(CControlUI* control) const {
  const RECT& rc = control->GetPos();
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

void ControlHost::Send(UINT message, WPARAM wParam, POINT point) {
  ::SendMessageW(hwnd(), message, wParam, MAKELPARAM(point.x, point.y));
}

void ControlHost::Key(WPARAM key) {
  ::SendMessageW(hwnd(), WM_KEYDOWN, key, 1);
  ::SendMessageW(hwnd(), WM_KEYUP, key, 0xC0000001);
}

}  // namespace test
}  // namespace Dovra
