/*
 * Parses dotted IPv4 text by moving one position through the string, and builds the stricter host
 * check on top of that.
 */
#include "Common/Utils/Ipv4Address.h"

namespace ppx {
namespace {

// Reads 1 to max_digits decimal digits at text[*pos] into *value.
bool ReadNumber(const std::string& text, size_t* pos, int max_digits, long* value) {
  const size_t start = *pos;
  long n = 0;
  while (*pos < text.size() && text[*pos] >= '0' && text[*pos] <= '9') {
    // One digit too many is a failure, not a stopping point: "1234" fails with a limit of 3. The
    // limit also keeps n small, at most 99999 for a port.
    if (static_cast<int>(*pos - start) == max_digits) return false;
    n = n * 10 + (text[*pos] - '0');
    ++*pos;
  }
  const size_t digits = *pos - start;
  if (digits == 0) return false;
  if (digits > 1 && text[start] == '0') return false;
  *value = n;
  return true;
}

}  // namespace

bool IsIpv4Address(const std::string& text, bool allow_port) {
  size_t pos = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (pos >= text.size() || text[pos] != '.') return false;
      ++pos;
    }
    long value = 0;
    if (!ReadNumber(text, &pos, 3, &value) || value > 255) return false;
  }
  // Past this line pos is inside the text, so text[pos] can be read.
  if (pos == text.size()) return true;
  if (!allow_port || text[pos] != ':') return false;
  ++pos;
  long port = 0;
  if (!ReadNumber(text, &pos, 5, &port) || port < 1 || port > 65535) return false;
  return pos == text.size();
}

bool IsHostIpv4Address(const std::string& text, bool allow_port) {
  if (!IsIpv4Address(text, allow_port)) return false;
  size_t pos = 0;
  long first = 0;
  long second = 0;
  // The results need no check, since IsIpv4Address has already accepted the same text.
  ReadNumber(text, &pos, 3, &first);
  ++pos;  // the dot
  ReadNumber(text, &pos, 3, &second);
  if (first == 169 && second == 254) return false;
  return first != 0 && first < 224;
}

}  // namespace ppx
