#include "ui/core/XmlDocument.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <memory>

#include "base/debug_print.h"
#include "base/scoped_handle.h"
#include "base/string_w.h"
#include "ui/core/XmlTextScan.h"
#include "ui/core/ZipReader.h"

#if __has_include("ui/core/PaintManagerUI.h")
#include "ui/core/PaintManagerUI.h"
#define DOVRA_XML_HAS_PAINT_MANAGER 1
#endif

namespace Dovra {

namespace {

// How one level of the parse ended.
enum class LevelEnd {
  kFailed,
  kEndTag,    // stopped at the "</" of the parent's end tag (or a stray one)
  kDocument,  // the text ended where an unclosed element is accepted
};

// Name characters: '_', ':' and what iswalnum accepts. Layout names are
// ASCII, so ASCII is answered from a table and only the rest asks the C
// library.
struct NameCharTable {
  bool ascii[128];
  constexpr NameCharTable() : ascii() {
    for (int ch = 0; ch < 128; ++ch) {
      ascii[ch] = ch == '_' || ch == ':' || (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') ||
                  (ch >= 'A' && ch <= 'Z');
    }
  }
};
constexpr NameCharTable kNameChars;
inline bool IsNameChar(wchar_t ch) {
  return ch < 128 ? kNameChars.ascii[ch] : iswalnum(static_cast<wint_t>(ch)) != 0;
}

// The scans below stop at the text's terminator instead of comparing with
// its end: the parser writes terminators only where it has already been,
// so the first one at or after the scan is the text's own. Each returns
// where it stopped.
inline wchar_t* SkipWhitespace(wchar_t* p) {
  // Characters 1 to ' ' (0 wraps around to the largest value).
  while (static_cast<unsigned>(*p) - 1u < static_cast<unsigned>(L' ')) ++p;
  return p;
}
inline wchar_t* SkipIdentifier(wchar_t* p) {
  while (IsNameChar(*p)) ++p;
  return p;
}

// Past the first occurrence of the two characters `a` `b`, or the end.
inline wchar_t* SkipPast(wchar_t* p, const wchar_t* end, wchar_t a, wchar_t b) {
  while (p < end) {
    if (p[0] == a && p + 1 < end && p[1] == b) return p + 2;
    ++p;
  }
  return p;
}

// The entity at `p` (an '&'): its length and character, or 0 when it is
// none of the five. The comparisons stop at the first difference, so they
// never pass the text's terminator.
inline int MatchEntity(const wchar_t* p, wchar_t* ch) {
  switch (p[1]) {
    case L'a':
      if (p[2] == L'm' && p[3] == L'p' && p[4] == L';') return *ch = L'&', 5;
      if (p[2] == L'p' && p[3] == L'o' && p[4] == L's' && p[5] == L';') return *ch = L'\'', 6;
      return 0;
    case L'l':
      if (p[2] == L't' && p[3] == L';') return *ch = L'<', 4;
      return 0;
    case L'g':
      if (p[2] == L't' && p[3] == L';') return *ch = L'>', 4;
      return 0;
    case L'q':
      if (p[2] == L'u' && p[3] == L'o' && p[4] == L't' && p[5] == L';') return *ch = L'"', 6;
      return 0;
    default:
      return 0;
  }
}

// A text decoded in place: where the decoded characters end, and the stop
// character (or the terminator) the source ran to.
struct Decoded {
  wchar_t* end;
  wchar_t* stop;
};

// The entity part of DecodeInPlace, from the first '&' at `p`: rare, so
// kept out of the parse loop.
Decoded DecodeEntities(wchar_t* p, wchar_t stop) {
  wchar_t* out = p;
  while (*p == L'&') {
    wchar_t ch = 0;
    const int length = MatchEntity(p, &ch);
    if (length > 0) {
      *out++ = ch;
      p += length;
    } else {
      *out++ = *p++;
    }
    wchar_t* next = xml_scan::FindStop(p, stop, L'&');
    if (out != p) memmove(out, p, static_cast<size_t>(next - p) * sizeof(wchar_t));
    out += next - p;
    p = next;
  }
  for (wchar_t* gap = out; gap < p; ++gap) *gap = L' ';
  return Decoded{out, p};
}

// Decodes the five entities in place from `p` up to the first `stop` (or the
// text's terminator) and fills what decoding freed with spaces, so that the
// text stays walkable.
inline Decoded DecodeInPlace(wchar_t* p, wchar_t stop) {
  // Most texts hold no entity: nothing moves until the first '&'.
  p = xml_scan::FindStop(p, stop, L'&');
  if (*p != L'&') return Decoded{p, p};
  return DecodeEntities(p, stop);
}

// UTF-8 to UTF-16 as MultiByteToWideChar converts it, faster for the ASCII
// and the Chinese that layouts are mostly made of: ASCII and well-formed
// sequences up to three bytes are decoded here, and the other bytes go to
// MultiByteToWideChar in pieces. A decoder looks at most
// four bytes from where a sequence starts, and how it treats a broken
// sequence depends on whether those bytes exist (Wine reads one cut off by
// the end of its input as truncated and drops what follows). So each
// piece runs on to three bytes past its last non-ASCII byte, or to the
// end: every byte the decoder looks at is then inside the piece, or past
// the end of the whole text, just as when it converts the whole; the
// piece ends on ASCII, where a new sequence starts either way. `out` has
// room for `size` units. The text ends at its first terminator, wherever
// the bytes put one, so the conversion stops there. Returns the units
// before it.
int Utf8ToText(const char* source, int size, wchar_t* out) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(source);
  int read = 0;
  int written = 0;
  while (read < size) {
    // No byte becomes more than one unit, so `out` has room for what is
    // left of the bytes.
    const int ascii =
        static_cast<int>(xml_scan::WidenAscii(in + read, static_cast<size_t>(size - read), out + written));
    read += ascii;
    written += ascii;
    if (read >= size) break;
    const unsigned char lead = in[read];
    if (lead == 0) break;
    // Well-formed two- and three-byte sequences outside the surrogates
    // decode one way only, here.
    if (lead >= 0xC2 && lead <= 0xDF && read + 1 < size && (in[read + 1] & 0xC0) == 0x80) {
      out[written++] = static_cast<wchar_t>(((lead & 0x1F) << 6) | (in[read + 1] & 0x3F));
      read += 2;
      continue;
    }
    if (lead >= 0xE0 && lead <= 0xEF && read + 2 < size && (in[read + 1] & 0xC0) == 0x80 &&
        (in[read + 2] & 0xC0) == 0x80) {
      const unsigned ch = ((lead & 0x0Fu) << 12) | ((in[read + 1] & 0x3Fu) << 6) | (in[read + 2] & 0x3Fu);
      if (ch >= 0x800 && (ch < 0xD800 || ch > 0xDFFF)) {
        out[written++] = static_cast<wchar_t>(ch);
        read += 3;
        continue;
      }
    }
    int last = read;  // the piece's last non-ASCII byte
    int end = read + 1;
    while (end < size && end <= last + 3) {
      if (in[end] >= 0x80) last = end;
      ++end;
    }
    // No units (not expected without MB_ERR_INVALID_CHARS): the piece is
    // left out rather than ending the text.
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, source + read, end - read, out + written, size - written);
    for (int i = 0; i < units; ++i) {
      if (out[written + i] == L'\0') return written + i;
    }
    if (units > 0) written += units;
    read = end;
  }
  return written;
}

}  // namespace

