// A function exported by a loaded module, typed: GetProcAddress answers a
// generic FARPROC, and going through void* keeps the conversion to another
// function type free of cast warnings. Null when the module is null or does
// not export the name. No heap, no locks of its own: usable in a crash filter.
#pragma once

#include <windows.h>

namespace ppx {
namespace base {

template <typename Fn>
Fn GetExport(HMODULE module, const char* name) {
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

}  // namespace base
}  // namespace ppx
