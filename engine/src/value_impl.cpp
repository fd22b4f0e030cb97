/*
 * Implements the value objects as thin wrappers over reference-counted nodes that hold the real
 * data. Several wrappers can share one node, so a change made through one shows in the others. A
 * dictionary or list view takes over the read-only flag of the wrapper it came from. Values handed
 * in are unwrapped by NodeOf and deep-copied before they join a tree, which keeps separate trees
 * apart. The static Create functions start fresh, writable trees.
 */
#include "engine/src/value_impl.h"

#include <cstring>
#include <utility>

namespace engine {

// Works in place, so wrappers already holding this node see the new type at once. Every payload
// field is cleared, not just that of the old type: after a dictionary becomes an int, an old
// dictionary view on it has size 0.
void ValueNode::Reset(CefValueType new_type) {
  type = new_type;
  bool_value = false;
  int_value = 0;
  double_value = 0;
  string_value.clear();
  binary_value.clear();
  dictionary.clear();
  list.clear();
}

NodePtr NewNode(CefValueType type) {
  NodePtr node = std::make_shared<ValueNode>();
  node->type = type;
  return node;
}

namespace {

bool IsEmptyContainer(const ValueNode& node) {
  return (node.type == VTYPE_DICTIONARY && node.dictionary.empty()) ||
         (node.type == VTYPE_LIST && node.list.empty());
}

}  // namespace

// Recurses and makes a new node at each step, so the result shares nothing with the source.
// Payload fields are copied whatever the type is; a field added to ValueNode needs a line here and
// one in Reset.
NodePtr DeepCopy(const ValueNode& node, bool exclude_empty_children) {
  NodePtr copy = NewNode(node.type);
  copy->bool_value = node.bool_value;
  copy->int_value = node.int_value;
  copy->double_value = node.double_value;
  copy->string_value = node.string_value;
  copy->binary_value = node.binary_value;
  for (const auto& entry : node.dictionary) {
    // With the flag set, {a: {}, b: 1} copies to {b: 1}. Only dictionaries and lists count as
    // empty, so an empty string stays.
    if (exclude_empty_children && IsEmptyContainer(*entry.second)) continue;
    copy->dictionary[entry.first] = DeepCopy(*entry.second, exclude_empty_children);
  }
  copy->list.reserve(node.list.size());
  for (const NodePtr& child : node.list) copy->list.push_back(DeepCopy(*child));
  return copy;
}

// Types must match before payloads are compared, so int 1 and double 1.0 differ. Doubles use ==,
// so a tree holding a NaN is not equal even to its own copy.
bool DeepEqual(const ValueNode& a, const ValueNode& b) {
  if (a.type != b.type) return false;
  switch (a.type) {
    case VTYPE_BOOL:
      return a.bool_value == b.bool_value;
    case VTYPE_INT:
      return a.int_value == b.int_value;
    case VTYPE_DOUBLE:
      return a.double_value == b.double_value;
    case VTYPE_STRING:
      return a.string_value == b.string_value;
    case VTYPE_BINARY:
      return a.binary_value == b.binary_value;
    case VTYPE_DICTIONARY: {
      if (a.dictionary.size() != b.dictionary.size()) return false;
      // Both maps iterate in sorted key order, so equal dictionaries line up entry by entry in one
      // pass. The size check above keeps |it| from running past the end. {a: 1, b: 2} against {a:
      // 1, c: 2} stops at the second key.
      auto it = b.dictionary.begin();
      for (const auto& entry : a.dictionary) {
        if (entry.first != it->first || !DeepEqual(*entry.second, *it->second)) return false;
        ++it;
      }
      return true;
    }
    case VTYPE_LIST: {
      if (a.list.size() != b.list.size()) return false;
      for (size_t i = 0; i < a.list.size(); ++i) {
        if (!DeepEqual(*a.list[i], *b.list[i])) return false;
      }
      return true;
    }
    default:
      return true;
  }
}

namespace {

// Fills |target| with a copy of |source| (null when there is none).
void Assign(ValueNode& target, const NodePtr& source) {
  if (!source) {
    target.Reset(VTYPE_NULL);
    return;
  }
  if (&target == source.get()) return;
  // The copy is finished before |target| changes, so a source that contains |target| is copied in
  // its old state and no cycle forms. The contents then move into the existing node, so its parent
  // and its other wrappers see the new value.
  NodePtr copy = DeepCopy(*source);
  target = std::move(*copy);
}

// Wraps a node of any type. Its setters may change the node's type in place, so it stays valid
// throughout, while a typed wrapper on the same node turns invalid once the type is no longer its
// own.
class ValueImpl : public CefValue {
 public:
  ValueImpl(NodePtr node, bool read_only, bool owned)
      : node_(std::move(node)), read_only_(read_only), owned_(owned) {}
  NodePtr node() const { return node_; }

