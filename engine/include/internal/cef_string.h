// CefString: the engine's text type, UTF-16 inside, with UTF-8 and wide
// conversions.
//
// cef_string_t is the plain struct that settings and structs embed. A
// CefString either owns its own cef_string_t or writes through to one it was
// given by address:
//   CefString(&settings.log_file) = "debug.log";
// Memory of a cef_string_t is released through its own dtor pointer, so a
// string allocated on one side of the DLL boundary is freed on the same side.
// Invalid UTF-8 or unpaired surrogates convert to U+FFFD; nothing throws.
#ifndef CEF_INCLUDE_INTERNAL_CEF_STRING_H_
#define CEF_INCLUDE_INTERNAL_CEF_STRING_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

// Stores text as a pointer, a length and a release function, and wraps that struct in a class that
// behaves like a value. Text assigned to a CefString goes through FromString16 into SetStruct,
// which copies it into whichever struct string_ points at; UTF-8 input is decoded by Utf8ToWide
// first, and ToString encodes the other way. The decoders work on 16-bit units, so a wider wchar_t
// must stop the build.
static_assert(sizeof(wchar_t) == 2, "the engine's text is UTF-16 in wchar_t");

typedef wchar_t char16;

typedef struct _cef_string_utf16_t {
  char16* str;
  // Counted in 16-bit units without the terminator, so a character outside the BMP counts as 2.
  size_t length;
  // Null when the struct does not own str; ClearStruct then drops the pointer without freeing it.
  void (*dtor)(char16* str);
} cef_string_utf16_t;
typedef cef_string_utf16_t cef_string_t;

namespace cef_internal {

inline void FreeChars(char16* str) { delete[] str; }

// Resetting all three fields makes a second call do nothing, so a cleared struct can be cleared or
// filled again.
inline void ClearStruct(cef_string_t* s) {
  if (s->str && s->dtor) s->dtor(s->str);
  s->str = nullptr;
  s->length = 0;
  s->dtor = nullptr;
}

// Replaces the text of s with an owned, zero-terminated copy. Null or empty input leaves str null
// rather than allocating an empty buffer.
inline void SetStruct(const char16* src, size_t len, cef_string_t* s) {
  char16* copy = nullptr;
  if (src && len) {
    copy = new char16[len + 1];
    std::memcpy(copy, src, len * sizeof(char16));
    copy[len] = 0;
  }
  // The old text goes only after the copy is made, because src may point into the very buffer that
  // s holds.
  ClearStruct(s);
  s->str = copy;
  s->length = copy ? len : 0;
  s->dtor = copy ? &FreeChars : nullptr;
}

// Decodes by lead byte, which gives the number of continuation bytes and the smallest code point
// allowed for that length. E2 82 AC starts with cp 2 and extra 2, becomes 0x82 and then 0x20AC,
// and is stored as one unit.
inline std::wstring Utf8ToWide(const char* s, size_t n) {
  std::wstring out;
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t extra = 0;
    uint32_t min = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F, extra = 1, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F, extra = 2, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07, extra = 3, min = 0x10000;
    } else {
      // A stray continuation byte or a lead of F8 and above costs one replacement and one byte, so
      // the loop keeps advancing.
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= extra; ++j) {
      if (i + j >= n || (static_cast<unsigned char>(s[i + j]) & 0xC0) != 0x80) break;
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + j]) & 0x3F);
    }
    // The sequence was cut short. Only the bytes accepted so far are skipped, so the one that
    // broke it is decoded afresh: E2 82 41 gives U+FFFD and then "A".
    if (j <= extra) {
      out.push_back(0xFFFD);
      i += j;
      continue;
    }
    i += j;
    // Rejects overlong forms, values past Unicode's end and encoded surrogates. C0 80 yields 0,
    // below its minimum of 0x80, and becomes one U+FFFD.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp >= 0x10000) {
      // Splits into a surrogate pair: 0x1F600 leaves 0xF600, whose upper bits 0x3D give D83D and
      // lower ten bits 0x200 give DE00.
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
}

inline std::string WideToUtf8(const char16* s, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    uint32_t cp = static_cast<uint16_t>(s[i]);
    // The bound on i + 1 is tested before the next unit is read, so a high surrogate at the very
    // end falls through to the replacement branch.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && static_cast<uint16_t>(s[i + 1]) >= 0xDC00 &&
        static_cast<uint16_t>(s[i + 1]) <= 0xDFFF) {
      // Reverses the split in Utf8ToWide: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // extra increment consumes the low half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint16_t>(s[i + 1]) - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

}  // namespace cef_internal

