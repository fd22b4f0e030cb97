/*
 * Keeps the bytes in one std::string and passes pointer, position and comparison work to
 * string_ops. Slicing returns new objects, while appending, trimming and lower-casing change the
 * object itself.
 */
#include "base/string_a.h"

#include <cctype>

#include "base/string_ops.h"

namespace ppx {
namespace base {

StringA::StringA(const std::string& text) : text_(text) {}
StringA::StringA(const char* text, int length) : text_(string_ops::FromPointer(text, length)) {}
StringA::~StringA() = default;

int StringA::GetLength() const { return static_cast<int>(text_.size()); }
bool StringA::IsEmpty() const { return text_.empty(); }
void StringA::Clear() { text_.clear(); }
const char* StringA::GetData() const { return text_.c_str(); }
std::string StringA::ToStdString() const { return text_; }
char StringA::GetAt(int index) const { return text_[static_cast<size_t>(index)]; }

void StringA::Assign(const char* text, int length) {
  // Copied before the swap, so text may point into this string's own buffer.
  std::string next = string_ops::FromPointer(text, length);
  text_.swap(next);
}

StringA& StringA::operator=(const StringA& other) {
  if (this != &other) text_ = other.text_;
  return *this;
}

StringA& StringA::operator=(StringA&& other) noexcept {
  // Swapping leaves the old text in other and makes a self-move harmless.
  text_.swap(other.text_);
  return *this;
}

StringA& StringA::Append(const StringA& text) {
  text_ += text.text_;
  return *this;
}

StringA& StringA::operator+=(const StringA& text) { return Append(text); }

StringA& StringA::operator+=(const char* text) {
  if (text != nullptr) text_ += text;
  return *this;
}

int StringA::Compare(const StringA& other) const {
  // Only pointers are passed, so bytes after an embedded zero do not count; operator< relies on a
  // result of exactly -1.
  return string_ops::Compare<char, unsigned char>(text_.c_str(), other.text_.c_str());
}

void StringA::MakeLower() { string_ops::MakeLower(text_); }
StringA StringA::Left(int n) const { return StringA(string_ops::Left(text_, n)); }
StringA StringA::Mid(int start, int count) const { return StringA(string_ops::Mid(text_, start, count)); }
StringA StringA::Right(int n) const { return StringA(string_ops::Right(text_, n)); }
int StringA::Find(const StringA& text, int start) const { return string_ops::Find(text_, text.text_, start); }

namespace {
// The cast matters: isspace is undefined for negative values, which bytes from 0x80 up become
// where char is signed.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

void StringA::TrimRight() {
  // One past the last byte kept: for "ab \r\n" it goes from 5 to 2, for blank text to 0.
  size_t end = text_.size();
  while (end > 0 && IsSpace(text_[end - 1])) --end;
  text_.erase(end);
}

void StringA::Trim() {
  size_t begin = 0;
  while (begin < text_.size() && IsSpace(text_[begin])) ++begin;
  text_.erase(0, begin);
  TrimRight();
}

StringA operator+(const StringA& left, const std::string& right) {
  StringA result(left);
  result.Append(StringA(right));
  return result;
}

StringA operator+(const StringA& left, const char* right) {
  // Works on a copy, so left stays unchanged; a null right adds nothing.
  StringA result(left);
  result += right;
  return result;
}

}  // namespace base
}  // namespace ppx
