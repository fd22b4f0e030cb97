// Tells a test whether it runs under Wine, for the places where Wine answers
// otherwise than Windows and the test skips with the reason instead of
// asserting Wine's answer.
#pragma once

#include <windows.h>

namespace ppx_test {

// True when ntdll is Wine's (it exports wine_get_version).
inline bool RunningUnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace ppx_test
