// The running executable's own path and names.
#pragma once

#include <string>

namespace ppx {

// The full path of the executable; read once, then copied out. Safe from any
// thread.
std::wstring GetExePath();
// The file name without its folder.
std::wstring GetExeFileName();
// The file name cut before the first ".exe" (case-sensitive: "app.EXE" stays
// whole).
std::wstring GetExeBaseName();

}  // namespace ppx
