// Entry point of libcef.dll. The engine starts its threads in CefInitialize,
// not here: nothing may wait under the loader lock.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
