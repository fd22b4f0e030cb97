/*
 * Converts text between code pages with wide text as the middle form. WideTo and MultiByteTo do
 * the work, each with one system call to measure and a second to convert; the public functions
 * choose the code page. Narrow-to-narrow conversions chain the two.
 */
#include "base/encoding.h"

#include <new>
#include <vector>

namespace ppx {
namespace base {

namespace {

// Asks the system for the size including the terminator, converts into a
// zeroed buffer of that size and takes the text up to the terminator.
StringA WideTo(const wchar_t* text, UINT code_page) {
  // The length of -1 counts the terminator, so empty text measures 1 and a size of 0 means
  // failure. In UTF-8, U+00E9 takes two bytes and measures 3.
  const int size = WideCharToMultiByte(code_page, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return StringA();
  std::vector<char> buffer;
  try {
    buffer.assign(static_cast<size_t>(size), '\0');
  } catch (const std::bad_alloc&) {
    // Running out of memory for the buffer gives the same empty result as a refused conversion.
    return StringA();
  }
  if (WideCharToMultiByte(code_page, 0, text, -1, buffer.data(), size, nullptr, nullptr) <= 0) {
    return StringA();
  }
  return StringA(buffer.data());
}

StringW MultiByteTo(const char* text, UINT code_page) {
  const int size = MultiByteToWideChar(code_page, 0, text, -1, nullptr, 0);
  if (size <= 0) return StringW();
  std::vector<wchar_t> buffer;
  try {
    buffer.assign(static_cast<size_t>(size), L'\0');
  } catch (const std::bad_alloc&) {
    return StringW();
  }
  if (MultiByteToWideChar(code_page, 0, text, -1, buffer.data(), size) <= 0) return StringW();
  return StringW(buffer.data());
}

}  // namespace

StringA WideToMultiByte(const StringW& text, UINT code_page) { return WideTo(text.GetData(), code_page); }
StringW AnsiToWide(const StringA& text) { return MultiByteTo(text.GetData(), CP_ACP); }
StringA WideToUtf8(const StringW& text) { return WideTo(text.GetData(), CP_UTF8); }
StringW Utf8ToWide(const StringA& text) { return MultiByteTo(text.GetData(), CP_UTF8); }
StringA AnsiToUtf8(const StringA& text) { return WideToUtf8(AnsiToWide(text)); }
// Can lose text: characters that the ANSI code page lacks are replaced by a similar or default
// character.
StringA Utf8ToAnsi(const StringA& text) { return WideToMultiByte(Utf8ToWide(text), CP_ACP); }

}  // namespace base
}  // namespace ppx