  bool IsValid() override { return true; }
  bool IsOwned() override { return owned_; }
  bool IsReadOnly() override { return read_only_; }
  // Compares node identity, not content: two wrappers got from one slot are the same although they
  // are separate objects.
  bool IsSame(CefRefPtr<CefValue> that) override { return that && NodeOf(that) == node_; }
  bool IsEqual(CefRefPtr<CefValue> that) override {
    NodePtr other = NodeOf(that);
    return other && DeepEqual(*node_, *other);
  }
  CefRefPtr<CefValue> Copy() override { return MakeValue(DeepCopy(*node_), false, false); }
  CefValueType GetType() override { return node_->type; }
  bool GetBool() override { return node_->type == VTYPE_BOOL && node_->bool_value; }
  int GetInt() override { return node_->type == VTYPE_INT ? node_->int_value : 0; }
  // An int is widened, so a stored 3 reads as 3.0. GetInt does not convert the other way: a stored
  // 3.0 reads there as 0.
  double GetDouble() override {
    if (node_->type == VTYPE_DOUBLE) return node_->double_value;
    return node_->type == VTYPE_INT ? node_->int_value : 0.0;
  }
  CefString GetString() override {
    return node_->type == VTYPE_STRING ? CefString(node_->string_value) : CefString();
  }
  CefRefPtr<CefBinaryValue> GetBinary() override {
    return node_->type == VTYPE_BINARY ? MakeBinary(node_, true) : nullptr;
  }
  CefRefPtr<CefDictionaryValue> GetDictionary() override {
    return node_->type == VTYPE_DICTIONARY ? MakeDictionary(node_, read_only_, true) : nullptr;
  }
  CefRefPtr<CefListValue> GetList() override {
    return node_->type == VTYPE_LIST ? MakeList(node_, read_only_, true) : nullptr;
  }
  bool SetNull() override {
    return Change(VTYPE_NULL, [](ValueNode&) {});
  }
  bool SetBool(bool value) override {
    return Change(VTYPE_BOOL, [value](ValueNode& n) { n.bool_value = value; });
  }
  bool SetInt(int value) override {
    return Change(VTYPE_INT, [value](ValueNode& n) { n.int_value = value; });
  }
  bool SetDouble(double value) override {
    return Change(VTYPE_DOUBLE, [value](ValueNode& n) { n.double_value = value; });
  }
  bool SetString(const CefString& value) override {
    std::wstring text = value.ToWString();
    return Change(VTYPE_STRING, [&text](ValueNode& n) { n.string_value = text; });
  }
  bool SetBinary(CefRefPtr<CefBinaryValue> value) override { return SetFrom(NodeOf(value)); }
  bool SetDictionary(CefRefPtr<CefDictionaryValue> value) override { return SetFrom(NodeOf(value)); }
  bool SetList(CefRefPtr<CefListValue> value) override { return SetFrom(NodeOf(value)); }

 private:
  // The shared path of the plain setters. Reset has to precede |fill|, or it would erase what was
  // just written. |fill| runs before this returns, which is why SetString may capture its local
  // text by reference.
  template <typename F>
  bool Change(CefValueType type, F fill) {
    if (read_only_) return false;
    node_->Reset(type);
    fill(*node_);
    return true;
  }
  bool SetFrom(const NodePtr& source) {
    if (read_only_ || !source) return false;
    Assign(*node_, source);
    return true;
  }

