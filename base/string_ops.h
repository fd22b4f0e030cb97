// Internal: the position and comparison rules shared by StringW and StringA,
// written once over the character type.
#pragma once

#include <string>

namespace ppx {
namespace base {
namespace string_ops {

template <typename Char>
int TerminatedLength(const std::basic_string<Char>& s) {
  // c_str() is terminated; an embedded zero ends the text for comparisons.
  const Char* p = s.c_str();
  int n = 0;
  while (p[n] != 0) ++n;
  return n;
}

template <typename Char, typename Unsigned>
int Compare(const Char* a, const Char* b) {
  for (;; ++a, ++b) {
    const Unsigned ua = static_cast<Unsigned>(*a);
    const Unsigned ub = static_cast<Unsigned>(*b);
    if (ua != ub) return ua < ub ? -1 : 1;
    if (ua == 0) return 0;
  }
}

template <typename Char>
std::basic_string<Char> FromPointer(const Char* text, int length) {
  if (text == nullptr) return {};
  if (length == -1) return std::basic_string<Char>(text);
  if (length <= 0) return {};
  return std::basic_string<Char>(text, static_cast<size_t>(length));
}

template <typename Char>
std::basic_string<Char> Left(const std::basic_string<Char>& s, int n) {
  const int len = static_cast<int>(s.size());
  if (n < 0) n = 0;
  if (n > len) n = len;
  return s.substr(0, static_cast<size_t>(n));
}

template <typename Char>
std::basic_string<Char> Mid(const std::basic_string<Char>& s, int start, int count) {
  const int len = static_cast<int>(s.size());
  if (start < 0) start = 0;  // No caller passes one; clamp rather than crash.
  if (count < 0) count = len - start;
  if (start + count > len) count = len - start;
  if (count <= 0) return {};
  return s.substr(static_cast<size_t>(start), static_cast<size_t>(count));
}

template <typename Char>
std::basic_string<Char> Right(const std::basic_string<Char>& s, int n) {
  const int len = static_cast<int>(s.size());
  if (n <= 0) return {};
  if (n >= len) return s;
  return s.substr(static_cast<size_t>(len - n));
}

template <typename Char>
int Find(const std::basic_string<Char>& s, const std::basic_string<Char>& what, int start) {
  const int len = static_cast<int>(s.size());
  if (start < 0 || start > len) return -1;
  // Both texts are searched as terminated texts.
  const std::basic_string<Char> hay(s.c_str());
  const std::basic_string<Char> needle(what.c_str());
  const size_t pos = hay.find(needle, static_cast<size_t>(start));
  return pos == std::basic_string<Char>::npos ? -1 : static_cast<int>(pos);
}

template <typename Char>
void MakeLower(std::basic_string<Char>& s) {
  for (auto& c : s) {
    if (c >= Char('A') && c <= Char('Z')) c = static_cast<Char>(c - Char('A') + Char('a'));
  }
}

}  // namespace string_ops
}  // namespace base
}  // namespace ppx
