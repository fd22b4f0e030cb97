// The narrow string: ANSI-code-page or UTF-8 bytes as each caller requires
// (URLs, HTTP bodies and header lines, JSON). A thin value class over
// std::string with the same length and position rules as StringW.
#pragma once

#include <string>

namespace ppx {
namespace base {

class StringA {
 public:
  StringA() = default;
  StringA(const StringA& other) = default;
  StringA(StringA&& other) noexcept = default;
  StringA(const std::string& text);  // NOLINT: implicit by design.
  // A null text gives an empty string; length -1 reads up to the terminator.
  StringA(const char* text, int length = -1);  // NOLINT: implicit by design.
  virtual ~StringA();

  int GetLength() const;
  bool IsEmpty() const;
  void Clear();
  const char* GetData() const;
  std::string ToStdString() const;
  char GetAt(int index) const;

  void Assign(const char* text, int length = -1);
  StringA& operator=(const StringA& other);
  StringA& operator=(StringA&& other) noexcept;
  StringA& Append(const StringA& text);
  StringA& operator+=(const StringA& text);
  StringA& operator+=(const char* text);

  // Byte-wise on the terminated texts, as unsigned bytes.
  int Compare(const StringA& other) const;
  bool operator==(const StringA& other) const { return Compare(other) == 0; }
  bool operator!=(const StringA& other) const { return Compare(other) != 0; }
  bool operator<(const StringA& other) const { return Compare(other) == -1; }

  void MakeLower();
  StringA Left(int n) const;
  StringA Mid(int start, int count = -1) const;
  StringA Right(int n) const;
  int Find(const StringA& text, int start = 0) const;

  // White space is what isspace() says: space and 9 to 13.
  void TrimRight();
  void Trim();

 private:
  std::string text_;
};

StringA operator+(const StringA& left, const std::string& right);
StringA operator+(const StringA& left, const char* right);

}  // namespace base
}  // namespace ppx
