// Stands in for DbgHelp in the crash tree's program folder (as DBGHELP.DLL,
// which the crash handler loads from there first): its MiniDumpWriteDump
// writes the start of a dump and then freezes for two minutes, as a dump
// written inside a crashed process does when that process's own locks stall
// it.
#include <windows.h>

#include <dbghelp.h>

extern "C" __declspec(dllexport) BOOL WINAPI
    MiniDumpWriteDump(HANDLE, DWORD, HANDLE file, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                      PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION) {
  const char header[] = "MDMP\x93\xa7";
  DWORD written = 0;
  WriteFile(file, header, sizeof(header) - 1, &written, nullptr);
  Sleep(120000);
  return FALSE;
}
