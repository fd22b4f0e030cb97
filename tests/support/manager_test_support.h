// Test doubles for the paint manager and window tests: controls that log
// what the manager does to them, a host window that routes its messages to
// a manager, a listener that logs notifications, and the message-pumping
// wait (message_pump.h) under the names the UI tests use.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/message_pump.h"
#include "ui/core/ControlUI.h"
#include "ui/core/PaintManagerUI.h"
#include "ui/core/VerticalLayoutUI.h"
#include "ui/core/WindowWnd.h"

namespace Dovra {
namespace test {

// An ordered record of what happened, as short texts such as
// "paint:a", "event:a:13", "notify:windowinit:root".
class EventLog {
 public:
  void Add(const std::string& entry) { entries_.push_back(entry); }
  const std::vector<std::string>& entries() const { return entries_; }
  void Clear() { entries_.clear(); }
  // Entries that start with prefix, in order.
  std::vector<std::string> With(const std::string& prefix) const;
  // Index of the first entry equal to text, -1 when absent.
  int IndexOf(const std::string& text) const;

 private:
  std::vector<std::string> entries_;
};

std::string Narrow(const StringW& text);

// A control of kind Base that records the type of every event reaching its
// handler, then handles it as Base does.
template <class Base>
class EventRecorder : public Base {
 public:
  void HandleEvent(ControlEvent& event) override {
    types.push_back(event.type);
    Base::HandleEvent(event);
  }
  std::vector<int> types;
};

// A leaf control that logs its events ("event:<name>:<kind>"), paints
// ("paint:<name>", "postpaint:<name>"), positions ("pos:<name>") and
// activation ("activate:<name>"), and can pose as another class.
class ProbeControl : public CControlUI {
 public:
  ProbeControl(EventLog* log, const wchar_t* name, UINT flags = 0, const wchar_t* className = L"Probe");
  ~ProbeControl() override;

  StringW GetClassName() const override { return className_; }
  UINT GetControlFlags() const override { return flags_; }
  bool Activate() override;
  void HandleEvent(ControlEvent& event) override;
  void SetPos(const RECT& rc, bool invalidate = true) override;
  bool PaintContent(HDC dc, const RECT& paint, CControlUI* stop) override;
  void PostPaint(HDC dc, const RECT& paint) override;

  // Every event received, oldest first.
  const std::vector<ControlEvent>& events() const { return events_; }
  std::vector<int> EventKinds() const;
  void ClearEvents() { events_.clear(); }

  static int destroyed;  // Destructor count, for release checks.

 private:
  EventLog* log_;
  UINT flags_;
  StringW className_;
  std::vector<ControlEvent> events_;
};

// A vertical layout that logs its positioning ("pos:<name>").
class ProbeLayout : public CVerticalLayoutUI {
 public:
  ProbeLayout(EventLog* log, const wchar_t* name);
  void SetPos(const RECT& rc, bool invalidate = true) override;

 private:
  EventLog* log_;
};

// Logs "notify:<type>:<sender name or null>".
class LogListener : public INotifyUI {
 public:
  LogListener(EventLog* log, const char* tag = "notify") : log_(log), tag_(tag) {}
  void Notify(Notification& msg) override;
  std::vector<Notification> received;

 private:
  EventLog* log_;
  std::string tag_;
};

// A plain top-level window whose messages go to its own manager first.
// STM_SETIMAGE and WM_DPI_RESCALED are recorded.
class HostWindow : public CWindowWnd {
 public:
  HostWindow() = default;
  ~HostWindow() override;

  // Creates the window shown without activation at (x, y) and binds the
  // manager; false when the window cannot be made.
  bool Open(int width, int height, int x = 40, int y = 40, DWORD exStyle = 0);
  void Destroy();

  const wchar_t* WindowClassName() const override { return L"DovraTestHost"; }
  LRESULT ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

  CPaintManagerUI manager;
  std::vector<HBITMAP> images;  // Bitmaps received with STM_SETIMAGE (owned).
  int dpiRescaled = 0;
  std::function<void(UINT, WPARAM, LPARAM)> onMessage;  // Sees every message first.
};

using test_support::PumpMessages;
using test_support::PumpUntil;
// Sets or clears a key in this thread's keyboard state (seen by GetKeyState).
void SetKeyDown(int virtualKey, bool down);

}  // namespace test
}  // namespace Dovra
