// Code-page conversions between the wide strings of the Windows interfaces
// and the narrow strings of files, URLs and JSON.
//
// Each function converts the terminated text of its input (anything after an
// embedded zero is dropped) and returns a new string. A conversion that the
// system refuses, or whose buffer cannot be allocated, gives an empty string:
// callers treat an empty result as "no value".
#pragma once

#include <windows.h>

#include "base/string_a.h"
#include "base/string_w.h"

namespace ppx {
namespace base {

// Wide text to the given code page (the ANSI code page in every caller).
StringA WideToMultiByte(const StringW& text, UINT code_page);
// ANSI code page (CP_ACP) to wide.
StringW AnsiToWide(const StringA& text);
StringA WideToUtf8(const StringW& text);
// Invalid UTF-8 gives the system's replacement characters.
StringW Utf8ToWide(const StringA& text);
// Chained through a wide string.
StringA AnsiToUtf8(const StringA& text);
StringA Utf8ToAnsi(const StringA& text);

}  // namespace base
}  // namespace ppx