  NodePtr node_;
  // Belongs to the wrapper, not the node: a writable wrapper on the same node can still change
  // what this one shows.
  const bool read_only_;
  const bool owned_;
  IMPLEMENT_REFCOUNTING(ValueImpl);
};

// Has no setters, so it needs no read-only flag. Its node can still change under it: SetInt
// through a ValueImpl on the same node clears the bytes, after which IsValid is false and GetSize
// is 0.
class BinaryImpl : public CefBinaryValue {
 public:
  BinaryImpl(NodePtr node, bool owned) : node_(std::move(node)), owned_(owned) {}
  NodePtr node() const { return node_; }

  bool IsValid() override { return node_->type == VTYPE_BINARY; }
  bool IsOwned() override { return owned_; }
  bool IsSame(CefRefPtr<CefBinaryValue> that) override { return that && NodeOf(that) == node_; }
  bool IsEqual(CefRefPtr<CefBinaryValue> that) override {
    NodePtr other = NodeOf(that);
    return other && other->binary_value == node_->binary_value;
  }
  CefRefPtr<CefBinaryValue> Copy() override { return MakeBinary(DeepCopy(*node_), false); }
  size_t GetSize() override { return node_->binary_value.size(); }
  size_t GetData(void* buffer, size_t buffer_size, size_t data_offset) override {
    const std::vector<uint8_t>& data = node_->binary_value;
    // This test has to come before the subtraction below: sizes are unsigned, so an offset past
    // the end would wrap round to a huge count.
    if (!buffer || data_offset >= data.size()) return 0;
    // Takes the smaller of what is left and what fits: with 10 bytes stored, offset 8 and a buffer
    // of 4, 2 bytes are copied.
    size_t count = data.size() - data_offset < buffer_size ? data.size() - data_offset : buffer_size;
    std::memcpy(buffer, data.data() + data_offset, count);
    return count;
  }

 private:
  NodePtr node_;
  const bool owned_;
  IMPLEMENT_REFCOUNTING(BinaryImpl);
};

// Shared by the dictionary and the list: typed access to one child slot.
template <typename Key>
struct ChildAccess {
  // VTYPE_INVALID marks a missing child and so tells it apart from a stored null, which is
  // VTYPE_NULL. The readers below give their default for both.
  static CefValueType Type(const NodePtr& child) { return child ? child->type : VTYPE_INVALID; }
  static bool Bool(const NodePtr& c) { return c && c->type == VTYPE_BOOL && c->bool_value; }
  static int Int(const NodePtr& c) { return c && c->type == VTYPE_INT ? c->int_value : 0; }
  static double Double(const NodePtr& c) {
    if (!c) return 0.0;
    if (c->type == VTYPE_DOUBLE) return c->double_value;
    return c->type == VTYPE_INT ? c->int_value : 0.0;
  }
  static CefString String(const NodePtr& c) {
    return c && c->type == VTYPE_STRING ? CefString(c->string_value) : CefString();
  }
};

class DictionaryImpl : public CefDictionaryValue {
 public:
  DictionaryImpl(NodePtr node, bool read_only, bool owned)
      : node_(std::move(node)), read_only_(read_only), owned_(owned) {}
  NodePtr node() const { return node_; }

