// Percent-encoding of URL query values.
#pragma once

#include <string>

namespace ppx {
namespace base {

// Copies 'A'-'Z', 'a'-'z', '0'-'9' and "*-._~"; every other byte becomes '%'
// and two upper-case hexadecimal digits. The caller passes UTF-8 text.
std::string UrlEncode(const std::string& text);

}  // namespace base
}  // namespace ppx
