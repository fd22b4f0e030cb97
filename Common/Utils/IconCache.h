// Icons loaded from .ico files, kept for the life of the process. UI thread
// only.
#pragma once

#include <windows.h>

#include "base/string_w.h"

namespace ppx {

// The icon of the file at the system's large-icon size (rounded up to a
// multiple of 16), loaded once per path; null when it cannot be loaded (a
// failed load is tried again on the next call). The icons are never
// destroyed: callers borrow them.
HICON LoadCachedIcon(const base::StringW& path);

}  // namespace ppx
