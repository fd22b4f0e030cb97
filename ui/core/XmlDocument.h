// The framework's small XML reader for layout files.
//
// CXmlDocument keeps one wide-text copy of the document and tokenises it in
// place: terminators are written into that copy, and elements and
// attributes refer to their text by offsets in two flat tables, so no node
// objects are built. CXmlNode is a cheap cursor on one element.
//
// Known: elements, attributes in double quotes, text content, the five
// entities &amp; &lt; &gt; &quot; &apos;, comments and processing
// instructions (both skipped). Not known: namespaces, CDATA, DOCTYPE,
// apostrophe-quoted values; nothing is validated.
//
// Every load returns false on failure and leaves the document empty. What
// failed and where is the load's XmlParseResult (GetLastResult()); its
// description goes to the debugger output as "XML Error: <message>" and
// stays readable through GetLastErrorMessage().
#pragma once

#include <windows.h>

#include <cstdint>

namespace Dovra {

class CXmlDocument;

// The outcome of a load: what failed, and where in the text.
struct XmlParseResult {
  enum Status {
    kOk = 0,
    kNoText,                  // a null text, or null bytes with a size
    kFileOpenError,           // the file cannot be opened or sized
    kFileEmpty,               // the file or zip entry holds no bytes
    kFileTooLarge,            // above CXmlDocument::kMaxFileSize
    kFileReadError,           // the file gave fewer bytes than its size
    kZipOpenError,            // a resource zip is set but not open
    kZipEntryNotFound,        // the zip has no such entry
    kUnzipError,              // the entry cannot be unpacked
    kMissingByteOrderMark,    // UTF-16 bytes without FF FE or FE FF
    kOutOfMemory,             // no memory for the text or the tables
    kExpectedStartTag,        // text where an element or the end should be
    kBadElementName,          // the text ends inside an element name
    kExpectedStartTagClose,   // a start tag not closed by '>' or "/>"
    kExpectedEndTagStart,     // an element's content not followed by '<'
    kUnmatchedClosingTag,     // an end tag that does not close its element
    kBadAttribute,            // an attribute name not followed by '='
    kExpectedAttributeValue,  // a value not in double quotes
    kBadAttributeString,      // a value that runs to the end of the text
    kNestedTooDeeply,         // more than CXmlDocument::kMaxDepth levels
  };

  Status status = kOk;
  // Characters from the start of the text to where reading stopped; 0 for
  // failures before the text is read (files, encodings, memory).
  size_t offset = 0;

  explicit operator bool() const { return status == kOk; }
  // The status as a message ("Expected start tag"); empty for kOk.
  const wchar_t* Description() const;
};

// Encoding of a byte buffer or file given to the loaders.
enum XmlEncoding : int {
  XmlEncodingUtf8 = 0,   // optional EF BB BF mark; every load of this program
  XmlEncodingUtf16 = 1,  // any value other than 0 and 2: needs an FF FE or FE FF mark
  XmlEncodingAnsi = 2,   // the system ANSI code page
};

// A light cursor on one element. Valid only while its document stays loaded
// and unchanged; a new load invalidates every node. Every query on an
// invalid node returns null, 0 or false.
class CXmlNode {
 public:
  // At most this many attributes of an element are visible.
  static constexpr int kMaxAttributes = 64;

  CXmlNode() = default;

  bool IsValid() const;
  const wchar_t* GetName() const;
  CXmlNode GetChild() const;
  CXmlNode GetSibling() const;
  bool HasChildren() const;

  bool HasAttributes();
  int GetAttributeCount();
  // Index outside 0..count-1: an empty text, not null.
  const wchar_t* GetAttributeName(int index);
  const wchar_t* GetAttributeValue(int index);
  // Finds the first attribute named so (without regard to case) and copies
  // at most `size` characters of its value into `value`, which is always
  // terminated: a value that fills the buffer loses its last character to
  // the terminator. False when the attribute is absent or the buffer is
  // null or empty.
  bool GetAttributeValue(const wchar_t* name, wchar_t* value, int size);

 private:
  friend class CXmlDocument;
  CXmlNode(CXmlDocument* document, uint32_t element);
  // The visible attributes' count, and the text of one's name or value.
  uint32_t VisibleAttributes() const;
  const wchar_t* AttributeText(uint32_t index, int part) const;

  uint32_t element_ = 0;
  CXmlDocument* document_ = nullptr;  // borrowed; null marks an invalid node
};

class CXmlDocument {
 public:
  // Deeper documents fail to load instead of exhausting the stack.
  static constexpr int kMaxDepth = 256;
  // Files and zip entries above this size are refused.
  static constexpr DWORD kMaxFileSize = 4 * 1024 * 1024;

  // Empty document; a given text is loaded as by Load().
  explicit CXmlDocument(const wchar_t* text = nullptr);
  ~CXmlDocument();
  CXmlDocument(const CXmlDocument&) = delete;
  CXmlDocument& operator=(const CXmlDocument&) = delete;

