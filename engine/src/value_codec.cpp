/*
 * Turns trees of ValueNode, and whole process messages, into byte strings and back. A value is a
 * type byte followed by its payload, with counts and integers as four bytes, low byte first, and
 * containers holding their children recursively. Encoding appends to one output string; decoding
 * moves a bounds-checked Reader through the input and gives up at the first mismatch. Characters
 * and doubles are copied as they lie in memory, so both ends must agree on the size of wchar_t and
 * on byte order.
 */
#include "engine/src/value_codec.h"

#include <cstring>

#include "engine/src/process_message_impl.h"

namespace engine {
namespace {

// Shifts fix the byte order whatever the machine: 0x01020304 is written as 04 03 02 01.
void PutU32(uint32_t v, std::string& out) {
  char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
               static_cast<char>(v >> 24)};
  out.append(b, 4);
}

void PutString(const std::wstring& s, std::string& out) {
  // The count is in wchar_t units, not bytes; Reader::String multiplies it back.
  PutU32(static_cast<uint32_t>(s.size()), out);
  out.append(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(wchar_t));
}

// A cursor over input it does not own, so the string must outlive it. A failed composite read may
// already have moved pos, so reading must stop there.
struct Reader {
  const std::string& in;
  size_t pos;

  // Subtracting instead of adding n to pos keeps a huge n from wrapping; the first test keeps the
  // subtraction from going below zero.
  bool Has(size_t n) const { return pos <= in.size() && in.size() - pos >= n; }
  bool U8(uint8_t* v) {
    if (!Has(1)) return false;
    *v = static_cast<uint8_t>(in[pos++]);
    return true;
  }
  bool U32(uint32_t* v) {
    if (!Has(4)) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(in.data() + pos);
    *v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    pos += 4;
    return true;
  }
  bool Bytes(void* dest, size_t n) {
    if (!Has(n)) return false;
    if (n) std::memcpy(dest, in.data() + pos, n);
    pos += n;
    return true;
  }
  bool String(std::wstring* s) {
    uint32_t count = 0;
    // Divided rather than multiplied: on 32 bits the product could wrap.
    if (!U32(&count) || count > (in.size() - pos) / sizeof(wchar_t)) return false;
    s->resize(count);
    return Bytes(&(*s)[0], static_cast<size_t>(count) * sizeof(wchar_t));
  }

  NodePtr Value(int depth) {
    uint8_t type = 0;
    // The root is at depth 0 and each container adds one, which bounds the recursion that nested
    // input can cause.
    if (depth > kMaxValueDepth || !U8(&type)) return nullptr;
    NodePtr node = NewNode(VTYPE_NULL);
    switch (type) {
      case VTYPE_NULL:
        return node;
      case VTYPE_BOOL: {
        uint8_t b = 0;
        if (!U8(&b) || b > 1) return nullptr;
        node->type = VTYPE_BOOL;
        node->bool_value = b != 0;
        return node;
      }
      case VTYPE_INT: {
        uint32_t v = 0;
        if (!U32(&v)) return nullptr;
        node->type = VTYPE_INT;
        node->int_value = static_cast<int32_t>(v);
        return node;
      }
      case VTYPE_DOUBLE: {
        node->type = VTYPE_DOUBLE;
        return Bytes(&node->double_value, sizeof(double)) ? node : nullptr;
      }
      case VTYPE_STRING: {
        node->type = VTYPE_STRING;
        return String(&node->string_value) ? node : nullptr;
      }
      case VTYPE_BINARY: {
        uint32_t count = 0;
        // Checked before the resize, so a false count cannot make it allocate more than the input
        // holds.
        if (!U32(&count) || !Has(count)) return nullptr;
        node->type = VTYPE_BINARY;
        node->binary_value.resize(count);
        return Bytes(node->binary_value.data(), count) ? node : nullptr;
      }
      case VTYPE_DICTIONARY: {
        uint32_t count = 0;
        if (!U32(&count)) return nullptr;
        node->type = VTYPE_DICTIONARY;
        // Nothing is reserved from the count; a false one ends at the first key that cannot be
        // read. If a key repeats, its last value stays.
        for (uint32_t i = 0; i < count; ++i) {
          std::wstring key;
          if (!String(&key)) return nullptr;
          NodePtr child = Value(depth + 1);
          if (!child) return nullptr;
          node->dictionary[key] = child;
        }
        return node;
      }
      case VTYPE_LIST: {
        uint32_t count = 0;
        // Every entry takes at least one byte: a count beyond the input is a lie.
        if (!U32(&count) || !Has(count)) return nullptr;
        node->type = VTYPE_LIST;
        node->list.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
          NodePtr child = Value(depth + 1);
          if (!child) return nullptr;
          node->list.push_back(child);
        }
        return node;
      }
      default:
        return nullptr;
    }
  }
};

}  // namespace

