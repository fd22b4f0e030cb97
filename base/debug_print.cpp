#include "base/debug_print.h"

#include <windows.h>
// strsafe.h needs the types of windows.h.
#include <strsafe.h>

#include <cstdarg>
#include <cstdlib>

namespace ppx {
namespace base {

namespace {

constexpr size_t kChunk = 1024;

HRESULT Format(wchar_t* buffer, size_t size, const wchar_t* format, va_list args) {
  return StringCchVPrintfW(buffer, size, format, args);
}
HRESULT Format(char* buffer, size_t size, const char* format, va_list args) {
  return StringCchVPrintfA(buffer, size, format, args);
}
void Send(const wchar_t* text) { OutputDebugStringW(text); }
void Send(const char* text) { OutputDebugStringA(text); }

// Formats into a heap buffer that grows by kChunk characters while the
// result does not fit, then sends it.
template <typename Char>
void FormatAndSend(const Char* format, va_list args) {
  if (format == nullptr) return;
  for (size_t size = kChunk;; size += kChunk) {
    Char* buffer = static_cast<Char*>(malloc(size * sizeof(Char)));
    if (buffer == nullptr) return;
    va_list copy;
    va_copy(copy, args);
    const HRESULT result = Format(buffer, size, format, copy);
    va_end(copy);
    if (SUCCEEDED(result)) Send(buffer);
    free(buffer);
    if (result != STRSAFE_E_INSUFFICIENT_BUFFER) return;
    if (size >= STRSAFE_MAX_CCH) return;  // Larger than strsafe can ever format.
  }
}

}  // namespace

void DebugPrintW(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndSend(format, args);
  va_end(args);
}

void DebugPrintA(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndSend(format, args);
  va_end(args);
}

}  // namespace base
}  // namespace ppx
