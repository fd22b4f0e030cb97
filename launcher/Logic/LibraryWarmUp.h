// Loads, on a thread of its own, libraries that the start-up will need
// later, so that their loading (under Wine the common controls bring the
// display driver and the theme with them) overlaps the update check's
// network wait instead of following it. Nothing is called in them: each
// one's own start-up step still runs where it always did, and finds the
// library already mapped. The libraries stay loaded for the process's life.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "base/scoped_handle.h"

class LibraryWarmUp {
 public:
  // Starts loading names in order; a name that cannot be loaded is skipped
  // (its own step reports it when it needs it).
  explicit LibraryWarmUp(std::vector<std::wstring> names);
  // Waits for the thread, at most kWaitMs, so that the process never ends
  // in the middle of a load it asked for.
  ~LibraryWarmUp();

  LibraryWarmUp(const LibraryWarmUp&) = delete;
  LibraryWarmUp& operator=(const LibraryWarmUp&) = delete;

  // True when every load has been tried within timeout_ms.
  bool Wait(DWORD timeout_ms) const;

  static constexpr DWORD kWaitMs = 5000;

 private:
  static DWORD WINAPI Run(void* names);

  ppx::base::ScopedHandle thread_;
};
