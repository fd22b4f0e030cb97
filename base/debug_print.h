// Diagnostic lines to the debugger output (OutputDebugString), printf-style.
// Any length; nothing is sent for a null format or when formatting fails.
#pragma once

namespace ppx {
namespace base {

// Failures and warnings: to the debugger, and to the sink when one is set.
void DebugPrintW(const wchar_t* format, ...);
void DebugPrintA(const char* format, ...);

// Tracing lines (one per call or per chunk of data): to the debugger only,
// never to the sink, so that a log fed by the sink stays readable.
void DebugTraceW(const wchar_t* format, ...);
void DebugTraceA(const char* format, ...);

// Where DebugPrintW and DebugPrintA lines go besides the debugger: a program
// that keeps a log hands them to it. The sink gets each line as sent, in
// UTF-8, on the printing thread (any thread); lines that the sink itself
// prints while it runs do not reach it again.
using DebugPrintSink = void (*)(const char* line);
// Replaces the sink (null: none) and returns the one it replaced.
DebugPrintSink SetDebugPrintSink(DebugPrintSink sink);

}  // namespace base
}  // namespace ppx