  // Copies the terminated text and parses it.
  bool Load(const wchar_t* text);
  // Converts the bytes to text in the given encoding and parses them.
  // Loads keep the document's buffers for the next load; Release() frees
  // them.
  bool LoadFromMemory(const BYTE* bytes, DWORD size, XmlEncoding encoding = XmlEncodingUtf8);
  // Reads the file from the resource folder, or from the open resource zip
  // when one is set (entry names with '/' for '\', any letter case).
  bool LoadFromFile(const wchar_t* file_name, XmlEncoding encoding = XmlEncodingUtf8);
  void Release();

  // Element 1, or an invalid node when the document holds no element.
  CXmlNode GetRoot();
  // Characters of the text last loaded.
  size_t GetTextLength() const { return text_length_; }

  // The last load's result: its status and where it stopped.
  const XmlParseResult& GetLastResult() const { return result_; }
  // The last load's description (empty after a successful load) and up to 49
  // characters of the text where parsing stopped.
  const wchar_t* GetLastErrorMessage() const { return result_.Description(); }
  const wchar_t* GetLastErrorLocation() const { return error_location_; }

 private:
  friend class CXmlNode;

  struct Element {
    uint32_t name;          // offset of the terminated name
    uint32_t first_child;   // 0: none
    uint32_t next_sibling;  // 0: none
    uint32_t parent;
    uint32_t data;             // start of the content; end of the start tag's attributes
    uint32_t first_attribute;  // index into attributes_
    uint32_t attribute_count;
  };

  // Empties the document and keeps its buffers.
  void Clear();
  // A text buffer of at least `units` characters; its content is lost.
  bool ReserveText(size_t units);
  bool Parse();
  bool ParseLevel(wchar_t* p, uint32_t parent, int depth);
  bool ReserveElement(uint32_t* index);
  bool AddAttribute(uint32_t element, uint32_t name, uint32_t value);
  // Grow the tables when they are full; false when memory runs out.
  bool GrowElements();
  bool GrowAttributes();
  // The one way out of a failed load: records status and place (`where`
  // in the text, or null), prints the message, answers false.
  bool Failed(XmlParseResult::Status status, const wchar_t* where);
  // Starts a load's result afresh.
  void ResetResult();

  wchar_t* text_ = nullptr;      // owned, terminated, tokenised in place
  size_t text_length_ = 0;       // characters before the final terminator
  size_t text_capacity_ = 0;     // characters text_ holds
  Element* elements_ = nullptr;  // owned
  uint32_t element_count_ = 0;
  uint32_t element_capacity_ = 0;
  uint32_t* attributes_ = nullptr;  // owned: text offsets of name and value, in pairs
  uint32_t attribute_count_ = 0;
  uint32_t attribute_capacity_ = 0;
  XmlParseResult result_;
  wchar_t error_location_[50] = {};  // copied: a failed load frees the text
  bool preserve_whitespace_ = true;
};

// The cursor's queries are inline: a layout walk makes a few per element.

inline CXmlNode::CXmlNode(CXmlDocument* document, uint32_t element)
    : element_(element), document_(document) {}

inline bool CXmlNode::IsValid() const { return document_ != nullptr; }

inline const wchar_t* CXmlNode::GetName() const {
  if (document_ == nullptr) return nullptr;
  return document_->text_ + document_->elements_[element_].name;
}

inline CXmlNode CXmlNode::GetChild() const {
  if (document_ == nullptr) return CXmlNode();
  const uint32_t child = document_->elements_[element_].first_child;
  return child == 0 ? CXmlNode() : CXmlNode(document_, child);
}

inline CXmlNode CXmlNode::GetSibling() const {
  if (document_ == nullptr) return CXmlNode();
  const uint32_t sibling = document_->elements_[element_].next_sibling;
  return sibling == 0 ? CXmlNode() : CXmlNode(document_, sibling);
}

inline bool CXmlNode::HasChildren() const {
  return document_ != nullptr && document_->elements_[element_].first_child != 0;
}

inline uint32_t CXmlNode::VisibleAttributes() const {
  const uint32_t count = document_->elements_[element_].attribute_count;
  return count < static_cast<uint32_t>(kMaxAttributes) ? count : static_cast<uint32_t>(kMaxAttributes);
}

inline const wchar_t* CXmlNode::AttributeText(uint32_t index, int part) const {
  const uint32_t at = document_->elements_[element_].first_attribute + index;
  return document_->text_ + document_->attributes_[2 * static_cast<size_t>(at) + part];
}

inline bool CXmlNode::HasAttributes() { return document_ != nullptr && VisibleAttributes() > 0; }

inline int CXmlNode::GetAttributeCount() {
  if (document_ == nullptr) return 0;
  return static_cast<int>(VisibleAttributes());
}

inline const wchar_t* CXmlNode::GetAttributeName(int index) {
  if (document_ == nullptr) return nullptr;
  if (index < 0 || static_cast<uint32_t>(index) >= VisibleAttributes()) return L"";
  return AttributeText(static_cast<uint32_t>(index), 0);
}

inline const wchar_t* CXmlNode::GetAttributeValue(int index) {
  if (document_ == nullptr) return nullptr;
  if (index < 0 || static_cast<uint32_t>(index) >= VisibleAttributes()) return L"";
  return AttributeText(static_cast<uint32_t>(index), 1);
}

}  // namespace Dovra
