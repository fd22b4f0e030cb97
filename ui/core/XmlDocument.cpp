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
// so the first one at or after the scan is the text's own.
inline void SkipWhitespace(wchar_t*& p) {
  // Characters 1 to ' ' (0 wraps around to the largest value).
  while (static_cast<unsigned>(*p) - 1u < static_cast<unsigned>(L' ')) ++p;
}
inline void SkipIdentifier(wchar_t*& p) {
  while (IsNameChar(*p)) ++p;
}

// Moves past the first occurrence of the two characters `a` `b`, or to the end.
void SkipPast(wchar_t*& p, const wchar_t* end, wchar_t a, wchar_t b) {
  while (p < end) {
    if (p[0] == a && p + 1 < end && p[1] == b) {
      p += 2;
      return;
    }
    ++p;
  }
}

struct Entity {
  const wchar_t* text;
  size_t length;
  wchar_t ch;
};
constexpr Entity kEntities[] = {
    {L"&amp;", 5, L'&'}, {L"&lt;", 4, L'<'}, {L"&gt;", 4, L'>'}, {L"&quot;", 6, L'"'}, {L"&apos;", 6, L'\''},
};

// Decodes the five entities in place from `p` up to the first `stop` (or the
// end) and fills what decoding freed with spaces, so that the text stays
// walkable. Returns the decoded end; `p` is left on the stop character.
wchar_t* DecodeInPlace(wchar_t*& p, const wchar_t* end, wchar_t stop) {
  // Most texts hold no entity: nothing moves until the first '&'. The scan
  // stops at the text's terminator, as SkipWhitespace does.
  while (*p != stop && *p != L'&' && *p != L'\0') ++p;
  wchar_t* out = p;
  while (p < end && *p != stop) {
    if (*p == L'&') {
      bool decoded = false;
      for (const Entity& entity : kEntities) {
        if (static_cast<size_t>(end - p) >= entity.length && wcsncmp(p, entity.text, entity.length) == 0) {
          *out++ = entity.ch;
          p += entity.length;
          decoded = true;
          break;
        }
      }
      if (decoded) continue;
    }
    *out++ = *p++;
  }
  for (wchar_t* gap = out; gap < p; ++gap) *gap = L' ';
  return out;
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
// room for `size` units. Returns the units written.
int Utf8ToText(const char* source, int size, wchar_t* out) {
  const unsigned char* in = reinterpret_cast<const unsigned char*>(source);
  int read = 0;
  int written = 0;
  while (read < size) {
    // Eight ASCII bytes at a time while they last.
    uint64_t eight = 0;
    if (read + 8 <= size && (memcpy(&eight, in + read, 8), (eight & 0x8080808080808080ull) == 0)) {
      for (int i = 0; i < 8; ++i) out[written + i] = in[read + i];
      read += 8;
      written += 8;
      continue;
    }
    const unsigned char lead = in[read];
    if (lead < 0x80) {
      out[written++] = lead;
      ++read;
      continue;
    }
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
    // No byte becomes more than one unit, so what is left of `out` holds
    // the piece. No units (not expected without MB_ERR_INVALID_CHARS):
    // the piece is left out rather than ending the text.
    const int units =
        MultiByteToWideChar(CP_UTF8, 0, source + read, end - read, out + written, size - written);
    if (units > 0) written += units;
    read = end;
  }
  return written;
}

}  // namespace

// ---------------------------------------------------------------------------
// CXmlNode

CXmlNode::CXmlNode() : element_(0), document_(nullptr) {}

CXmlNode::CXmlNode(CXmlDocument* document, uint32_t element) : element_(element), document_(document) {}

bool CXmlNode::IsValid() const { return document_ != nullptr; }

const wchar_t* CXmlNode::GetName() const {
  if (document_ == nullptr) return nullptr;
  return document_->text_ + document_->elements_[element_].name;
}

CXmlNode CXmlNode::GetChild() const {
  if (document_ == nullptr) return CXmlNode();
  const uint32_t child = document_->elements_[element_].first_child;
  return child == 0 ? CXmlNode() : CXmlNode(document_, child);
}

