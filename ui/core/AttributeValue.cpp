/*
 * Turns attribute text into numbers, rectangles, booleans and colours without reporting malformed
 * input: text without digits reads as 0. The two list readers share one loop and differ only in
 * the conversion they pass to it.
 */
#include "ui/core/AttributeValue.h"

#include <cwchar>

namespace Dovra {

namespace {

// The separator is skipped unseen, and a place without digits reads as 0: "1,,3" gives 1, 0, 3. An
// empty text still writes one 0 and returns 1.
template <typename T, typename Read>
int ParseList(const wchar_t* text, T* values, int count, Read read) {
  if (text == nullptr) return 0;
  const wchar_t* p = text;
  int i = 0;
  while (i < count) {
    wchar_t* end = nullptr;
    values[i++] = read(p, &end);
    // Exactly one separator follows a number; the terminator ends the list.
    if (*end == L'\0') break;
    p = end + 1;
  }
  return i;
}

}  // namespace

int ParseIntList(const wchar_t* text, int* values, int count) {
  return ParseList(text, values, count,
                   [](const wchar_t* p, wchar_t** end) { return static_cast<int>(wcstol(p, end, 10)); });
}

int ParseDoubleList(const wchar_t* text, double* values, int count) {
  return ParseList(text, values, count, [](const wchar_t* p, wchar_t** end) { return wcstod(p, end); });
}

RECT ParseRectValue(const wchar_t* text) {
  int v[4] = {0, 0, 0, 0};
  ParseIntList(text, v, 4);
  return RECT{v[0], v[1], v[2], v[3]};
}

int ParseIntValue(const wchar_t* text) {
  if (text == nullptr) return 0;
  return static_cast<int>(wcstol(text, nullptr, 10));
}

bool ParseBoolValue(const ppx::base::StringW& text) { return text.CompareNoCase(L"true") == 0; }

DWORD ParseColorValue(const wchar_t* text, bool skipBlanks) {
  if (text == nullptr) return 0;
  const wchar_t* p = text;
  if (skipBlanks) {
    while (*p > 0 && *p <= 32) ++p;
  }
  // "#FF102030" gives 0xFF102030, while "#102030" gives 0x00102030, whose alpha byte is 0.
  if (*p == L'#') ++p;
  return static_cast<DWORD>(wcstoul(p, nullptr, 16));
}

}  // namespace Dovra
