// The folder and path of a loaded module (the running executable by default).
#pragma once

#include <windows.h>

#include <string>

#include "base/string_a.h"
#include "base/string_w.h"

namespace ppx {
namespace base {

// The full path of the module (null: the executable), whatever its length;
// empty when the system cannot tell.
std::wstring GetModuleFilePathW(HMODULE module);

// The folder of the running executable with a trailing backslash.
StringW GetModuleDirW();
// The same through the ANSI functions.
StringA GetModuleDirA();

}  // namespace base
}  // namespace ppx
