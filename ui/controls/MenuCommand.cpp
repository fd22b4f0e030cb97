/*
 * Keeps each issued record in one map, keyed by the record's own address, until someone claims it.
 * Discarding or taking a record removes its entry, so one issue can be claimed at most once.
 */
#include "ui/controls/MenuCommand.h"

#include <map>

#include "base/debug_print.h"

namespace Dovra {

namespace {

// Records issued and not yet taken, owned here until taken or discarded.
std::map<const MenuCommand*, std::unique_ptr<MenuCommand>>& LiveRecords() {
  static std::map<const MenuCommand*, std::unique_ptr<MenuCommand>> records;
  return records;
}

}  // namespace

MenuCommand* IssueMenuCommand() {
  auto record = std::make_unique<MenuCommand>();  // Value-initialised: all zero.
  MenuCommand* raw = record.get();
  LiveRecords()[raw] = std::move(record);
  return raw;
}

void DiscardMenuCommand(MenuCommand* record) { LiveRecords().erase(record); }

std::unique_ptr<MenuCommand> TakeMenuCommand(WPARAM wParam) {
  auto& records = LiveRecords();
  // The cast value is only compared with the keys; nothing is read through it.
  const auto found = records.find(reinterpret_cast<const MenuCommand*>(wParam));
  if (found == records.end()) {
    ppx::base::DebugPrintW(L"Dovra: menu command %p was not issued by this process's menu; ignored.\n",
                           reinterpret_cast<void*>(wParam));
    return nullptr;
  }
  // Ownership moves out first, so the erase destroys only an emptied pointer.
  std::unique_ptr<MenuCommand> record = std::move(found->second);
  records.erase(found);
  return record;
}

}  // namespace Dovra
