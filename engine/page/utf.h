// UTF-8 <-> UTF-16 for the page library. Lenient: Duktape hands out CESU-8
// (surrogates encoded one by one), which decodes to the same UTF-16; bytes
// that are not UTF-8 become U+FFFD instead of failing.
#pragma once

#include <string>

namespace page {

std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

}  // namespace page
