/*
 * Hands a list of library names to a thread that loads them one after another, and has the
 * destructor wait a bounded time for it.
 */
#include "launcher/Logic/LibraryWarmUp.h"

#include <memory>
#include <utility>

LibraryWarmUp::LibraryWarmUp(std::vector<std::wstring> names) {
  auto owned = std::make_unique<std::vector<std::wstring>>(std::move(names));
  thread_ = ppx::base::ScopedHandle(CreateThread(nullptr, 0, &LibraryWarmUp::Run, owned.get(), 0, nullptr));
  // Without the thread the loads simply happen at their own steps.
  if (thread_.IsValid()) owned.release();
}

LibraryWarmUp::~LibraryWarmUp() { Wait(kWaitMs); }

bool LibraryWarmUp::Wait(DWORD timeout_ms) const {
  return !thread_.IsValid() || WaitForSingleObject(thread_.Get(), timeout_ms) == WAIT_OBJECT_0;
}

DWORD WINAPI LibraryWarmUp::Run(void* names) {
  // Takes over the list that the constructor released, so it is freed when the thread returns.
  std::unique_ptr<std::vector<std::wstring>> owned(static_cast<std::vector<std::wstring>*>(names));
  for (const std::wstring& name : *owned) LoadLibraryW(name.c_str());
  return 0;
}