CXmlNode CXmlNode::GetSibling() const {
  if (document_ == nullptr) return CXmlNode();
  const uint32_t sibling = document_->elements_[element_].next_sibling;
  return sibling == 0 ? CXmlNode() : CXmlNode(document_, sibling);
}

bool CXmlNode::HasChildren() const {
  return document_ != nullptr && document_->elements_[element_].first_child != 0;
}

uint32_t CXmlNode::VisibleAttributes() const {
  const uint32_t count = document_->elements_[element_].attribute_count;
  return count < static_cast<uint32_t>(kMaxAttributes) ? count : static_cast<uint32_t>(kMaxAttributes);
}

const wchar_t* CXmlNode::AttributeText(uint32_t index, int part) const {
  const uint32_t at = document_->elements_[element_].first_attribute + index;
  return document_->text_ + document_->attributes_[2 * static_cast<size_t>(at) + part];
}

bool CXmlNode::HasAttributes() { return document_ != nullptr && VisibleAttributes() > 0; }

int CXmlNode::GetAttributeCount() {
  if (document_ == nullptr) return 0;
  return static_cast<int>(VisibleAttributes());
}

const wchar_t* CXmlNode::GetAttributeName(int index) {
  if (document_ == nullptr) return nullptr;
  if (index < 0 || static_cast<uint32_t>(index) >= VisibleAttributes()) return L"";
  return AttributeText(static_cast<uint32_t>(index), 0);
}

const wchar_t* CXmlNode::GetAttributeValue(int index) {
  if (document_ == nullptr) return nullptr;
  if (index < 0 || static_cast<uint32_t>(index) >= VisibleAttributes()) return L"";
  return AttributeText(static_cast<uint32_t>(index), 1);
}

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
  text_ = static_cast<wchar_t*>(malloc(units * sizeof(wchar_t)));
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
  if (text == nullptr) return false;
  const size_t length = wcslen(text);
  // Elements keep 32-bit offsets into the text.
  if (length >= UINT32_MAX) return Failed(L"File too large", nullptr);
  if (!ReserveText(length + 1)) return Failed(L"Out of memory", nullptr);
  memcpy(text_, text, (length + 1) * sizeof(wchar_t));
  text_length_ = length;
  if (!Parse()) {
    Release();
    return false;
  }
  return true;
}

bool CXmlDocument::LoadFromMemory(const BYTE* bytes, DWORD size, XmlEncoding encoding) {
  Clear();
  error_message_[0] = L'\0';
  error_location_[0] = L'\0';
  if (bytes == nullptr && size != 0) return false;
  if (size > static_cast<DWORD>(INT_MAX)) return Failed(L"File too large", nullptr);

  if (encoding == XmlEncodingUtf8 || encoding == XmlEncodingAnsi) {
    const UINT code_page = encoding == XmlEncodingUtf8 ? CP_UTF8 : CP_ACP;
    if (encoding == XmlEncodingUtf8 && size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB &&
        bytes[2] == 0xBF) {
      bytes += 3;
      size -= 3;
    }
    const char* source = reinterpret_cast<const char*>(bytes);
    // No byte of either encoding becomes more than one UTF-16 unit (UTF-8
    // needs four bytes for a surrogate pair), so one pass into a buffer of
    // a unit per byte does.
    if (!ReserveText(static_cast<size_t>(size) + 1)) return Failed(L"Out of memory", nullptr);
    const int units = encoding == XmlEncodingUtf8
                          ? Utf8ToText(source, static_cast<int>(size), text_)
                          : (size == 0 ? 0
                                       : MultiByteToWideChar(code_page, 0, source, static_cast<int>(size),
                                                             text_, static_cast<int>(size)));
    text_[units] = L'\0';
  } else {
    // UTF-16 needs its byte-order mark to tell the byte order.
    const bool little = size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    const bool big = size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (!little && !big) return Failed(L"Missing byte-order mark", nullptr);
    const size_t units = size / 2 - 1;
    if (!ReserveText(units + 1)) return Failed(L"Out of memory", nullptr);
    const BYTE* source = bytes + 2;
    for (size_t i = 0; i < units; ++i) {
      const BYTE first = source[2 * i];
      const BYTE second = source[2 * i + 1];
      text_[i] =
          little ? static_cast<wchar_t>(first | (second << 8)) : static_cast<wchar_t>((first << 8) | second);
    }
    text_[units] = L'\0';
  }
  // The text ends at its first terminator, wherever the bytes put one.
  text_length_ = wcslen(text_);
  if (!Parse()) {
    Release();
    return false;
  }
  return true;
}

