// The value types over one tree of shared nodes.
//
// A container holds its children as nodes; Get* of a dictionary or list
// child (and CefListValue::GetValue and friends) gives a view on the child's
// node, so writes go through to the container. A child removed or replaced
// in its container stays alive, detached, for as long as a view holds it.
// Set* copies the given value into the container. Not thread-safe: one
// value tree is used by one thread at a time.
#ifndef ENGINE_SRC_VALUE_IMPL_H_
#define ENGINE_SRC_VALUE_IMPL_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "include/cef_values.h"

namespace engine {

struct ValueNode {
  CefValueType type = VTYPE_NULL;
  bool bool_value = false;
  int int_value = 0;
  double double_value = 0;
  std::wstring string_value;
  std::vector<uint8_t> binary_value;
  std::map<std::wstring, std::shared_ptr<ValueNode>> dictionary;
  std::vector<std::shared_ptr<ValueNode>> list;

  // Makes this node a plain |type| value, dropping children.
  void Reset(CefValueType new_type);
};

typedef std::shared_ptr<ValueNode> NodePtr;

NodePtr NewNode(CefValueType type);
NodePtr DeepCopy(const ValueNode& node, bool exclude_empty_children = false);
bool DeepEqual(const ValueNode& a, const ValueNode& b);

// Views and new values. |read_only| views refuse every change.
CefRefPtr<CefValue> MakeValue(NodePtr node, bool read_only, bool owned);
CefRefPtr<CefBinaryValue> MakeBinary(NodePtr node, bool owned);
CefRefPtr<CefDictionaryValue> MakeDictionary(NodePtr node, bool read_only, bool owned);
CefRefPtr<CefListValue> MakeList(NodePtr node, bool read_only, bool owned);

// The node behind an engine value; null for a value of another origin.
NodePtr NodeOf(CefRefPtr<CefValue> value);
NodePtr NodeOf(CefRefPtr<CefBinaryValue> value);
NodePtr NodeOf(CefRefPtr<CefDictionaryValue> value);
NodePtr NodeOf(CefRefPtr<CefListValue> value);

}  // namespace engine

#endif  // ENGINE_SRC_VALUE_IMPL_H_