void EncodeValue(const ValueNode& node, std::string& out) {
  // An invalid node is written as null, because the decoder rejects the invalid type.
  CefValueType type = node.type == VTYPE_INVALID ? VTYPE_NULL : node.type;
  out.push_back(static_cast<char>(type));
  switch (type) {
    case VTYPE_BOOL:
      out.push_back(node.bool_value ? 1 : 0);
      break;
    case VTYPE_INT:
      PutU32(static_cast<uint32_t>(node.int_value), out);
      break;
    case VTYPE_DOUBLE:
      out.append(reinterpret_cast<const char*>(&node.double_value), sizeof(double));
      break;
    case VTYPE_STRING:
      PutString(node.string_value, out);
      break;
    case VTYPE_BINARY:
      PutU32(static_cast<uint32_t>(node.binary_value.size()), out);
      out.append(reinterpret_cast<const char*>(node.binary_value.data()), node.binary_value.size());
      break;
    case VTYPE_DICTIONARY:
      PutU32(static_cast<uint32_t>(node.dictionary.size()), out);
      for (const auto& entry : node.dictionary) {
        PutString(entry.first, out);
        EncodeValue(*entry.second, out);
      }
      break;
    case VTYPE_LIST:
      PutU32(static_cast<uint32_t>(node.list.size()), out);
      for (const NodePtr& child : node.list) EncodeValue(*child, out);
      break;
    default:
      break;
  }
}

NodePtr DecodeValue(const std::string& in, size_t* offset) {
  Reader reader{in, *offset};
  NodePtr node = reader.Value(0);
  // The offset moves only on success, to just past the value, so consecutive values can be read
  // with repeated calls.
  if (node) *offset = reader.pos;
  return node;
}

std::string EncodeMessage(int browser_id, CefRefPtr<CefProcessMessage> message) {
  std::string out;
  PutU32(static_cast<uint32_t>(browser_id), out);
  PutString(message->GetName().ToWString(), out);
  NodePtr arguments = ArgumentsOf(message);
  if (arguments) {
    EncodeValue(*arguments, out);
  } else {
    // Missing arguments travel as an empty list, since DecodeMessage accepts nothing but a list.
    ValueNode empty;
    empty.type = VTYPE_LIST;
    EncodeValue(empty, out);
  }
  return out;
}

bool DecodeMessage(const std::string& in, int* browser_id, CefRefPtr<CefProcessMessage>* message) {
  Reader reader{in, 0};
  uint32_t id = 0;
  std::wstring name;
  if (!reader.U32(&id) || !reader.String(&name)) return false;
  NodePtr arguments = reader.Value(0);
  // Bytes left over after the arguments make the message invalid. The outputs are assigned only
  // after this check, so a failure leaves them unchanged.
  if (!arguments || arguments->type != VTYPE_LIST || reader.pos != in.size()) return false;
  *browser_id = static_cast<int32_t>(id);
  *message = MakeReceivedMessage(name, arguments);
  return true;
}

}  // namespace engine
