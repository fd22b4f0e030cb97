/*
 * Formats printf-style text of either character width and sends it to the debugger, then
 * optionally to the sink. The four public functions differ in character type and in whether the
 * sink is used; all of them go through FormatAndSend. Overloads of Format, Send and ToSink pick
 * the matching Windows call for the character type. Wide text is turned into UTF-8 before it
 * reaches the sink.
 */
#include "base/debug_print.h"

#include <windows.h>
// strsafe.h needs the types of windows.h.
#include <strsafe.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <string>

namespace ppx {
namespace base {

namespace {

constexpr size_t kChunk = 1024;

std::atomic<DebugPrintSink> g_sink{nullptr};
// One flag per thread: while one thread is inside the sink, lines printed by other threads still
// reach it.
thread_local bool t_in_sink = false;  // A sink's own prints stop here.

void ToSink(const char* text) {
  DebugPrintSink sink = g_sink.load();
  if (sink == nullptr || t_in_sink) return;
  t_in_sink = true;
  sink(text);
  t_in_sink = false;
}
void ToSink(const wchar_t* text) {
  // Tested before converting, so no conversion is paid for when nobody would receive the text. The
  // narrow overload loads the sink again, as it may have changed meanwhile.
  if (g_sink.load() == nullptr || t_in_sink) return;
  // The length of -1 makes the returned size include the terminator.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return;
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], bytes, nullptr, nullptr);
  ToSink(utf8.c_str());
}

HRESULT Format(wchar_t* buffer, size_t size, const wchar_t* format, va_list args) {
  return StringCchVPrintfW(buffer, size, format, args);
}
HRESULT Format(char* buffer, size_t size, const char* format, va_list args) {
  return StringCchVPrintfA(buffer, size, format, args);
}
void Send(const wchar_t* text) { OutputDebugStringW(text); }
void Send(const char* text) { OutputDebugStringA(text); }

// Formats into a heap buffer that grows by kChunk characters while the
// result does not fit, then sends it (and hands it to the sink when asked).
template <typename Char>
void FormatAndSend(const Char* format, va_list args, bool to_sink) {
  if (format == nullptr) return;
  for (size_t size = kChunk;; size += kChunk) {
    Char* buffer = static_cast<Char*>(malloc(size * sizeof(Char)));
    if (buffer == nullptr) return;
    va_list copy;
    // Formatting uses up a va_list, so each attempt needs a fresh copy of the caller's.
    va_copy(copy, args);
    const HRESULT result = Format(buffer, size, format, copy);
    va_end(copy);
    if (SUCCEEDED(result)) {
      Send(buffer);
      // The buffer is freed right after this, so a sink must copy text it wants to keep.
      if (to_sink) ToSink(buffer);
    }
    free(buffer);
    // Only a result that did not fit is tried again: a line of 1500 characters fails at 1024 and
    // fits at 2048. Success and other errors end here.
    if (result != STRSAFE_E_INSUFFICIENT_BUFFER) return;
    if (size >= STRSAFE_MAX_CCH) return;  // Larger than strsafe can ever format.
  }
}

}  // namespace

void DebugPrintW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndSend(format, args, true);
  va_end(args);
}

void DebugPrintA(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndSend(format, args, true);
  va_end(args);
}

void DebugTraceW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndSend(format, args, false);
  va_end(args);
}

void DebugTraceA(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndSend(format, args, false);
  va_end(args);
}

// A thread that has already loaded the old sink may still call it after this returns.
DebugPrintSink SetDebugPrintSink(DebugPrintSink sink) { return g_sink.exchange(sink); }

}  // namespace base
}  // namespace ppx
