// Dispatches framework notifications through static tables that map a
// notification type and control name to a member function:
//
//   class CMyDlg : public WindowImplBase {
//     ...
//     void OnSelect(Notification& msg);
//     void OnTick(WPARAM wParam, LPARAM lParam);
//     static const NotifyMapEntry kEntries[];
//     static const NotifyMap kMap;
//     const NotifyMap* GetMessageMap() const override { return &kMap; }
//   };
//   const NotifyMapEntry CMyDlg::kEntries[] = {
//       NotifyEntry(L"selectchanged", L"opt_a", &CMyDlg::OnSelect),
//       NotifyEntry(L"timer", L"", &CMyDlg::OnTick),
//       NotifyMapEnd(),
//   };
//   const NotifyMap CMyDlg::kMap = {&WindowImplBase::kNotifyMap, CMyDlg::kEntries};
//
// A type with an empty control name answers any control that has no entry
// of its own. A pump may hand notifications of a virtual window (Control's
// "virtualwnd") to a sub-pump registered under that name.
#pragma once

#include <windows.h>

#include "base/string_w.h"
#include "ui/core/NamedPtrMap.h"

namespace Dovra {

struct Notification;
class CNotifyPump;

enum NotifyHandlerKind : int {
  kNotifyMapEnd = 0,
  kNotifyWithParams = 1,   // Handler takes (wParam, lParam).
  kNotifyWithMessage = 2,  // Handler takes the Notification.
};

using NotifyMessageHandler = void (CNotifyPump::*)(Notification& msg);
using NotifyParamsHandler = void (CNotifyPump::*)(WPARAM wParam, LPARAM lParam);

// One row of a notification map.
struct NotifyMapEntry {
  const wchar_t* type;
  const wchar_t* controlName;  // Empty: any control.
  int kind;                    // A NotifyHandlerKind.
  NotifyMessageHandler onMessage;
  NotifyParamsHandler onParams;
};

struct NotifyMap {
  const NotifyMap* base;  // The base class's map, null for the root.
  const NotifyMapEntry* entries;
};

template <class T>
NotifyMapEntry NotifyEntry(const wchar_t* type, const wchar_t* controlName,
                           void (T::*handler)(Notification&)) {
  return NotifyMapEntry{type, controlName, kNotifyWithMessage, static_cast<NotifyMessageHandler>(handler),
                        nullptr};
}

template <class T>
NotifyMapEntry NotifyEntry(const wchar_t* type, const wchar_t* controlName,
                           void (T::*handler)(WPARAM, LPARAM)) {
  return NotifyMapEntry{type, controlName, kNotifyWithParams, nullptr,
                        static_cast<NotifyParamsHandler>(handler)};
}

inline NotifyMapEntry NotifyMapEnd() { return NotifyMapEntry{L"", L"", kNotifyMapEnd, nullptr, nullptr}; }

class CNotifyPump {
 public:
  CNotifyPump() = default;
  CNotifyPump(const CNotifyPump&) = delete;
  CNotifyPump& operator=(const CNotifyPump&) = delete;
  virtual ~CNotifyPump() = default;

  // A notification with a virtual-window name goes first to the sub-pumps
  // registered under that name (any letter case), then to this pump.
  void NotifyPump(Notification& msg);
  // The first map (this class's, then its bases') with a handler runs it.
  bool LoopDispatch(Notification& msg);
  // The entry for the type and the sender's name, else the type's entry
  // for any control (the last one), else null.
  static const NotifyMapEntry* FindHandler(const NotifyMapEntry* entries, const Notification& msg);

  // Sub-pumps are borrowed; a name holds one pump.
  bool AddVirtualWnd(const StringW& name, CNotifyPump* pump);
  bool RemoveVirtualWnd(const StringW& name);

  virtual const NotifyMap* GetMessageMap() const { return &kNotifyMap; }
  static const NotifyMap kNotifyMap;  // Empty.

 private:
  CNamedPtrMap virtualWnds_;  // Name -> CNotifyPump.
};

}  // namespace Dovra
