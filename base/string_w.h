// The system's wide string: UTF-16 text for every path, control name,
// attribute value and window text. A thin value class over std::wstring.
//
// Positions and lengths are signed 32-bit code-unit counts; -1 means "not
// found" in results and "up to the terminator" in length arguments.
#pragma once

#include <cstdarg>
#include <string>

namespace ppx {
namespace base {

class StringW {
 public:
  StringW() = default;
  StringW(wchar_t ch);  // NOLINT: a one-character text converts implicitly.
  StringW(const StringW& other) = default;
  StringW(StringW&& other) noexcept = default;
  StringW(const std::wstring& text);  // NOLINT: implicit by design.
  // A null text gives an empty string; length -1 reads up to the terminator,
  // any other length takes exactly that many code units.
  StringW(const wchar_t* text, int length = -1);  // NOLINT: implicit by design.
  virtual ~StringW();

  int GetLength() const;
  bool IsEmpty() const;
  void Clear();
  // Terminated; valid until the next change of the string.
  const wchar_t* GetData() const;
  std::wstring ToStdWString() const;
  // No bounds check: the caller guarantees 0 <= index < GetLength().
  wchar_t GetAt(int index) const;

  // Same length rule as the constructor.
  void Assign(const wchar_t* text, int length = -1);
  StringW& operator=(const StringW& other);
  StringW& operator=(StringW&& other) noexcept;
  StringW& Append(const StringW& text);
  StringW& operator+=(const StringW& text);
  StringW& operator+=(const wchar_t* text);

  // -1, 0 or 1, comparing the terminated texts as unsigned code units.
  int Compare(const StringW& other) const;
  // _wcsicmp of the terminated texts: negative, zero or positive.
  int CompareNoCase(const StringW& other) const;
  bool operator==(const StringW& other) const { return Compare(other) == 0; }
  bool operator!=(const StringW& other) const { return Compare(other) != 0; }
  bool operator<(const StringW& other) const { return Compare(other) == -1; }

  // Only 'A'..'Z' are lowered; no locale is consulted.
  void MakeLower();

  StringW Left(int n) const;
  // count < 0 means up to the end; the result is clipped to the text.
  StringW Mid(int start, int count = -1) const;
  StringW Right(int n) const;

  // -1 when start is outside [0, length] or nothing is found.
  int Find(wchar_t ch, int start = 0) const;
  int Find(const StringW& text, int start = 0) const;
  // Searches backwards from index length - 1 - start (start counts the
  // characters skipped at the end).
  int ReverseFind(wchar_t ch, int start = 0) const;

  // Replaces every occurrence left to right; inserted text is never searched
  // again. Returns the number of replacements (0 for an empty search text).
  int Replace(const StringW& from, const StringW& to);

  // printf-style wide formatting ("%s" takes a wide text). Replaces the
  // contents and returns the capacity of the work buffer (a multiple of 512),
  // or 0 with the string unchanged for a null format.
  int Format(const wchar_t* format, ...);

 private:
  std::wstring text_;
};

StringW operator+(const StringW& left, const StringW& right);
StringW operator+(const StringW& left, const wchar_t* right);
StringW operator+(const wchar_t* left, const StringW& right);

// Formats into a buffer of 512 wide characters, growing by 512 while the
// result does not fit. Returns the buffer (free it with free()) and sets
// *size to its capacity; null with *size 0 for a null format or when memory
// runs out.
wchar_t* FormatAllocW(int* size, const wchar_t* format, va_list args);

}  // namespace base
}  // namespace ppx