bool CXmlDocument::LoadFromFile(const wchar_t* file_name, XmlEncoding encoding) {
  Release();
  error_message_[0] = L'\0';
  error_location_[0] = L'\0';
  if (file_name == nullptr) return Failed(L"Error opening file", nullptr);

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
    if (!file.IsValid()) return Failed(L"Error opening file", nullptr);
    LARGE_INTEGER file_size = {};
    if (!GetFileSizeEx(file.Get(), &file_size)) return Failed(L"Error opening file", nullptr);
    if (file_size.QuadPart == 0) return Failed(L"File is empty", nullptr);
    if (file_size.QuadPart > kMaxFileSize) return Failed(L"File too large", nullptr);
    const DWORD size = static_cast<DWORD>(file_size.QuadPart);
    std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[size]);
    if (!bytes) return Failed(L"Out of memory", nullptr);
    DWORD read = 0;
    if (!ReadFile(file.Get(), bytes.get(), size, &read, nullptr) || read != size) {
      Release();
      return Failed(L"Could not read file", nullptr);
    }
    return LoadFromMemory(bytes.get(), size, encoding);
  }

  ZipHandle* zip = nullptr;
#ifdef DOVRA_XML_HAS_PAINT_MANAGER
  zip = reinterpret_cast<ZipHandle*>(CPaintManagerUI::GetResourceZipHandle());
#endif
  if (zip == nullptr) return Failed(L"Error opening zip file", nullptr);
  ppx::base::StringW entry_name = file_name;
  entry_name.Replace(L"\\", L"/");
  int index = -1;
  ZipEntry entry;
  if (ZipFindItem(zip, entry_name.GetData(), &index, &entry) != kZipOk || index < 0) {
    return Failed(L"Could not find ziped file", nullptr);
  }
  if (entry.uncompressed_size == 0) return Failed(L"File is empty", nullptr);
  // The directory's size decides the allocation: refuse it before trusting it.
  if (entry.uncompressed_size > kMaxFileSize) return Failed(L"File too large", nullptr);
  const DWORD size = entry.uncompressed_size;
  std::unique_ptr<BYTE[]> bytes(new (std::nothrow) BYTE[size]);
  if (!bytes) return Failed(L"Out of memory", nullptr);
  const ZipResult result = ZipUnpackToMemory(zip, index, bytes.get(), size);
  if (result != kZipOk && result != kZipMore) return Failed(L"Could not unzip file", nullptr);
  return LoadFromMemory(bytes.get(), size, encoding);
}

bool CXmlDocument::Failed(const wchar_t* message, const wchar_t* where) {
  wcsncpy(error_message_, message, 99);
  error_message_[99] = L'\0';
  error_location_[0] = L'\0';
  if (where != nullptr && text_ != nullptr) {
    const wchar_t* end = text_ + text_length_;
    size_t i = 0;
    while (i < 49 && where + i < end && where[i] != L'\0') {
      error_location_[i] = where[i];
      ++i;
    }
    error_location_[i] = L'\0';
  }
  ppx::base::DebugPrintW(L"XML Error: %s", error_message_);
  // The location is document text: never a format.
  OutputDebugStringW(error_location_);
  return false;
}

