/*
 * The probe controls write each traced call to a shared EventLog before passing it to the real
 * base class, so a call's own entry stands ahead of whatever the base call sets off. HostWindow
 * shows a message to its onMessage hook, then to its manager, and last to the default window
 * handling. The log is held by raw pointer, so it must outlive the probes and listeners that write
 * to it.
 */
#include "tests/support/manager_test_support.h"

#include "base/encoding.h"

namespace Dovra {
namespace test {

std::vector<std::string> EventLog::With(const std::string& prefix) const {
  std::vector<std::string> found;
  for (const std::string& entry : entries_) {
    // An entry shorter than the prefix just does not match.
    if (entry.compare(0, prefix.size(), prefix) == 0) found.push_back(entry);
  }
  return found;
}

int EventLog::IndexOf(const std::string& text) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i] == text) return static_cast<int>(i);
  }
  return -1;
}

std::string Narrow(const StringW& text) { return ppx::base::WideToUtf8(text).GetData(); }

// Runs on through the whole process and is not reset here, so compare it with a value taken
// earlier.
int ProbeControl::destroyed = 0;

ProbeControl::ProbeControl(EventLog* log, const wchar_t* name, UINT flags, const wchar_t* className)
    : log_(log), flags_(flags), className_(className) {
  SetName(name);
}

ProbeControl::~ProbeControl() { ++destroyed; }

bool ProbeControl::Activate() {
  log_->Add("activate:" + Narrow(GetName()));
  return CControlUI::Activate();
}

void ProbeControl::HandleEvent(ControlEvent& event) {
  events_.push_back(event);
  log_->Add("event:" + Narrow(GetName()) + ":" + std::to_string(event.type));
  // The base turns timer, focus and context-menu events into notifications.
  CControlUI::HandleEvent(event);
}

void ProbeControl::SetPos(const RECT& rc, bool invalidate) {
  log_->Add("pos:" + Narrow(GetName()));
  CControlUI::SetPos(rc, invalidate);
}

bool ProbeControl::PaintContent(HDC dc, const RECT& paint, CControlUI* stop) {
  log_->Add("paint:" + Narrow(GetName()));
  return CControlUI::PaintContent(dc, paint, stop);
}

void ProbeControl::PostPaint(HDC dc, const RECT& paint) {
  log_->Add("postpaint:" + Narrow(GetName()));
  CControlUI::PostPaint(dc, paint);
}

std::vector<int> ProbeControl::EventKinds() const {
  std::vector<int> kinds;
  for (const ControlEvent& event : events_) kinds.push_back(event.type);
  return kinds;
}

ProbeLayout::ProbeLayout(EventLog* log, const wchar_t* name) : log_(log) { SetName(name); }

void ProbeLayout::SetPos(const RECT& rc, bool invalidate) {
  log_->Add("pos:" + Narrow(GetName()));
  CVerticalLayoutUI::SetPos(rc, invalidate);
}

void LogListener::Notify(Notification& msg) {
  received.push_back(msg);
  log_->Add(tag_ + ":" + Narrow(msg.type) + ":" +
            (msg.sender != nullptr ? Narrow(msg.sender->GetName()) : "null"));
}

HostWindow::~HostWindow() {
  // The window goes first: DestroyWindow sends messages that ProcessMessage handles with manager,
  // images and onMessage, which still exist during this body.
  Destroy();
  for (HBITMAP bitmap : images) ::DeleteObject(bitmap);
}

bool HostWindow::Open(int width, int height, int x, int y, DWORD exStyle) {
  if (CPaintManagerUI::GetModuleInstance() == nullptr)
    CPaintManagerUI::SetModuleInstance(::GetModuleHandleW(nullptr));
  if (Create(nullptr, L"Dovra test", WS_POPUP | WS_CLIPCHILDREN, exStyle, x, y, width, height) == nullptr) {
    return false;
  }
  manager.BindWindow(GetHWND(), L"test");
  ::ShowWindow(GetHWND(), SW_SHOWNOACTIVATE);
  return true;
}

void HostWindow::Destroy() {
  if (GetHWND() != nullptr) ::DestroyWindow(GetHWND());
}

LRESULT HostWindow::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (onMessage) onMessage(message, wParam, lParam);
  // Taken before the manager sees it. The bitmap now belongs to this window, so the test that sent
  // it must not delete it too.
  if (message == STM_SETIMAGE) {
    images.push_back(reinterpret_cast<HBITMAP>(lParam));
    return 0;
  }
  // Counted but not consumed: the manager still gets the message.
  if (message == WM_DPI_RESCALED) ++dpiRescaled;
  LRESULT result = 0;
  if (manager.HandleWindowMessage(message, wParam, lParam, result)) return result;
  return CWindowWnd::ProcessMessage(message, wParam, lParam);
}

void SetKeyDown(int virtualKey, bool down) {
  BYTE keys[256] = {};
  ::GetKeyboardState(keys);
  // The high bit, 0x80, marks a key as down. The other keys keep the state just read, while this
  // key also loses its toggle bit.
  keys[virtualKey] = down ? 0x80 : 0;
  ::SetKeyboardState(keys);
}

}  // namespace test
}  // namespace Dovra
