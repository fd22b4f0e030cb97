// Diagnostic lines to the debugger output (OutputDebugString), printf-style.
// Any length; nothing is sent for a null format or when formatting fails.
#pragma once

namespace ppx {
namespace base {

void DebugPrintW(const wchar_t* format, ...);
void DebugPrintA(const char* format, ...);

}  // namespace base
}  // namespace ppx