  bool IsValid() override { return node_->type == VTYPE_DICTIONARY; }
  bool IsOwned() override { return owned_; }
  bool IsReadOnly() override { return read_only_; }
  bool IsSame(CefRefPtr<CefDictionaryValue> that) override { return that && NodeOf(that) == node_; }
  bool IsEqual(CefRefPtr<CefDictionaryValue> that) override {
    NodePtr other = NodeOf(that);
    return other && DeepEqual(*node_, *other);
  }
  CefRefPtr<CefDictionaryValue> Copy(bool exclude_empty_children) override {
    return MakeDictionary(DeepCopy(*node_, exclude_empty_children), false, false);
  }
  size_t GetSize() override { return node_->dictionary.size(); }
  bool Clear() override {
    if (read_only_) return false;
    node_->dictionary.clear();
    return true;
  }
  // Also true for a key set to null, since a null is stored as a node.
  bool HasKey(const CefString& key) override { return Find(key) != nullptr; }
  // Keys come out in the map's sorted order, not the order they were set.
  bool GetKeys(KeyList& keys) override {
    keys.clear();
    for (const auto& entry : node_->dictionary) keys.push_back(entry.first);
    return true;
  }
  bool Remove(const CefString& key) override {
    if (read_only_) return false;
    return node_->dictionary.erase(key.ToWString()) > 0;
  }
  CefValueType GetType(const CefString& key) override { return ChildAccess<CefString>::Type(Find(key)); }
  CefRefPtr<CefValue> GetValue(const CefString& key) override {
    NodePtr child = Find(key);
    return child ? MakeValue(child, read_only_, true) : nullptr;
  }
  bool GetBool(const CefString& key) override { return ChildAccess<CefString>::Bool(Find(key)); }
  int GetInt(const CefString& key) override { return ChildAccess<CefString>::Int(Find(key)); }
  double GetDouble(const CefString& key) override { return ChildAccess<CefString>::Double(Find(key)); }
  CefString GetString(const CefString& key) override { return ChildAccess<CefString>::String(Find(key)); }
  CefRefPtr<CefBinaryValue> GetBinary(const CefString& key) override {
    NodePtr child = Find(key);
    return child && child->type == VTYPE_BINARY ? MakeBinary(child, true) : nullptr;
  }
  CefRefPtr<CefDictionaryValue> GetDictionary(const CefString& key) override {
    NodePtr child = Find(key);
    return child && child->type == VTYPE_DICTIONARY ? MakeDictionary(child, read_only_, true) : nullptr;
  }
  CefRefPtr<CefListValue> GetList(const CefString& key) override {
    NodePtr child = Find(key);
    return child && child->type == VTYPE_LIST ? MakeList(child, read_only_, true) : nullptr;
  }
  bool SetValue(const CefString& key, CefRefPtr<CefValue> value) override { return Put(key, NodeOf(value)); }
  bool SetNull(const CefString& key) override { return Put(key, NewNode(VTYPE_NULL)); }
  bool SetBool(const CefString& key, bool value) override {
    NodePtr n = NewNode(VTYPE_BOOL);
    n->bool_value = value;
    return Put(key, n);
  }
  bool SetInt(const CefString& key, int value) override {
    NodePtr n = NewNode(VTYPE_INT);
    n->int_value = value;
    return Put(key, n);
  }
  bool SetDouble(const CefString& key, double value) override {
    NodePtr n = NewNode(VTYPE_DOUBLE);
    n->double_value = value;
    return Put(key, n);
  }
  bool SetString(const CefString& key, const CefString& value) override {
    NodePtr n = NewNode(VTYPE_STRING);
    n->string_value = value.ToWString();
    return Put(key, n);
  }
  bool SetBinary(const CefString& key, CefRefPtr<CefBinaryValue> value) override {
    return Put(key, NodeOf(value));
  }
  bool SetDictionary(const CefString& key, CefRefPtr<CefDictionaryValue> value) override {
    return Put(key, NodeOf(value));
  }
  bool SetList(const CefString& key, CefRefPtr<CefListValue> value) override {
    return Put(key, NodeOf(value));
  }

 private:
  // Uses find rather than operator[], so reading an absent key does not add a null pointer to the
  // map, which DeepCopy and DeepEqual would then dereference.
  NodePtr Find(const CefString& key) const {
    auto it = node_->dictionary.find(key.ToWString());
    return it == node_->dictionary.end() ? nullptr : it->second;
  }
  // Stores a copy of |value| (new nodes made by the setters are taken as
  // they are).
  bool Put(const CefString& key, const NodePtr& value) {
    if (read_only_ || !value) return false;
    // A setter's fresh node has one owner, because |value| only refers to it, so it is stored
    // directly. A node from NodeOf is also held by its wrapper, so its count is at least 2 and it
    // is copied; later writes to the given object then do not reach this dictionary. Passing
    // |value| by value would raise the count and copy fresh nodes too.
    node_->dictionary[key.ToWString()] = value.use_count() == 1 ? value : DeepCopy(*value);
    return true;
  }