class CefString {
 public:
  CefString() : own_{nullptr, 0, nullptr}, string_(&own_) {}
  // Writes through to |str| instead of owning its text.
  CefString(cef_string_t* str) : own_{nullptr, 0, nullptr}, string_(str ? str : &own_) {}
  // Unlike the non-const overload, this copies the text and keeps no link to str.
  CefString(const cef_string_t* str) : CefString() {
    if (str) cef_internal::SetStruct(str->str, str->length, &own_);
  }
  // string_ may point into its own object, so a memberwise copy would refer to the other string's
  // storage. The copy always owns its text, even when other writes through.
  CefString(const CefString& other) : CefString() { FromString16(other.c_str(), other.length()); }
  CefString(const std::string& s) : CefString() { FromString(s); }
  CefString(const char* s) : CefString() {
    if (s) FromString(std::string(s));
  }
  CefString(const std::wstring& s) : CefString() { FromWString(s); }
  CefString(const wchar_t* s) : CefString() {
    if (s) FromString16(s, std::wcslen(s));
  }
  // Frees only own_. Text written through to another struct stays there for that struct's holder
  // to release.
  ~CefString() { cef_internal::ClearStruct(&own_); }

  // Replaces the text but not the binding: a string that writes through keeps doing so and changes
  // the outer struct.
  CefString& operator=(const CefString& other) {
    if (this != &other) FromString16(other.c_str(), other.length());
    return *this;
  }
  CefString& operator=(const std::string& s) { return FromString(s), *this; }
  CefString& operator=(const char* s) { return FromString(s ? std::string(s) : std::string()), *this; }
  CefString& operator=(const std::wstring& s) { return FromWString(s), *this; }
  CefString& operator=(const wchar_t* s) {
    FromString16(s, s ? std::wcslen(s) : 0);
    return *this;
  }

  // Never null: an empty string gives "".
  const char16* c_str() const { return string_->str ? string_->str : L""; }
  size_t length() const { return string_->length; }
  size_t size() const { return string_->length; }
  bool empty() const { return string_->length == 0; }
  // On a string that writes through, this empties the outer struct.
  void clear() { cef_internal::ClearStruct(string_); }

  std::string ToString() const { return cef_internal::WideToUtf8(c_str(), length()); }
  std::wstring ToWString() const { return std::wstring(c_str(), length()); }
  operator std::string() const { return ToString(); }
  operator std::wstring() const { return ToWString(); }

  bool FromString(const std::string& utf8) {
    std::wstring w = cef_internal::Utf8ToWide(utf8.data(), utf8.size());
    FromString16(w.data(), w.size());
    return true;
  }
  bool FromWString(const std::wstring& s) { return FromString16(s.data(), s.size()); }
  bool FromASCII(const char* s) { return FromString(s ? std::string(s) : std::string()); }
  bool FromString16(const char16* s, size_t n) {
    cef_internal::SetStruct(s, n, string_);
    return true;
  }

  // Orders by 16-bit unit, then by length, so "ab" sorts before "abc". Zero units inside the text
  // count too, and surrogate pairs sort before U+E000 to U+FFFF.
  int compare(const CefString& other) const {
    size_t n = length() < other.length() ? length() : other.length();
    for (size_t i = 0; i < n; ++i) {
      if (c_str()[i] != other.c_str()[i]) return c_str()[i] < other.c_str()[i] ? -1 : 1;
    }
    return length() == other.length() ? 0 : (length() < other.length() ? -1 : 1);
  }

  const cef_string_t* GetStruct() const { return string_; }
  // Changes made through this pointer must keep str, length and dtor consistent, since ClearStruct
  // later frees str through dtor.
  cef_string_t* GetWritableStruct() { return string_; }

 private:
  // Stays empty while string_ points at an outer struct.
  cef_string_t own_;
  cef_string_t* string_;  // &own_, or the struct this string writes through to
};

inline bool operator<(const CefString& a, const CefString& b) { return a.compare(b) < 0; }
inline bool operator<=(const CefString& a, const CefString& b) { return a.compare(b) <= 0; }
inline bool operator>(const CefString& a, const CefString& b) { return a.compare(b) > 0; }
inline bool operator>=(const CefString& a, const CefString& b) { return a.compare(b) >= 0; }
inline bool operator==(const CefString& a, const CefString& b) { return a.compare(b) == 0; }
inline bool operator!=(const CefString& a, const CefString& b) { return a.compare(b) != 0; }
// Builds a temporary CefString, so b is decoded as UTF-8 and a null b equals an empty string.
inline bool operator==(const CefString& a, const char* b) { return a == CefString(b); }
inline bool operator!=(const CefString& a, const char* b) { return a != CefString(b); }
inline bool operator==(const CefString& a, const wchar_t* b) { return a == CefString(b); }
inline bool operator!=(const CefString& a, const wchar_t* b) { return a != CefString(b); }

#endif  // CEF_INCLUDE_INTERNAL_CEF_STRING_H_