// ---------------------------------------------------------------------------
// CXmlNode

bool CXmlNode::GetAttributeValue(const wchar_t* name, wchar_t* value, int size) {
  if (document_ == nullptr || name == nullptr || value == nullptr || size <= 0) return false;
  const uint32_t count = VisibleAttributes();
  for (uint32_t i = 0; i < count; ++i) {
    if (_wcsicmp(AttributeText(i, 0), name) == 0) {
      const wchar_t* source = AttributeText(i, 1);
      int copied = 0;
      while (copied < size - 1 && source[copied] != L'\0') {
        value[copied] = source[copied];
        ++copied;
      }
      value[copied] = L'\0';
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// CXmlDocument

CXmlDocument::CXmlDocument(const wchar_t* text) {
  if (text != nullptr) Load(text);
}

CXmlDocument::~CXmlDocument() { Release(); }

void CXmlDocument::Release() {
  free(text_);
  text_ = nullptr;
  text_length_ = 0;
  text_capacity_ = 0;
  free(elements_);
  elements_ = nullptr;
  element_count_ = 0;
  element_capacity_ = 0;
  free(attributes_);
  attributes_ = nullptr;
  attribute_count_ = 0;
  attribute_capacity_ = 0;
}

void CXmlDocument::Clear() {
  text_length_ = 0;
  if (text_ != nullptr) text_[0] = L'\0';
  element_count_ = 0;
  attribute_count_ = 0;
}

bool CXmlDocument::ReserveText(size_t units) {
  if (units <= text_capacity_) return true;
  free(text_);
  text_capacity_ = 0;
  // The scans read in blocks past the terminator.
  text_ = static_cast<wchar_t*>(malloc((units + xml_scan::kPadding) * sizeof(wchar_t)));
  if (text_ == nullptr) return false;
  text_capacity_ = units;
  return true;
}

CXmlNode CXmlDocument::GetRoot() {
  if (element_count_ < 2) return CXmlNode();
  return CXmlNode(this, 1);
}

bool CXmlDocument::Load(const wchar_t* text) {
  Clear();
  ResetResult();
  if (text == nullptr) return Failed(XmlParseResult::kNoText, nullptr);
  // A document loaded before copies into the buffer it kept, measuring
  // as it goes; a text that does not fit is measured first.
  size_t length = xml_scan::CopyText(text, text_, text_capacity_);
  if (length == text_capacity_) {
    length = xml_scan::TextLength(text);
    // Elements keep 32-bit offsets into the text.
    if (length >= UINT32_MAX) return Failed(XmlParseResult::kFileTooLarge, nullptr);
    if (!ReserveText(length + 1)) return Failed(XmlParseResult::kOutOfMemory, nullptr);
    memcpy(text_, text, (length + 1) * sizeof(wchar_t));
  }
  text_length_ = length;
  if (!Parse()) {
    Release();
    return false;
  }
  return true;
}

bool CXmlDocument::LoadFromMemory(const BYTE* bytes, DWORD size, XmlEncoding encoding) {
  Clear();
  ResetResult();
  if (bytes == nullptr && size != 0) return Failed(XmlParseResult::kNoText, nullptr);
  if (size > static_cast<DWORD>(INT_MAX)) return Failed(XmlParseResult::kFileTooLarge, nullptr);

  if (encoding == XmlEncodingUtf8 || encoding == XmlEncodingAnsi) {
    if (encoding == XmlEncodingUtf8 && size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB &&
        bytes[2] == 0xBF) {
      bytes += 3;
      size -= 3;
    }
    const char* source = reinterpret_cast<const char*>(bytes);
    // No byte of either encoding becomes more than one UTF-16 unit (UTF-8
    // needs four bytes for a surrogate pair), so one pass into a buffer of
    // a unit per byte does.
    if (!ReserveText(static_cast<size_t>(size) + 1)) return Failed(XmlParseResult::kOutOfMemory, nullptr);
    if (encoding == XmlEncodingUtf8) {
      // The conversion stops at the text's end, its first terminator.
      text_length_ = static_cast<size_t>(Utf8ToText(source, static_cast<int>(size), text_));
      text_[text_length_] = L'\0';
    } else {
      const int units = size == 0 ? 0
                                  : MultiByteToWideChar(CP_ACP, 0, source, static_cast<int>(size), text_,
                                                        static_cast<int>(size));
      text_[units] = L'\0';
      text_length_ = xml_scan::TextLength(text_);
    }
  } else {
    // UTF-16 needs its byte-order mark to tell the byte order.
    const bool little = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool big = size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (!little && !big) return Failed(XmlParseResult::kMissingByteOrderMark, nullptr);
    const size_t units = size / 2 - 1;
    if (!ReserveText(units + 1)) return Failed(XmlParseResult::kOutOfMemory, nullptr);
    const BYTE* source = bytes + 2;
    for (size_t i = 0; i < units; ++i) {
      const BYTE first = source[2 * i];
      const BYTE second = source[2 * i + 1];
      text_[i] =
          little ? static_cast<wchar_t>(first | (second << 8)) : static_cast<wchar_t>((first << 8) | second);
    }
    text_[units] = L'\0';
    // The text ends at its first terminator, wherever the bytes put one.
    text_length_ = xml_scan::TextLength(text_);
  }
  if (!Parse()) {
    Release();
    return false;
  }
  return true;
}

bool CXmlDocument::LoadFromFile(const wchar_t* file_name, XmlEncoding encoding) {
  Release();
  ResetResult();
  if (file_name == nullptr) return Failed(XmlParseResult::kFileOpenError, nullptr);

  ppx::base::StringW zip_name;
  ppx::base::StringW folder;
#ifdef DOVRA_XML_HAS_PAINT_MANAGER
  zip_name = CPaintManagerUI::GetResourceZip();
  folder = CPaintManagerUI::GetResourcePath();
#endif

  if (zip_name.IsEmpty()) {
    const ppx::base::StringW path = folder + file_name;
    const ppx::base::ScopedHandle file(CreateFileW(path.GetData(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.IsValid()) return Failed(XmlParseResult::kFileOpenError, nullptr);
    LARGE_INTEGER file_size = {};
    if (!GetFileSizeEx(file.Get(), &file_size)) return Failed(XmlParseResult::kFileOpenError, nullptr);
    if (file_size.QuadPart == 0) return Failed(XmlParseResult::kFileEmpty, nullptr);
    if (file_size.QuadPart > kMaxFileSize) return Failed(XmlParseResult::kFileTooLarge, nullptr);
    const DWORD size = static_cast<DWORD>(file_size.QuadPart);
    std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[size]);
    if (!bytes) return Failed(XmlParseResult::kOutOfMemory, nullptr);
    DWORD read = 0;
    if (!ReadFile(file.Get(), bytes.get(), size, &read, nullptr) || read != size) {
      Release();
      return Failed(XmlParseResult::kFileReadError, nullptr);
    }
    return LoadFromMemory(bytes.get(), size, encoding);
  }

  ZipHandle* zip = nullptr;
#ifdef DOVRA_XML_HAS_PAINT_MANAGER
  zip = reinterpret_cast<ZipHandle*>(CPaintManagerUI::GetResourceZipHandle());
#endif
  if (zip == nullptr) return Failed(XmlParseResult::kZipOpenError, nullptr);
  ppx::base::StringW entry_name = file_name;
  entry_name.Replace(L"\\", L"/");
  int index = -1;
  ZipEntry entry;
  if (ZipFindItem(zip, entry_name.GetData(), &index, &entry) != kZipOk || index < 0) {
    return Failed(XmlParseResult::kZipEntryNotFound, nullptr);
  }
  if (entry.uncompressed_size == 0) return Failed(XmlParseResult::kFileEmpty, nullptr);
  // The directory's size decides the allocation: refuse it before trusting it.
  if (entry.uncompressed_size > kMaxFileSize) return Failed(XmlParseResult::kFileTooLarge, nullptr);
  const DWORD size = entry.uncompressed_size;
  std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[size]);
  if (!bytes) return Failed(XmlParseResult::kOutOfMemory, nullptr);
  const ZipResult result = ZipUnpackToMemory(zip, index, bytes.get(), size);
  if (result != kZipOk && result != kZipMore) return Failed(XmlParseResult::kUnzipError, nullptr);
  return LoadFromMemory(bytes.get(), size, encoding);
}

const wchar_t* XmlParseResult::Description() const {
  switch (status) {
    case kOk:
      return L"";
    case kNoText:
      return L"No text to load";
    case kFileOpenError:
      return L"Error opening file";
    case kFileEmpty:
      return L"File is empty";
    case kFileTooLarge:
      return L"File too large";
    case kFileReadError:
      return L"Could not read file";
    case kZipOpenError:
      return L"Error opening zip file";
    case kZipEntryNotFound:
      return L"Could not find ziped file";
    case kUnzipError:
      return L"Could not unzip file";
    case kMissingByteOrderMark:
      return L"Missing byte-order mark";
    case kOutOfMemory:
      return L"Out of memory";
    case kExpectedStartTag:
      return L"Expected start tag";
    case kBadElementName:
      return L"Error parsing element name";
    case kExpectedStartTagClose:
      return L"Expected start-tag closing";
    case kExpectedEndTagStart:
      return L"Expected end-tag start";
    case kUnmatchedClosingTag:
      return L"Unmatched closing tag";
    case kBadAttribute:
      return L"Error while parsing attributes";
    case kExpectedAttributeValue:
      return L"Expected attribute value";
    case kBadAttributeString:
      return L"Error while parsing attribute string";
    case kNestedTooDeeply:
      return L"Elements nested too deeply";
  }
  return L"Unknown error";
}

void CXmlDocument::ResetResult() {
  result_ = XmlParseResult();
  error_location_[0] = L'\0';
}

bool CXmlDocument::Failed(XmlParseResult::Status status, const wchar_t* where) {
  result_.status = status;
  result_.offset = 0;
  error_location_[0] = L'\0';
  if (where != nullptr && text_ != nullptr) {
    const wchar_t* end = text_ + text_length_;
    result_.offset = static_cast<size_t>(where - text_);
    size_t i = 0;
    while (i < 49 && where + i < end && where[i] != L'\0') {
      error_location_[i] = where[i];
      ++i;
    }
    error_location_[i] = L'\0';
  }
  ppx::base::DebugPrintW(L"XML Error: %s", result_.Description());
  // The location is document text: never a format.
  OutputDebugStringW(error_location_);
  return false;
}

bool CXmlDocument::GrowElements() {
  // The first table is sized from the text (layouts hold an element per
  // 60 to 100 characters), so that a large layout is not copied over
  // and over as the table grows.
  const uint64_t first = (std::max)(static_cast<uint64_t>(500), static_cast<uint64_t>(text_length_ / 64));
  const uint64_t capacity =
      element_capacity_ == 0 ? first : static_cast<uint64_t>(element_capacity_) + element_capacity_ / 2 + 500;
  if (capacity > UINT32_MAX / sizeof(Element)) return false;
  Element* grown = static_cast<Element*>(realloc(elements_, static_cast<size_t>(capacity) * sizeof(Element)));
  if (grown == nullptr) return false;
  elements_ = grown;
  element_capacity_ = static_cast<uint32_t>(capacity);
  return true;
}

bool CXmlDocument::GrowAttributes() {
  // Sized from the text first, as the element table is.
  const uint64_t first = (std::max)(static_cast<uint64_t>(500), static_cast<uint64_t>(text_length_ / 32));
  const uint64_t capacity = attribute_capacity_ == 0
                                ? first
                                : static_cast<uint64_t>(attribute_capacity_) + attribute_capacity_ / 2 + 500;
  if (capacity > UINT32_MAX / (2 * sizeof(uint32_t))) return false;
  uint32_t* grown =
      static_cast<uint32_t*>(realloc(attributes_, static_cast<size_t>(capacity) * 2 * sizeof(uint32_t)));
  if (grown == nullptr) return false;
  attributes_ = grown;
  attribute_capacity_ = static_cast<uint32_t>(capacity);
  return true;
}

inline bool CXmlDocument::ReserveElement(uint32_t* index) {
  if (element_count_ >= element_capacity_ && !GrowElements()) return false;
  *index = element_count_++;
  return true;
}

inline bool CXmlDocument::AddAttribute(uint32_t element, uint32_t name, uint32_t value) {
  if (attribute_count_ >= attribute_capacity_ && !GrowAttributes()) return false;
  attributes_[2 * static_cast<size_t>(attribute_count_)] = name;
  attributes_[2 * static_cast<size_t>(attribute_count_) + 1] = value;
  ++attribute_count_;
  ++elements_[element].attribute_count;
  return true;
}

bool CXmlDocument::Parse() {
  element_count_ = 0;
  attribute_count_ = 0;
  uint32_t placeholder = 0;
  if (!ReserveElement(&placeholder)) return Failed(XmlParseResult::kOutOfMemory, nullptr);
  elements_[0] = Element{0, 0, 0, 0, 0, 0, 0};
  ResetResult();
  return ParseLevel(text_, 0, 0);
}

// Parses the elements under `parent`; false when the text is refused.
bool CXmlDocument::ParseLevel(wchar_t* p, uint32_t parent, int depth) {
  // The recursion below is written as a helper so that a finished document
  // can be told apart from a level that stopped at its end tag. The cursor
  // travels by value, so that the compiler keeps it in a register.
  struct Parser {
    CXmlDocument* doc;
    const wchar_t* end;

    // How a level ended, and where.
    struct Stop {
      LevelEnd how;
      wchar_t* at;
    };
    Stop Fail(XmlParseResult::Status status, wchar_t* at) {
      doc->Failed(status, at);
      return Stop{LevelEnd::kFailed, at};
    }

    Stop Level(wchar_t* p, uint32_t parent, int depth) {
      if (depth > kMaxDepth) return Fail(XmlParseResult::kNestedTooDeeply, p);
      uint32_t previous = 0;
      for (;;) {
        p = SkipWhitespace(p);
        if (p >= end) {
          if (parent <= 1) return Stop{LevelEnd::kDocument, p};
          return Fail(XmlParseResult::kExpectedStartTag, p);
        }
        if (*p != L'<') return Fail(XmlParseResult::kExpectedStartTag, p);
        if (p + 1 < end && p[1] == L'/') return Stop{LevelEnd::kEndTag, p};
        *p++ = L'\0';
        p = SkipWhitespace(p);
        if (p < end && *p == L'!') {
          p = SkipPast(p, end, L'-', L'>');
          continue;
        }
        if (p < end && *p == L'?') {
          p = SkipPast(p, end, L'?', L'>');
          continue;
        }

        uint32_t index = 0;
        if (!doc->ReserveElement(&index)) return Fail(XmlParseResult::kOutOfMemory, p);
        const uint32_t name_offset = static_cast<uint32_t>(p - doc->text_);
        doc->elements_[index] = Element{name_offset, 0, 0, parent, 0, doc->attribute_count_, 0};
        if (previous != 0) {
          doc->elements_[previous].next_sibling = index;
        } else if (parent != 0) {
          doc->elements_[parent].first_child = index;
        }
        previous = index;

        p = SkipIdentifier(p);
        if (p >= end) return Fail(XmlParseResult::kBadElementName, p);
        wchar_t* name_end = p;
        const size_t name_length = static_cast<size_t>(name_end - (doc->text_ + name_offset));
        if (*p != L'>' && !(*p == L'/' && p + 1 < end && p[1] == L'>')) {
          *p++ = L'\0';
          p = Attributes(p, index);
          if (p == nullptr) return Stop{LevelEnd::kFailed, nullptr};
        }

        p = SkipWhitespace(p);
        if (p + 1 < end && p[0] == L'/' && p[1] == L'>') {
          doc->elements_[index].data = static_cast<uint32_t>(p - doc->text_);
          *p = L'\0';
          p += 2;
          *name_end = L'\0';
          continue;
        }
        if (p >= end || *p != L'>') return Fail(XmlParseResult::kExpectedStartTagClose, p);
        ++p;
        doc->elements_[index].data = static_cast<uint32_t>(p - doc->text_);
        // The name is complete once its start tag is passed; terminating it
        // here also keeps an unclosed element's name from running on.
        *name_end = L'\0';
        const Decoded content = DecodeInPlace(p, L'<');
        p = content.stop;

        if (p >= end) {
          if (parent <= 1) return Stop{LevelEnd::kDocument, p};
          return Fail(XmlParseResult::kExpectedEndTagStart, p);
        }
        if (*p != L'<') return Fail(XmlParseResult::kExpectedEndTagStart, p);
        bool had_children = false;
        if (!(p + 1 < end && p[1] == L'/')) {
          had_children = true;
          const Stop children = Level(p, index, depth + 1);
          if (children.how != LevelEnd::kEndTag) return children;
          p = children.at;
        }
        if (!(p + 1 < end && p[0] == L'<' && p[1] == L'/'))
          return Fail(XmlParseResult::kUnmatchedClosingTag, p);
        if (!had_children) *content.end = L'\0';
        *p = L'\0';
        p += 2;
        p = SkipWhitespace(p);
        // Stops at the first difference: the text's terminator differs
        // from every name character.
        const wchar_t* name = doc->text_ + name_offset;
        size_t same = 0;
        while (same < name_length && p[same] == name[same]) ++same;
        if (same != name_length) return Fail(XmlParseResult::kUnmatchedClosingTag, p);
        p += name_length;
        p = SkipWhitespace(p);
        if (p >= end || *p != L'>') return Fail(XmlParseResult::kUnmatchedClosingTag, p);
        ++p;
      }
    }

    // Splits "name = \"value\"" pairs of a start tag in place: names and
    // values terminated, '=' turned into a space, values decoded. Returns
    // where the pairs end, or null when the text is refused.
    wchar_t* Attributes(wchar_t* p, uint32_t element) {
      while (p < end && *p != L'>' && *p != L'/') {
        p = SkipWhitespace(p);
        if (p >= end || *p == L'>' || *p == L'/') break;
        const uint32_t name = static_cast<uint32_t>(p - doc->text_);
        wchar_t* name_end = SkipIdentifier(p);
        p = SkipWhitespace(name_end);
        if (p >= end || *p != L'=') return Refuse(XmlParseResult::kBadAttribute, p);
        *p++ = L' ';
        *name_end = L'\0';
        p = SkipWhitespace(p);
        if (p >= end || *p != L'"') return Refuse(XmlParseResult::kExpectedAttributeValue, p);
        ++p;
        const uint32_t value = static_cast<uint32_t>(p - doc->text_);
        const Decoded decoded = DecodeInPlace(p, L'"');
        p = decoded.stop;
        if (p >= end) return Refuse(XmlParseResult::kBadAttributeString, p);
        *decoded.end = L'\0';
        if (decoded.end != p) *p = L' ';
        ++p;
        if (!doc->AddAttribute(element, name, value)) return Refuse(XmlParseResult::kOutOfMemory, p);
      }
      return p;
    }
    wchar_t* Refuse(XmlParseResult::Status status, wchar_t* at) {
      doc->Failed(status, at);
      return nullptr;
    }
  };

  Parser parser{this, text_ + text_length_};
  // A stray end tag at the top level ends the document: the rest is ignored.
  return parser.Level(p, parent, depth).how != LevelEnd::kFailed;
}

}  // namespace Dovra