bool CXmlDocument::ReserveElement(uint32_t* index) {
  if (element_count_ >= element_capacity_) {
    // The first table is sized from the text (layouts hold an element per
    // 60 to 100 characters), so that a large layout is not copied over
    // and over as the table grows.
    const uint64_t first = (std::max)(static_cast<uint64_t>(500), static_cast<uint64_t>(text_length_ / 64));
    const uint64_t capacity = element_capacity_ == 0
                                  ? first
                                  : static_cast<uint64_t>(element_capacity_) + element_capacity_ / 2 + 500;
    if (capacity > UINT32_MAX / sizeof(Element)) return false;
    Element* grown =
        static_cast<Element*>(realloc(elements_, static_cast<size_t>(capacity) * sizeof(Element)));
    if (grown == nullptr) return false;
    elements_ = grown;
    element_capacity_ = static_cast<uint32_t>(capacity);
  }
  *index = element_count_++;
  return true;
}

bool CXmlDocument::AddAttribute(uint32_t element, uint32_t name, uint32_t value) {
  if (attribute_count_ >= attribute_capacity_) {
    // Sized from the text first, as the element table is.
    const uint64_t first = (std::max)(static_cast<uint64_t>(500), static_cast<uint64_t>(text_length_ / 32));
    const uint64_t capacity =
        attribute_capacity_ == 0 ? first
                                 : static_cast<uint64_t>(attribute_capacity_) + attribute_capacity_ / 2 + 500;
    if (capacity > UINT32_MAX / (2 * sizeof(uint32_t))) return false;
    uint32_t* grown =
        static_cast<uint32_t*>(realloc(attributes_, static_cast<size_t>(capacity) * 2 * sizeof(uint32_t)));
    if (grown == nullptr) return false;
    attributes_ = grown;
    attribute_capacity_ = static_cast<uint32_t>(capacity);
  }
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
  if (!ReserveElement(&placeholder)) return Failed(L"Out of memory", nullptr);
  elements_[0] = Element{0, 0, 0, 0, 0, 0, 0};
  error_message_[0] = L'\0';
  error_location_[0] = L'\0';
  wchar_t* p = text_;
  return ParseLevel(p, 0, 0);
}