  NodePtr node_;
  const bool read_only_;
  const bool owned_;
  IMPLEMENT_REFCOUNTING(DictionaryImpl);
};

// Works like the dictionary with indexes for keys, plus one rule: each slot holds a real node,
// since DeepCopy and DeepEqual dereference slots without a test. Gaps are therefore filled with
// null-type nodes, not null pointers.
class ListImpl : public CefListValue {
 public:
  ListImpl(NodePtr node, bool read_only, bool owned)
      : node_(std::move(node)), read_only_(read_only), owned_(owned) {}
  NodePtr node() const { return node_; }

  bool IsValid() override { return node_->type == VTYPE_LIST; }
  bool IsOwned() override { return owned_; }
  bool IsReadOnly() override { return read_only_; }
  bool IsSame(CefRefPtr<CefListValue> that) override { return that && NodeOf(that) == node_; }
  bool IsEqual(CefRefPtr<CefListValue> that) override {
    NodePtr other = NodeOf(that);
    return other && DeepEqual(*node_, *other);
  }
  CefRefPtr<CefListValue> Copy() override { return MakeList(DeepCopy(*node_), false, false); }
  bool SetSize(size_t size) override {
    if (read_only_) return false;
    // Growing comes first so that resize only ever shrinks; on its own it would append null
    // pointers. From 2 entries, size 5 adds three null nodes here and resize does nothing, while
    // size 1 adds none and resize drops one.
    Grow(size);
    node_->list.resize(size);
    return true;
  }
  size_t GetSize() override { return node_->list.size(); }
  bool Clear() override {
    if (read_only_) return false;
    node_->list.clear();
    return true;
  }
  bool Remove(size_t index) override {
    if (read_only_ || index >= node_->list.size()) return false;
    // Later entries move down by one. Child views are unaffected, as they hold nodes and not
    // indexes.
    node_->list.erase(node_->list.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
  }
  CefValueType GetType(size_t index) override { return ChildAccess<size_t>::Type(At(index)); }
  CefRefPtr<CefValue> GetValue(size_t index) override {
    NodePtr child = At(index);
    return child ? MakeValue(child, read_only_, true) : nullptr;
  }
  bool GetBool(size_t index) override { return ChildAccess<size_t>::Bool(At(index)); }
  int GetInt(size_t index) override { return ChildAccess<size_t>::Int(At(index)); }
  double GetDouble(size_t index) override { return ChildAccess<size_t>::Double(At(index)); }
  CefString GetString(size_t index) override { return ChildAccess<size_t>::String(At(index)); }
  CefRefPtr<CefBinaryValue> GetBinary(size_t index) override {
    NodePtr child = At(index);
    return child && child->type == VTYPE_BINARY ? MakeBinary(child, true) : nullptr;
  }
  CefRefPtr<CefDictionaryValue> GetDictionary(size_t index) override {
    NodePtr child = At(index);
    return child && child->type == VTYPE_DICTIONARY ? MakeDictionary(child, read_only_, true) : nullptr;
  }
  CefRefPtr<CefListValue> GetList(size_t index) override {
    NodePtr child = At(index);
    return child && child->type == VTYPE_LIST ? MakeList(child, read_only_, true) : nullptr;
  }
  bool SetValue(size_t index, CefRefPtr<CefValue> value) override { return Put(index, NodeOf(value)); }
  bool SetNull(size_t index) override { return Put(index, NewNode(VTYPE_NULL)); }
  bool SetBool(size_t index, bool value) override {
    NodePtr n = NewNode(VTYPE_BOOL);
    n->bool_value = value;
    return Put(index, n);
  }
  bool SetInt(size_t index, int value) override {
    NodePtr n = NewNode(VTYPE_INT);
    n->int_value = value;
    return Put(index, n);
  }
  bool SetDouble(size_t index, double value) override {
    NodePtr n = NewNode(VTYPE_DOUBLE);
    n->double_value = value;
    return Put(index, n);
  }
  bool SetString(size_t index, const CefString& value) override {
    NodePtr n = NewNode(VTYPE_STRING);
    n->string_value = value.ToWString();
    return Put(index, n);
  }
  bool SetBinary(size_t index, CefRefPtr<CefBinaryValue> value) override { return Put(index, NodeOf(value)); }
  bool SetDictionary(size_t index, CefRefPtr<CefDictionaryValue> value) override {
    return Put(index, NodeOf(value));
  }
  bool SetList(size_t index, CefRefPtr<CefListValue> value) override { return Put(index, NodeOf(value)); }

 private:
  // An index past the end reads as a missing child, so the getters give their defaults.
  NodePtr At(size_t index) const { return index < node_->list.size() ? node_->list[index] : nullptr; }
  // Fills indexes up to |size| with nulls.
  void Grow(size_t size) {
    while (node_->list.size() < size) node_->list.push_back(NewNode(VTYPE_NULL));
  }
  bool Put(size_t index, const NodePtr& value) {
    if (read_only_ || !value) return false;
    // A list inside itself would be a cycle; the copy below breaks it.
    NodePtr stored = value.use_count() == 1 ? value : DeepCopy(*value);
    // Index 4 in a list of 2 adds nulls at 2, 3 and 4, and the last is then replaced. The copy was
    // taken before this, so putting [1, 2] into itself at index 2 gives [1, 2, [1, 2]].
    Grow(index + 1);
    node_->list[index] = stored;
    return true;
  }

  NodePtr node_;
  const bool read_only_;
  const bool owned_;
  IMPLEMENT_REFCOUNTING(ListImpl);
};

}  // namespace

CefRefPtr<CefValue> MakeValue(NodePtr node, bool read_only, bool owned) {
  return new ValueImpl(std::move(node), read_only, owned);
}
CefRefPtr<CefBinaryValue> MakeBinary(NodePtr node, bool owned) {
  return new BinaryImpl(std::move(node), owned);
}
CefRefPtr<CefDictionaryValue> MakeDictionary(NodePtr node, bool read_only, bool owned) {
  return new DictionaryImpl(std::move(node), read_only, owned);
}
CefRefPtr<CefListValue> MakeList(NodePtr node, bool read_only, bool owned) {
  return new ListImpl(std::move(node), read_only, owned);
}

// The engine creates every value object, so these casts see only its own
// classes; dynamic_cast keeps a foreign implementation from being misread.
NodePtr NodeOf(CefRefPtr<CefValue> value) {
  // A null |value| passes through the cast as null, so the setters and IsEqual need no null test
  // of their own: they return false and change nothing.
  auto* impl = dynamic_cast<ValueImpl*>(value.get());
  return impl ? impl->node() : nullptr;
}
NodePtr NodeOf(CefRefPtr<CefBinaryValue> value) {
  auto* impl = dynamic_cast<BinaryImpl*>(value.get());
  return impl ? impl->node() : nullptr;
}
NodePtr NodeOf(CefRefPtr<CefDictionaryValue> value) {
  auto* impl = dynamic_cast<DictionaryImpl*>(value.get());
  return impl ? impl->node() : nullptr;
}
NodePtr NodeOf(CefRefPtr<CefListValue> value) {
  auto* impl = dynamic_cast<ListImpl*>(value.get());
  return impl ? impl->node() : nullptr;
}

}  // namespace engine

// Starts as null and takes its type from the setter called on it.
CefRefPtr<CefValue> CefValue::Create() {
  return engine::MakeValue(engine::NewNode(VTYPE_NULL), false, false);
}

CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data, size_t data_size) {
  // Null data gives no object, while a non-null pointer with size 0 gives a valid empty binary.
  if (!data) return nullptr;
  engine::NodePtr node = engine::NewNode(VTYPE_BINARY);
  const auto* bytes = static_cast<const uint8_t*>(data);
  // The bytes are copied, so the caller's buffer need not outlive this call.
  node->binary_value.assign(bytes, bytes + data_size);
  return engine::MakeBinary(node, false);
}

CefRefPtr<CefDictionaryValue> CefDictionaryValue::Create() {
  return engine::MakeDictionary(engine::NewNode(VTYPE_DICTIONARY), false, false);
}

CefRefPtr<CefListValue> CefListValue::Create() {
  return engine::MakeList(engine::NewNode(VTYPE_LIST), false, false);
}
