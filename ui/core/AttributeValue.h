// Readers of the attribute value formats shared by the controls: decimal
// number lists ("1,2,3,4": numbers separated by exactly one character),
// booleans and ARGB colours.
#pragma once

#include <windows.h>

#include "base/string_w.h"

namespace Dovra {

// Reads up to count decimal integers into values, each separated from the
// next by one character. A short list stops at its terminator: the values
// not present are left as they are. Returns how many were read.
int ParseIntList(const wchar_t* text, int* values, int count);
// The same for decimal fractions.
int ParseDoubleList(const wchar_t* text, double* values, int count);
// Four integers l,t,r,b; missing ones read as 0.
RECT ParseRectValue(const wchar_t* text);
// A decimal integer; a leading non-digit reads as 0.
int ParseIntValue(const wchar_t* text);
// True only for "true", in any case.
bool ParseBoolValue(const ppx::base::StringW& text);
// Optional leading characters 1..32 (with skipBlanks), an optional '#', then
// hexadecimal AARRGGBB digits.
DWORD ParseColorValue(const wchar_t* text, bool skipBlanks = true);

}  // namespace Dovra
