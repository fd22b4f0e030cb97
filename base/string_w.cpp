/*
 * Wraps one std::wstring and gives it value semantics, searching and printf-style formatting, with
 * most position and comparison rules delegated to the string_ops templates. Lengths count the
 * whole stored text, embedded zeros included, while comparisons, text searches and Replace stop at
 * the first zero. Formatting goes through FormatAllocW, which hands back a malloc buffer that
 * Format copies and frees.
 */
#include "base/string_w.h"

#include <windows.h>
#include <strsafe.h>

#include <cstdlib>
#include <cwchar>

#include "base/string_ops.h"

namespace ppx {
namespace base {

namespace {
constexpr int kFormatChunk = 512;
}  // namespace

// A zero character gives a string of length 1 that still compares equal to the empty one.
StringW::StringW(wchar_t ch) : text_(1, ch) {}
StringW::StringW(const std::wstring& text) : text_(text) {}
StringW::StringW(const wchar_t* text, int length) : text_(string_ops::FromPointer(text, length)) {}
StringW::~StringW() = default;

int StringW::GetLength() const { return static_cast<int>(text_.size()); }
bool StringW::IsEmpty() const { return text_.empty(); }
void StringW::Clear() { text_.clear(); }
const wchar_t* StringW::GetData() const { return text_.c_str(); }
std::wstring StringW::ToStdWString() const { return text_; }
wchar_t StringW::GetAt(int index) const { return text_[static_cast<size_t>(index)]; }

void StringW::Assign(const wchar_t* text, int length) {
  // Build first: text may point into this string.
  std::wstring next = string_ops::FromPointer(text, length);
  text_.swap(next);
}

StringW& StringW::operator=(const StringW& other) {
  if (this != &other) text_ = other.text_;
  return *this;
}

StringW& StringW::operator=(StringW&& other) noexcept {
  // Swapping leaves the source holding this string's former text rather than an empty one, and
  // makes self-move harmless.
  text_.swap(other.text_);
  return *this;
}

StringW& StringW::Append(const StringW& text) {
  text_ += text.text_;
  return *this;
}

StringW& StringW::operator+=(const StringW& text) { return Append(text); }

StringW& StringW::operator+=(const wchar_t* text) {
  if (text != nullptr) text_ += text;
  return *this;
}

int StringW::Compare(const StringW& other) const {
  return string_ops::Compare<wchar_t, unsigned short>(text_.c_str(), other.text_.c_str());
}

int StringW::CompareNoCase(const StringW& other) const {
  return _wcsicmp(text_.c_str(), other.text_.c_str());
}

void StringW::MakeLower() { string_ops::MakeLower(text_); }

StringW StringW::Left(int n) const { return StringW(string_ops::Left(text_, n)); }
StringW StringW::Mid(int start, int count) const { return StringW(string_ops::Mid(text_, start, count)); }
StringW StringW::Right(int n) const { return StringW(string_ops::Right(text_, n)); }

// Unlike the text overload, this searches the stored text past an embedded zero.
int StringW::Find(wchar_t ch, int start) const {
  const int len = GetLength();
  if (start < 0 || start > len) return -1;
  const size_t pos = text_.find(ch, static_cast<size_t>(start));
  return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int StringW::Find(const StringW& text, int start) const { return string_ops::Find(text_, text.text_, start); }

int StringW::ReverseFind(wchar_t ch, int start) const {
  const int len = GetLength();
  if (start < 0 || start > len) return -1;
  // With "a/b/c" and '/', start 0 begins at index 4 and returns 3; start 2 begins at index 2 and
  // returns 1.
  for (int i = len - 1 - start; i >= 0; --i) {
    if (text_[static_cast<size_t>(i)] == ch) return i;
  }
  return -1;
}

int StringW::Replace(const StringW& from, const StringW& to) {
  const int lf = string_ops::TerminatedLength(from.text_);
  // An empty search text would match everywhere without end.
  if (lf == 0) return 0;
  const int lt = string_ops::TerminatedLength(to.text_);
  int count = 0;
  // Resuming at p + lt skips the inserted text, so replacing "a" with "aa" ends. In "aXbX" with X
  // to YY, hits at 1 and 4 give "aYYbYY" and a count of 2.
  for (int p = Find(from, 0); p >= 0; p = Find(from, p + lt)) {
    // c_str() copies up to the first zero, which keeps the inserted length equal to lt.
    text_ = string_ops::Left(text_, p) + to.text_.c_str() + string_ops::Mid(text_, p + lf, -1);
    ++count;
  }
  return count;
}

int StringW::Format(const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  int size = 0;
  wchar_t* buffer = FormatAllocW(&size, format, args);
  va_end(args);
  if (buffer == nullptr) return 0;
  // The contents change only after formatting is done, so arguments may point into this string's
  // own text. The copy ends at the terminator, while the returned size is the buffer's capacity:
  // "abc" returns 512.
  text_.assign(buffer);
  free(buffer);
  return size;
}

StringW operator+(const StringW& left, const StringW& right) {
  StringW result(left);
  result += right;
  return result;
}

StringW operator+(const StringW& left, const wchar_t* right) {
  StringW result(left);
  result += right;
  return result;
}

StringW operator+(const wchar_t* left, const StringW& right) {
  // A null left operand becomes an empty string through the pointer constructor.
  StringW result(left);
  result += right;
  return result;
}

wchar_t* FormatAllocW(int* size, const wchar_t* format, va_list args) {
  if (size != nullptr) *size = 0;
  if (format == nullptr) return nullptr;
  // Capacity includes the terminator: 511 characters fit the first buffer, 512 need a second
  // attempt with 1024.
  for (int capacity = kFormatChunk;; capacity += kFormatChunk) {
    auto* buffer = static_cast<wchar_t*>(malloc(sizeof(wchar_t) * static_cast<size_t>(capacity)));
    if (buffer == nullptr) return nullptr;
    // Each attempt formats from a fresh copy: a va_list is consumed by use.
    va_list attempt;
    va_copy(attempt, args);
    const HRESULT hr = StringCchVPrintfW(buffer, static_cast<size_t>(capacity), format, attempt);
    va_end(attempt);
    if (hr != STRSAFE_E_INSUFFICIENT_BUFFER) {
      // Any other failure (a bad format) still leaves a terminated buffer.
      if (size != nullptr) *size = capacity;
      return buffer;
    }
    free(buffer);
    if (capacity > (1 << 26)) return nullptr;  // Refuse to grow without bound.
  }
}

}  // namespace base
}  // namespace ppx
