/*
 * Routes a notification to a member-function handler found in static tables. NotifyPump offers it
 * first to the pumps registered under its virtual window name, then to this pump. For each pump
 * LoopDispatch walks the map chain through the base links, and FindHandler picks at most one entry
 * per map.
 */
#include "ui/core/NotifyPump.h"

#include "ui/core/ControlUI.h"
#include "ui/core/PaintManagerUI.h"

namespace Dovra {

namespace {

const NotifyMapEntry kNoEntries[] = {NotifyMapEnd()};

}  // namespace

const NotifyMap CNotifyPump::kNotifyMap = {nullptr, kNoEntries};

const NotifyMapEntry* CNotifyPump::FindHandler(const NotifyMapEntry* entries, const Notification& msg) {
  if (entries == nullptr) return nullptr;
  const StringW sender = msg.sender != nullptr ? msg.sender->GetName() : StringW();
  const NotifyMapEntry* fallback = nullptr;
  // A named match wins at once, wherever it stands; among unnamed entries of the same type the
  // last one wins. A null sender has an empty name, so it can only reach unnamed entries.
  for (const NotifyMapEntry* entry = entries; entry->kind != kNotifyMapEnd; ++entry) {
    if (msg.type != entry->type) continue;
    const bool anyControl = entry->controlName == nullptr || entry->controlName[0] == L'\0';
    if (anyControl) {
      fallback = entry;
    } else if (sender == entry->controlName) {
      return entry;
    }
  }
  return fallback;
}

bool CNotifyPump::LoopDispatch(Notification& msg) {
  for (const NotifyMap* map = GetMessageMap(); map != nullptr; map = map->base) {
    const NotifyMapEntry* entry = FindHandler(map->entries, msg);
    if (entry == nullptr) continue;
    switch (entry->kind) {
      case kNotifyWithParams:
        // A matched entry without a handler ends the walk: base maps are not tried.
        if (entry->onParams == nullptr) return false;
        (this->*entry->onParams)(msg.wParam, msg.lParam);
        return true;
      case kNotifyWithMessage:
        if (entry->onMessage == nullptr) return false;
        (this->*entry->onMessage)(msg);
        return true;
      default:
        return false;
    }
  }
  return false;
}

void CNotifyPump::NotifyPump(Notification& msg) {
  if (!msg.virtualWnd.IsEmpty()) {
    for (const auto& item : virtualWnds_) {
      // Registration is case-sensitive but this match is not, so "Page" and "page" may both be
      // tried, in key order, until one handles the message.
      if (item.first.CompareNoCase(msg.virtualWnd) != 0) continue;
      if (static_cast<CNotifyPump*>(item.second)->LoopDispatch(msg)) return;
    }
  }
  LoopDispatch(msg);
}

bool CNotifyPump::AddVirtualWnd(const StringW& name, CNotifyPump* pump) {
  if (name.IsEmpty() || pump == nullptr || virtualWnds_.Find(name) != nullptr) return false;
  return virtualWnds_.Set(name, pump);
}

bool CNotifyPump::RemoveVirtualWnd(const StringW& name) { return virtualWnds_.Remove(name); }

}  // namespace Dovra