// Parses the elements under `parent`; false when the text is refused.
bool CXmlDocument::ParseLevel(wchar_t*& p, uint32_t parent, int depth) {
  // The recursion below is written as a helper so that a finished document
  // can be told apart from a level that stopped at its end tag.
  struct Parser {
    CXmlDocument* doc;
    const wchar_t* end;

    LevelEnd Level(wchar_t*& p, uint32_t parent, int depth) {
      if (depth > kMaxDepth) {
        doc->Failed(L"Elements nested too deeply", p);
        return LevelEnd::kFailed;
      }
      uint32_t previous = 0;
      for (;;) {
        SkipWhitespace(p);
        if (p >= end) {
          if (parent <= 1) return LevelEnd::kDocument;
          doc->Failed(L"Expected start tag", p);
          return LevelEnd::kFailed;
        }
        if (*p != L'<') {
          doc->Failed(L"Expected start tag", p);
          return LevelEnd::kFailed;
        }
        if (p + 1 < end && p[1] == L'/') return LevelEnd::kEndTag;
        *p++ = L'\0';
        SkipWhitespace(p);
        if (p < end && *p == L'!') {
          SkipPast(p, end, L'-', L'>');
          continue;
        }
        if (p < end && *p == L'?') {
          SkipPast(p, end, L'?', L'>');
          continue;
        }

        uint32_t index = 0;
        if (!doc->ReserveElement(&index)) {
          doc->Failed(L"Out of memory", p);
          return LevelEnd::kFailed;
        }
        const uint32_t name_offset = static_cast<uint32_t>(p - doc->text_);
        doc->elements_[index] = Element{name_offset, 0, 0, parent, 0, doc->attribute_count_, 0};
        if (previous != 0) {
          doc->elements_[previous].next_sibling = index;
        } else if (parent != 0) {
          doc->elements_[parent].first_child = index;
        }
        previous = index;

        SkipIdentifier(p);
        if (p >= end) {
          doc->Failed(L"Error parsing element name", p);
          return LevelEnd::kFailed;
        }
        wchar_t* name_end = p;
        const size_t name_length = static_cast<size_t>(name_end - (doc->text_ + name_offset));
        if (*p != L'>' && !(*p == L'/' && p + 1 < end && p[1] == L'>')) {
          *p++ = L'\0';
          if (!Attributes(p, index)) return LevelEnd::kFailed;
        }

        SkipWhitespace(p);
        if (p + 1 < end && p[0] == L'/' && p[1] == L'>') {
          doc->elements_[index].data = static_cast<uint32_t>(p - doc->text_);
          *p = L'\0';
          p += 2;
          *name_end = L'\0';
          continue;
        }
        if (p >= end || *p != L'>') {
          doc->Failed(L"Expected start-tag closing", p);
          return LevelEnd::kFailed;
        }
        ++p;
        doc->elements_[index].data = static_cast<uint32_t>(p - doc->text_);
        // The name is complete once its start tag is passed; terminating it
        // here also keeps an unclosed element's name from running on.
        *name_end = L'\0';
        wchar_t* content_end = DecodeInPlace(p, end, L'<');

        if (p >= end) {
          if (parent <= 1) return LevelEnd::kDocument;
          doc->Failed(L"Expected end-tag start", p);
          return LevelEnd::kFailed;
        }
        if (*p != L'<') {
          doc->Failed(L"Expected end-tag start", p);
          return LevelEnd::kFailed;
        }
        bool had_children = false;
        if (!(p + 1 < end && p[1] == L'/')) {
          had_children = true;
          const LevelEnd children = Level(p, index, depth + 1);
          if (children != LevelEnd::kEndTag) return children;
        }
        if (!(p + 1 < end && p[0] == L'<' && p[1] == L'/')) {
          doc->Failed(L"Unmatched closing tag", p);
          return LevelEnd::kFailed;
        }
        if (!had_children) *content_end = L'\0';
        *p = L'\0';
        p += 2;
        SkipWhitespace(p);
        const wchar_t* name = doc->text_ + name_offset;
        if (static_cast<size_t>(end - p) < name_length || wcsncmp(p, name, name_length) != 0) {
          doc->Failed(L"Unmatched closing tag", p);
          return LevelEnd::kFailed;
        }
        p += name_length;
        SkipWhitespace(p);
        if (p >= end || *p != L'>') {
          doc->Failed(L"Unmatched closing tag", p);
          return LevelEnd::kFailed;
        }
        ++p;
      }
    }

    // Splits "name = \"value\"" pairs of a start tag in place: names and
    // values terminated, '=' turned into a space, values decoded.
    bool Attributes(wchar_t*& p, uint32_t element) {
      while (p < end && *p != L'>' && *p != L'/') {
        SkipWhitespace(p);
        if (p >= end || *p == L'>' || *p == L'/') break;
        wchar_t* name_end = p;
        const uint32_t name = static_cast<uint32_t>(p - doc->text_);
        SkipIdentifier(name_end);
        p = name_end;
        SkipWhitespace(p);
        if (p >= end || *p != L'=') return doc->Failed(L"Error while parsing attributes", p);
        *p++ = L' ';
        *name_end = L'\0';
        SkipWhitespace(p);
        if (p >= end || *p != L'"') return doc->Failed(L"Expected attribute value", p);
        ++p;
        const uint32_t value = static_cast<uint32_t>(p - doc->text_);
        wchar_t* value_end = DecodeInPlace(p, end, L'"');
        if (p >= end) return doc->Failed(L"Error while parsing attribute string", p);
        *value_end = L'\0';
        if (value_end != p) *p = L' ';
        ++p;
        if (!doc->AddAttribute(element, name, value)) return doc->Failed(L"Out of memory", p);
      }
      return true;
    }
  };

  Parser parser{this, text_ + text_length_};
  // A stray end tag at the top level ends the document: the rest is ignored.
  return parser.Level(p, parent, depth) != LevelEnd::kFailed;
}

}  // namespace Dovra
