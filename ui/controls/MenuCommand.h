// The record a clicked leaf menu item posts to the window that owns the menu:
// message kMenuCommandMessage (WM_USER+121) with the record in wParam and the
// clicked CMenuElementUI in lParam (valid only while its menu exists).
//
// Any program can post that message number with any wParam, so the receiving
// window never dereferences wParam itself: TakeMenuCommand hands over a
// record only when this process's menu issued it and it was not taken
// before. Each record is freed exactly once, by its new owner.
//
// UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>

namespace Dovra {

constexpr UINT kMenuCommandMessage = WM_USER + 121;  // 0x479

struct MenuCommand {
  wchar_t name[256];       // The item's control name, zero-terminated.
  wchar_t userData[1024];  // The item's user data, zero-terminated.
  wchar_t text[1024];      // The item's text, zero-terminated.
  int32_t checked;         // Check state after the click: 1 checked, 0 not.
};

// A zeroed record registered as live; the menu item fills and posts it.
MenuCommand* IssueMenuCommand();
// Frees a live record whose post failed.
void DiscardMenuCommand(MenuCommand* record);

// The receiving side: the record behind a kMenuCommandMessage's wParam, now
// owned by the caller; null (with a "Dovra: " debugger line) for a value that
// is not a live record of this process's menus.
std::unique_ptr<MenuCommand> TakeMenuCommand(WPARAM wParam);

}  // namespace Dovra
