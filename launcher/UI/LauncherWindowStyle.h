// The window style of the launcher's framework windows (the main window and
// the customer-service window): a popup with a caption and system menu,
// shown at creation, clipping its children and siblings.
#pragma once

#include <windows.h>

constexpr DWORD kLauncherWindowStyle =
    WS_POPUP | WS_BORDER | WS_SYSMENU | WS_CAPTION | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
static_assert(kLauncherWindowStyle == 0x96C80000, "the launcher's windows keep their style");
