// CefV8Value over Duktape, with native functions and exceptions.
#include <duktape.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "engine/src/v8_impl.h"
#include "include/base/cef_logging.h"

namespace engine {
namespace {

// Heap stash keys. The leading 0xFF byte makes them hidden symbols that
// scripts cannot name.
const char kRefsKey[] =
    "\xFF"
    "engineRefs";
// The literal is split because the e that follows would otherwise be read as another hex digit of
// the \xFF escape. CreateFunction stores a NativeFunction pointer under this key on the function
// object itself; CallNative, GetFunctionHandler and FinalizeNative read it back.
const char kNativeKey[] =
    "\xFF"
    "engineNative";

// More arguments than the script stack may ever hold (its own limit is a
// million slots); checked before the count is narrowed to a stack index.
const size_t kMaxCallArguments = 1000000;

// kObject also covers arrays, functions, dates and buffers, and is the one kind tied to a heap.
enum class Kind { kUndefined, kNull, kBool, kNumber, kString, kObject };

// Wraps a double into the signed 32-bit range as script's ToInt32 does, so that the later cast is
// defined. NaN and infinities give 0. For 3000000000 the remainder is at least 2^31, so the result
// is 3000000000 - 4294967296 = -1294967296.
double ToInt32Modular(double d) {
  if (!std::isfinite(d)) return 0;
  double t = std::trunc(d);
  double m = std::fmod(t, 4294967296.0);
  // fmod keeps the sign of its dividend: -1 stays -1 here, becomes 4294967295, and the last line
  // turns it back into -1.
  if (m < 0) m += 4294967296.0;
  return m >= 2147483648.0 ? m - 4294967296.0 : m;
}

// The unsigned counterpart: -1 becomes 4294967295, and 4294967297 becomes 1.
double ToUint32Modular(double d) {
  if (!std::isfinite(d)) return 0;
  double m = std::fmod(std::trunc(d), 4294967296.0);
  return m < 0 ? m + 4294967296.0 : m;
}

// A native function's handler and name, owned by the function object and
// deleted by its finalizer.
struct NativeFunction {
  CefRefPtr<CefV8Handler> handler;
  CefString name;
};

// A copy of what DescribeError could read from a script error, independent of the heap it came
// from. Columns, positions and the source line are fixed at zero or empty because only message,
// line number and file name are collected.
class V8ExceptionImpl : public CefV8Exception {
 public:
  V8ExceptionImpl(std::string message, int line, std::string source)
      : message_(std::move(message)), line_(line), source_(std::move(source)) {}
  CefString GetMessage() override { return message_; }
  CefString GetSourceLine() override { return CefString(); }
  CefString GetScriptResourceName() override { return source_; }
  int GetLineNumber() override { return line_; }
  int GetStartPosition() override { return 0; }
  int GetEndPosition() override { return 0; }
  int GetStartColumn() override { return 0; }
  int GetEndColumn() override { return 0; }

 private:
  std::string message_;
  int line_;
  std::string source_;
  IMPLEMENT_REFCOUNTING(V8ExceptionImpl);
};

// Runs |op| in protected mode with |nargs| values from the stack; leaves
// |nrets| results. False when the script threw (the error is then the one
// result).
template <typename Op>
bool SafeCall(duk_context* ctx, int nargs, int nrets, Op op) {
  // A lambda without captures converts to the plain function pointer Duktape takes. The real
  // operation travels as udata; its address stays good because duk_safe_call returns before op
  // goes out of scope.
  auto trampoline = [](duk_context* c, void* udata) -> duk_ret_t { return (*static_cast<Op*>(udata))(c); };
  // Getters and conversions may run the page's code.
  page::ScriptRun run(ctx);
  // The call consumes nargs values and leaves exactly nrets, whether it succeeded or threw, so
  // callers pop the same number on both paths. An operation that returns 0 has its missing results
  // filled with undefined.
  return duk_safe_call(ctx, trampoline, &op, nargs, nrets) == DUK_EXEC_SUCCESS;
}

// Pushes the heap's reference table.
void PushRefs(duk_context* ctx) {
  duk_push_heap_stash(ctx);
  // A failed lookup still pushes undefined, which has to go before the table is created.
  if (!duk_get_prop_string(ctx, -1, kRefsKey)) {
    duk_pop(ctx);
    // A bare object has no prototype, so a lookup in the table finds nothing inherited.
    duk_push_bare_object(ctx);
    // Storing consumes one reference; the duplicate is the one left for the caller. Removing the
    // stash below makes the net effect one pushed value.
    duk_dup_top(ctx);
    duk_put_prop_string(ctx, -3, kRefsKey);
  }
  duk_remove(ctx, -2);
}

// A primitive carries its value in a member and leaves heap_ null. An object carries a heap and a
// number, and is fetched from that heap's reference table by Push whenever an operation needs it.
// Operations on objects therefore start by checking IsObject, which also fails once the heap is
// invalid, and restore the stack before they return.
class V8ValueImpl : public CefV8Value {
 public:
  explicit V8ValueImpl(Kind kind) : kind_(kind) {}
  ~V8ValueImpl() override {
    // The kind is tested first because heap_ is null for primitives. With an invalid heap the
    // context must not be touched, and there is no table entry left to remove.
    if (kind_ == Kind::kObject && heap_->valid) {
      duk_context* ctx = heap_->ctx;
      PushRefs(ctx);
      duk_del_prop_index(ctx, -1, ref_);
      duk_pop(ctx);
    }
  }

  static CefRefPtr<V8ValueImpl> Primitive(Kind kind) { return new V8ValueImpl(kind); }
  static CefRefPtr<V8ValueImpl> Bool(bool b) {
    CefRefPtr<V8ValueImpl> v = new V8ValueImpl(Kind::kBool);
    v->bool_ = b;
    return v;
  }
  static CefRefPtr<V8ValueImpl> Number(double d) {
    CefRefPtr<V8ValueImpl> v = new V8ValueImpl(Kind::kNumber);
    v->number_ = d;
    return v;
  }
  static CefRefPtr<V8ValueImpl> String(std::wstring s) {
    CefRefPtr<V8ValueImpl> v = new V8ValueImpl(Kind::kString);
    v->string_ = std::move(s);
    return v;
  }
  // Keeps the object at the top of |heap|'s stack (popped).
  static CefRefPtr<V8ValueImpl> Object(const std::shared_ptr<ScriptHeap>& heap) {
    CefRefPtr<V8ValueImpl> v = new V8ValueImpl(Kind::kObject);
    duk_context* ctx = heap->ctx;
    v->heap_ = heap;
    // Each wrapper takes the next number, even when the same object is wrapped twice, so
    // destroying one wrapper does not release the object for the other.
    v->ref_ = heap->next_ref++;
    PushRefs(ctx);
    // The stack goes from object, table to object, table, object; storing consumes the copy and
    // the last pop removes the remaining two.
    duk_dup(ctx, -2);
    duk_put_prop_index(ctx, -2, v->ref_);
    duk_pop_2(ctx);
    return v;
  }

  Kind kind() const { return kind_; }
  const std::shared_ptr<ScriptHeap>& heap() const { return heap_; }
  void set_user_created() { user_created_ = true; }

  // Pushes this value onto |ctx|, which must belong to its heap (objects).
  void Push(duk_context* ctx) const {
    // Every case leaves exactly one value on the stack. Primitives can be pushed onto any heap,
    // while a reference number means something only in its own heap's table.
    switch (kind_) {
      case Kind::kUndefined:
        duk_push_undefined(ctx);
        break;
      case Kind::kNull:
        duk_push_null(ctx);
        break;
      case Kind::kBool:
        duk_push_boolean(ctx, bool_);
        break;
      case Kind::kNumber:
        duk_push_number(ctx, number_);
        break;
      case Kind::kString: {
        std::string text = Utf16ToCesu8(string_);
        // The length is passed explicitly, so text with embedded zero characters is kept whole.
        duk_push_lstring(ctx, text.data(), text.size());
        break;
      }
      case Kind::kObject:
        PushRefs(ctx);
        duk_get_prop_index(ctx, -1, ref_);
        duk_remove(ctx, -2);
        break;
    }
  }

  // Primitives outlive the context they came from; objects become invalid with their heap.
  bool IsValid() override { return kind_ != Kind::kObject || heap_->valid; }
  bool IsUndefined() override { return kind_ == Kind::kUndefined; }
  bool IsNull() override { return kind_ == Kind::kNull; }
  bool IsBool() override { return kind_ == Kind::kBool; }
  // Negative zero is excluded because an integer could not represent it. NaN fails the comparison
  // with itself and infinities fail the range. 5 is an int, a uint and a double at once, while
  // 2147483648 is a uint and a double but not an int.
  bool IsInt() override {
    return kind_ == Kind::kNumber && std::trunc(number_) == number_ && number_ >= -2147483648.0 &&
           number_ <= 2147483647.0 && !(number_ == 0 && std::signbit(number_));
  }
  bool IsUInt() override {
    return kind_ == Kind::kNumber && std::trunc(number_) == number_ && number_ >= 0 &&
           number_ <= 4294967295.0 && !(number_ == 0 && std::signbit(number_));
  }
  bool IsDouble() override { return kind_ == Kind::kNumber; }
  // An instanceof test against this heap's global Date. The constructor may stay on the stack
  // because ObjectTest restores the old top.
  bool IsDate() override {
    return ObjectTest([](duk_context* ctx) {
      duk_get_global_string(ctx, "Date");
      return duk_instanceof(ctx, -2, -1) != 0;
    });
  }
  bool IsString() override { return kind_ == Kind::kString; }
  bool IsObject() override { return kind_ == Kind::kObject && heap_->valid; }
  bool IsArray() override {
    return ObjectTest([](duk_context* ctx) { return duk_is_array(ctx, -1) != 0; });
  }
  bool IsFunction() override {
    return ObjectTest([](duk_context* ctx) { return duk_is_function(ctx, -1) != 0; });
  }
  // Values of different kinds are never the same. Numbers compare as C++ doubles, so NaN differs
  // from itself and 0 equals -0. The cast relies on every CefV8Value being a V8ValueImpl.
  bool IsSame(CefRefPtr<CefV8Value> that) override {
    auto* other = static_cast<V8ValueImpl*>(that.get());
    if (!other || other->kind_ != kind_) return false;
    switch (kind_) {
      case Kind::kUndefined:
      case Kind::kNull:
        return true;
      case Kind::kBool:
        return bool_ == other->bool_;
      case Kind::kNumber:
        return number_ == other->number_;
      case Kind::kString:
        return string_ == other->string_;
      case Kind::kObject: {
        if (heap_ != other->heap_ || !heap_->valid) return false;
        duk_context* ctx = heap_->ctx;
        Push(ctx);
        other->Push(ctx);
        // Compares identity rather than reference numbers: two wrappers of one object have
        // different numbers but are the same value.
        bool same = duk_strict_equals(ctx, -1, -2) != 0;
        duk_pop_2(ctx);
        return same;
      }
    }
    return false;
  }

  bool GetBoolValue() override { return kind_ == Kind::kBool && bool_; }
  int32 GetIntValue() override {
    // Numbers outside the range wrap instead of being clamped. Other kinds give 0 without
    // conversion, so the string "5" reads as 0.
    return kind_ == Kind::kNumber ? static_cast<int32>(ToInt32Modular(number_)) : 0;
  }
  uint32 GetUIntValue() override {
    return kind_ == Kind::kNumber ? static_cast<uint32>(ToUint32Modular(number_)) : 0;
  }
  double GetDoubleValue() override { return kind_ == Kind::kNumber ? number_ : 0.0; }
  double GetDateValue() override {
    if (!IsDate()) return 0.0;
    double ms = 0.0;
    duk_context* ctx = heap_->ctx;
    Push(ctx);
    // Converting a date to a number can run script, for example a replaced valueOf, hence the
    // protected call. If it throws, ms stays 0 and the error is popped as the one result.
    if (SafeCall(ctx, 1, 1, [](duk_context* c) -> duk_ret_t {
          duk_to_number(c, -1);
          return 1;
        })) {
      ms = duk_get_number(ctx, -1);
    }
    duk_pop(ctx);
    return ms;
  }
  CefString GetStringValue() override { return kind_ == Kind::kString ? CefString(string_) : CefString(); }

  bool IsUserCreated() override { return user_created_; }
  // The stored exception belongs to this function value and is set by ExecuteFunction alone.
  // Failed property reads and writes report through their return value and leave it untouched.
  bool HasException() override { return exception_ != nullptr; }
  CefRefPtr<CefV8Exception> GetException() override { return exception_; }
  bool ClearException() override {
    exception_ = nullptr;
    return true;
  }
  bool WillRethrowExceptions() override { return rethrow_; }
  bool SetRethrowExceptions(bool rethrow) override {
    rethrow_ = rethrow;
    return true;
  }

  // Follows the prototype chain, as the in operator does. A non-object, or a proxy trap that
  // throws, gives false.
  bool HasValue(const CefString& key) override {
    std::string name = Utf16ToCesu8(key.ToWString());
    return PropertyOp(&name, -1, [](duk_context* ctx) {
      duk_push_boolean(ctx, duk_has_prop(ctx, -2));
      return 1;
    });
  }
  bool HasValue(int index) override {
    return index >= 0 && PropertyOp(nullptr, index, [](duk_context* ctx) {
             duk_push_boolean(ctx, duk_has_prop(ctx, -2));
             return 1;
           });
  }
  bool DeleteValue(const CefString& key) override {
    std::string name = Utf16ToCesu8(key.ToWString());
    return PropertyOp(&name, -1, [](duk_context* ctx) {
      // Deleting a property that does not exist counts as success. One that is not configurable
      // makes Duktape throw, which PropertyOp turns into false.
      duk_push_boolean(ctx, duk_del_prop(ctx, -2));
      return 1;
    });
  }
  bool DeleteValue(int index) override {
    return index >= 0 && PropertyOp(nullptr, index, [](duk_context* ctx) {
             duk_push_boolean(ctx, duk_del_prop(ctx, -2));
             return 1;
           });
  }
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override {
    std::string name = Utf16ToCesu8(key.ToWString());
    // A missing property comes back as a value of kind undefined; null means that this is no live
    // object or that a getter threw.
    return GetProperty(&name, -1);
  }
  CefRefPtr<CefV8Value> GetValue(int index) override {
    return index >= 0 ? GetProperty(nullptr, index) : nullptr;
  }
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, PropertyAttribute attribute) override {
    if (!IsObject() || !value) return false;
    std::string name = Utf16ToCesu8(key.ToWString());
    duk_context* ctx = heap_->ctx;
    Push(ctx);
    duk_push_lstring(ctx, name.data(), name.size());
    if (!PushValue(heap_, value)) {
      // PushValue leaves undefined on the stack even when it refuses, so object, key and value are
      // all there to pop.
      duk_pop_3(ctx);
      return false;
    }
    // Defines the property instead of assigning it, so setters do not run, and FORCE replaces one
    // that is not configurable. The HAVE flags make each attribute explicit: with READONLY and
    // DONTENUM given, writable and enumerable are turned off and configurable is turned on.
    duk_uint_t flags = DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE | DUK_DEFPROP_HAVE_WRITABLE |
                       DUK_DEFPROP_HAVE_ENUMERABLE | DUK_DEFPROP_HAVE_CONFIGURABLE;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_READONLY)) flags |= DUK_DEFPROP_WRITABLE;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM)) flags |= DUK_DEFPROP_ENUMERABLE;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE)) flags |= DUK_DEFPROP_CONFIGURABLE;
    bool ok = SafeCall(ctx, 3, 1, [flags](duk_context* c) -> duk_ret_t {
      duk_def_prop(c, -3, flags);
      return 0;
    });
    duk_pop(ctx);
    return ok;
  }
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override {
    if (!IsObject() || !value || index < 0) return false;
    duk_context* ctx = heap_->ctx;
    Push(ctx);
    duk_push_uint(ctx, static_cast<duk_uint_t>(index));
    if (!PushValue(heap_, value)) {
      duk_pop_3(ctx);
      return false;
    }
    bool ok = SafeCall(ctx, 3, 1, [](duk_context* c) -> duk_ret_t {
      // An ordinary assignment, unlike the keyed overload: setters run, and storing past the end
      // of an array extends its length.
      duk_put_prop(c, -3);
      return 0;
    });
    duk_pop(ctx);
    return ok;
  }
  bool SetValue(const CefString& /*key*/, AccessControl /*settings*/,
                PropertyAttribute /*attribute*/) override {
    // Accessor properties need a CefV8Accessor, which the engine does not run.
    return false;
  }
  bool GetKeys(std::vector<CefString>& keys) override {
    keys.clear();
    if (!IsObject()) return false;
    duk_context* ctx = heap_->ctx;
    Push(ctx);
    bool ok = SafeCall(ctx, 1, 1, [](duk_context* c) -> duk_ret_t {
      duk_push_array(c);
      // Visits own enumerable keys only, so an array yields "0", "1" and so on but not "length".
      // With object, array, enumerator and key on the stack, the array to fill is at -3.
      duk_enum(c, -2, DUK_ENUM_OWN_PROPERTIES_ONLY);
      duk_uarridx_t i = 0;
      while (duk_next(c, -1, 0)) duk_put_prop_index(c, -3, i++);
      duk_pop(c);
      return 1;
    });
    if (ok) {
      duk_size_t n = duk_get_length(ctx, -1);
      for (duk_size_t i = 0; i < n; ++i) {
        duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(i));
        duk_size_t len = 0;
        const char* text = duk_safe_to_lstring(ctx, -1, &len);
        // The text is copied before the pop, since the pointer belongs to the Duktape string.
        keys.push_back(Cesu8ToUtf16(text, len));
        duk_pop(ctx);
      }
    }
    duk_pop(ctx);
    return ok;
  }
  bool SetUserData(CefRefPtr<CefBase> /*user_data*/) override { return false; }
  CefRefPtr<CefBase> GetUserData() override { return nullptr; }
  int GetExternallyAllocatedMemory() override { return 0; }
  int AdjustExternallyAllocatedMemory(int /*change_in_bytes*/) override { return 0; }
  int GetArrayLength() override {
    if (!IsArray()) return 0;
    duk_context* ctx = heap_->ctx;
    Push(ctx);
    int n = static_cast<int>(duk_get_length(ctx, -1));
    duk_pop(ctx);
    return n;
  }
  CefString GetFunctionName() override {
    if (!IsFunction()) return CefString();
    // An ordinary property read, so a getter may run; a name that is not a string gives empty
    // text.
    CefRefPtr<CefV8Value> name = GetValue("name");
    return name ? name->GetStringValue() : CefString();
  }
  CefRefPtr<CefV8Handler> GetFunctionHandler() override {
    if (!IsFunction()) return nullptr;
    duk_context* ctx = heap_->ctx;
    Push(ctx);
    duk_get_prop_string(ctx, -1, kNativeKey);
    // A function defined by script has no such property, and duk_get_pointer returns null for a
    // value that is not a pointer. The NativeFunction outlives the pops because this wrapper's
    // reference keeps its function alive.
    auto* native = static_cast<NativeFunction*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    return native ? native->handler : nullptr;
  }
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object,
                                        const CefV8ValueList& arguments) override {
    // Cleared first, so an exception found after the call belongs to this call. A null result
    // without an exception means that this is not a live function.
    exception_ = nullptr;
    if (!IsFunction()) return nullptr;
    duk_context* ctx = heap_->ctx;
    // The function, the receiver and every argument go onto the stack at
    // once; Duktape only guarantees a few dozen free slots, so the room is
    // reserved first and a count it cannot hold fails as a script error.
    if (arguments.size() > kMaxCallArguments ||
        !duk_check_stack(ctx, static_cast<duk_idx_t>(arguments.size()) + 2)) {
      LOG(ERROR) << "A call into the page with " << arguments.size()
                 << " arguments was refused: the script stack cannot hold them";
      exception_ = MakeException("RangeError: too many arguments (" + std::to_string(arguments.size()) + ")",
                                 0, std::string());
      return nullptr;
    }
    // The context stays current until the result is wrapped, so objects created meanwhile go into
    // this function's heap.
    ContextScope scope(heap_->context);
    page::ScriptRun run(ctx);
    Push(ctx);
    if (object) {
      // The result can be ignored: a receiver or argument that is refused becomes undefined and
      // the call goes on.
      PushValue(heap_, object);
    } else {
      duk_push_undefined(ctx);
    }
    // One slot is pushed per argument, refused or not, which keeps the positions right and the
    // count passed below true.
    for (const CefRefPtr<CefV8Value>& argument : arguments) PushValue(heap_, argument);
    // Function, receiver and arguments are consumed and one value replaces them: with two
    // arguments, four slots become one. That value is the result or the thrown error, so both
    // paths pop once.
    if (duk_pcall_method(ctx, static_cast<duk_idx_t>(arguments.size())) != DUK_EXEC_SUCCESS) {
      std::string message, source;
      int line = 0;
      DescribeError(ctx, &message, &line, &source);
      duk_pop(ctx);
      exception_ = MakeException(message, line, source);
      return nullptr;
    }
    CefRefPtr<CefV8Value> result = WrapValue(heap_, -1);
    duk_pop(ctx);
    return result;
  }
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context,
                                                   CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) override {
    if (!context || !context->IsValid()) return nullptr;
    context->Enter();
    // The function still runs in its own heap, and ExecuteFunction makes that heap's context
    // current on top of the given one. Objects passed from a different heap arrive as undefined.
    CefRefPtr<CefV8Value> result = ExecuteFunction(object, arguments);
    context->Exit();
    return result;
  }

 private:
  // Runs |test| with this object on the stack; false for a non-object.
  template <typename Test>
  bool ObjectTest(Test test) {
    if (!IsObject()) return false;
    duk_context* ctx = heap_->ctx;
    // The top is restored afterwards, so a test may leave extra values behind.
    int top = duk_get_top(ctx);
    Push(ctx);
    bool result = test(ctx);
    duk_set_top(ctx, top);
    return result;
  }
  // Pushes this object and the key (|name| or |index|), runs |op| on them
  // protected; its one result is read as a boolean.
  template <typename Op>
  bool PropertyOp(const std::string* name, int index, Op op) {
    // The index is used only when no name is given; callers have already rejected negative ones. A
    // script error reads as false, just like a false result.
    if (!IsObject()) return false;
    duk_context* ctx = heap_->ctx;
    Push(ctx);
    if (name) {
      duk_push_lstring(ctx, name->data(), name->size());
    } else {
      duk_push_uint(ctx, static_cast<duk_uint_t>(index));
    }
    bool ok = SafeCall(ctx, 2, 1, op);
    bool result = ok && duk_get_boolean(ctx, -1);
    duk_pop(ctx);
    return result;
  }
  CefRefPtr<CefV8Value> GetProperty(const std::string* name, int index) {
    if (!IsObject()) return nullptr;
    duk_context* ctx = heap_->ctx;
    Push(ctx);
    if (name) {
      duk_push_lstring(ctx, name->data(), name->size());
    } else {
      duk_push_uint(ctx, static_cast<duk_uint_t>(index));
    }
    bool ok = SafeCall(ctx, 2, 1, [](duk_context* c) -> duk_ret_t {
      duk_get_prop(c, -2);
      return 1;
    });
    // Wrapped before the pop, because WrapValue reads the value from the stack and takes its own
    // reference to an object.
    CefRefPtr<CefV8Value> result = ok ? WrapValue(heap_, -1) : nullptr;
    duk_pop(ctx);
    return result;
  }

  const Kind kind_;
  bool bool_ = false;
  double number_ = 0;
  // UTF-16 units; a character outside the basic plane takes two.
  std::wstring string_;
  // Shared, so that the ScriptHeap record can still be asked whether it is valid after its context
  // has been released.
  std::shared_ptr<ScriptHeap> heap_;  // objects only
  duk_uarridx_t ref_ = 0;             // key in the heap's reference table
  bool user_created_ = false;
  bool rethrow_ = false;
  CefRefPtr<CefV8Exception> exception_;
  IMPLEMENT_REFCOUNTING(V8ValueImpl);
};

// Duktape passes the dying function at index 0. The pointer is cleared after the delete because a
// finalizer can run more than once for an object; a second run then deletes null.
duk_ret_t FinalizeNative(duk_context* ctx) {
  duk_get_prop_string(ctx, 0, kNativeKey);
  delete static_cast<NativeFunction*>(duk_get_pointer(ctx, -1));
  duk_pop(ctx);
  duk_push_pointer(ctx, nullptr);
  duk_put_prop_string(ctx, 0, kNativeKey);
  return 0;
}

// What script calls for a function made by CreateFunction.
duk_ret_t CallNative(duk_context* ctx) {
  // Lives outside the block so that the throw can wait until the handler reference, arguments and
  // strings in it have been destroyed.
  bool threw = false;
  {
    // Read before anything is pushed: a DUK_VARARGS function starts with exactly its arguments on
    // the stack, at 0 to count - 1.
    duk_idx_t count = duk_get_top(ctx);
    duk_push_current_function(ctx);
    duk_get_prop_string(ctx, -1, kNativeKey);
    auto* native = static_cast<NativeFunction*>(duk_get_pointer(ctx, -1));
    duk_pop_2(ctx);
    V8ContextImpl* context = ContextOfDuk(ctx);
    // A function whose finalizer has run, or a heap whose context was released, makes the call
    // return undefined.
    if (!native || !context) return 0;
    const std::shared_ptr<ScriptHeap>& heap = context->heap();
    CefV8ValueList arguments;
    for (duk_idx_t i = 0; i < count; ++i) arguments.push_back(WrapValue(heap, i));
    duk_push_this(ctx);
    CefRefPtr<CefV8Value> receiver = WrapValue(heap, -1);
    duk_pop(ctx);
    CefRefPtr<CefV8Value> retval;
    CefString exception;
    bool handled = false;
    {
      // Lets the handler create objects and functions, which are placed in the current context's
      // heap.
      ContextScope scope(context);
      // Holds a reference of its own, so the handler stays alive until Execute returns.
      CefRefPtr<CefV8Handler> handler = native->handler;
      handled = handler->Execute(native->name, receiver, arguments, retval, exception);
    }
    // A non-empty exception text wins over the return value, whatever Execute returned.
    if (!exception.empty()) {
      std::string text = exception.ToString();
      // Passed through "%s" so that percent signs in the text are not taken as format directives.
      duk_push_error_object(ctx, DUK_ERR_ERROR, "%s", text.c_str());
      threw = true;
    } else if (!handled || !retval || !PushValue(heap, retval)) {
      // After a refused PushValue this is a second undefined, which does no harm because only the
      // top value is returned.
      duk_push_undefined(ctx);
    }
  }
  // No C++ object is alive here: throwing unwinds with longjmp.
  if (threw) return duk_throw(ctx);
  return 1;
}

}  // namespace

std::wstring Cesu8ToUtf16(const char* data, size_t size) {
  std::wstring out;
  // An upper bound: no branch produces more units than the bytes it consumes.
  out.reserve(size);
  const auto* s = reinterpret_cast<const unsigned char*>(data);
  size_t i = 0;
  while (i < size) {
    unsigned char c = s[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < size && (s[i + 1] & 0xC0) == 0x80) {
      // For example, C3 A9 gives (3 << 6) | 0x29 = 0xE9.
      out.push_back(static_cast<wchar_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F)));
      i += 2;
    } else if ((c & 0xF0) == 0xE0 && i + 2 < size && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
      // Encoded surrogates are kept as the UTF-16 units they stand for.
      out.push_back(static_cast<wchar_t>(((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F)));
      i += 3;
    } else if ((c & 0xF8) == 0xF0 && i + 3 < size) {
      // Standard UTF-8 for characters beyond the basic plane is accepted too and split into
      // surrogates: F0 9F 98 80 is 0x1F600, less 0x10000 leaves 0xF600, which gives D83D and DE00.
      uint32_t cp =
          ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + ((cp >> 10) & 0x3FF)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
      i += 4;
    } else {
      // A byte that starts no complete sequence becomes one replacement character, and decoding
      // resumes at the very next byte.
      out.push_back(0xFFFD);
      ++i;
    }
  }
  return out;
}

std::string Utf16ToCesu8(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t w : text) {
    // Units are encoded one by one and surrogates are not joined: D83D DE00 becomes the six bytes
    // ED A0 BD ED B8 80.
    uint32_t c = static_cast<uint16_t>(w);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

void DescribeError(duk_context* ctx, std::string* message, int* line, std::string* source) {
  *line = 0;
  // Script can throw any value; for throw "x" the line stays 0 and the source empty, and only the
  // message is filled.
  source->clear();
  if (duk_is_error(ctx, -1)) {
    // The page may have put throwing getters on its error's fields: they
    // are read protected, and what throws is left out.
    duk_dup_top(ctx);
    // With no results requested, the call just consumes the duplicate. The line is stored before
    // fileName is read, so a getter that throws there does not lose it.
    SafeCall(ctx, 1, 0, [line, source](duk_context* c) -> duk_ret_t {
      if (duk_get_prop_string(c, -1, "lineNumber")) *line = static_cast<int>(duk_get_int(c, -1));
      duk_pop(c);
      if (duk_get_prop_string(c, -1, "fileName") && duk_is_string(c, -1)) *source = duk_get_string(c, -1);
      return 0;
    });
  }
  // The conversion replaces the value in place, so it works on a duplicate and the caller still
  // finds the original error on top.
  duk_dup_top(ctx);
  duk_size_t len = 0;
  const char* text = duk_safe_to_lstring(ctx, -1, &len);
  std::wstring wide = Cesu8ToUtf16(text, len);
  *message = CefString(wide).ToString();
  duk_pop(ctx);
}

CefRefPtr<CefV8Exception> MakeException(const std::string& message, int line, const std::string& source) {
  return new V8ExceptionImpl(message, line, source);
}

CefRefPtr<CefV8Value> WrapValue(const std::shared_ptr<ScriptHeap>& heap, int index) {
  duk_context* ctx = heap->ctx;
  duk_idx_t at = duk_normalize_index(ctx, index);
  switch (duk_get_type(ctx, at)) {
    case DUK_TYPE_NULL:
      return V8ValueImpl::Primitive(Kind::kNull).get();
    case DUK_TYPE_BOOLEAN:
      return V8ValueImpl::Bool(duk_get_boolean(ctx, at) != 0).get();
    case DUK_TYPE_NUMBER:
      return V8ValueImpl::Number(duk_get_number(ctx, at)).get();
    case DUK_TYPE_STRING: {
      duk_size_t len = 0;
      const char* text = duk_get_lstring(ctx, at, &len);
      return V8ValueImpl::String(Cesu8ToUtf16(text, len)).get();
    }
    case DUK_TYPE_OBJECT:
    case DUK_TYPE_LIGHTFUNC:
    case DUK_TYPE_BUFFER:
      // Object pops what it keeps, so a duplicate is handed over and the caller's stack stays as
      // it was. Duktape's light functions and plain buffers are kept by reference as well.
      duk_dup(ctx, at);
      return V8ValueImpl::Object(heap).get();
    default:
      return V8ValueImpl::Primitive(Kind::kUndefined).get();
  }
}

bool PushValue(const std::shared_ptr<ScriptHeap>& heap, CefRefPtr<CefV8Value> value) {
  auto* impl = static_cast<V8ValueImpl*>(value.get());
  // Primitives are accepted for any heap. A null value is refused silently, a foreign or dead
  // object with a log entry; either way one value is pushed, so callers can count slots.
  if (!impl || (impl->kind() == Kind::kObject && (impl->heap() != heap || !heap->valid))) {
    if (impl) LOG(ERROR) << "A script value of another context was passed; undefined is used";
    duk_push_undefined(heap->ctx);
    return false;
  }
  impl->Push(heap->ctx);
  return true;
}

}  // namespace engine

using engine::V8ValueImpl;

namespace {

// The heap that new objects go into: the current context's.
std::shared_ptr<engine::ScriptHeap> CurrentHeap() {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  auto* impl = static_cast<engine::V8ContextImpl*>(context.get());
  // Objects can be created only while a live context is entered; callers turn the null into a null
  // value.
  if (!impl || !impl->IsValid()) return nullptr;
  return impl->heap();
}

template <typename Make>
CefRefPtr<CefV8Value> MakeObject(Make make) {
  std::shared_ptr<engine::ScriptHeap> heap = CurrentHeap();
  if (!heap) {
    LOG(ERROR) << "A script object was asked for outside any context";
    return nullptr;
  }
  // The callback must leave exactly one new value on the stack, which Object then takes off.
  make(heap->ctx);
  CefRefPtr<V8ValueImpl> value = V8ValueImpl::Object(heap);
  value->set_user_created();
  return value.get();
}

}  // namespace

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() {
  return V8ValueImpl::Primitive(engine::Kind::kUndefined).get();
}
CefRefPtr<CefV8Value> CefV8Value::CreateNull() { return V8ValueImpl::Primitive(engine::Kind::kNull).get(); }
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool value) { return V8ValueImpl::Bool(value).get(); }
// Script has one number type; every 32-bit signed or unsigned integer fits a double exactly.
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32 value) { return V8ValueImpl::Number(value).get(); }
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32 value) { return V8ValueImpl::Number(value).get(); }
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double value) { return V8ValueImpl::Number(value).get(); }
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) {
  return V8ValueImpl::String(value.ToWString()).get();
}

CefRefPtr<CefV8Value> CefV8Value::CreateDate(double time_ms) {
  std::shared_ptr<engine::ScriptHeap> heap = CurrentHeap();
  if (!heap) return nullptr;
  duk_context* ctx = heap->ctx;
  duk_get_global_string(ctx, "Date");
  duk_push_number(ctx, time_ms);
  // Protected, because script may have replaced Date. Constructor and argument are replaced by one
  // value, the date or the error.
  if (duk_pnew(ctx, 1) != DUK_EXEC_SUCCESS) {
    duk_pop(ctx);
    return nullptr;
  }
  return V8ValueImpl::Object(heap).get();
}

CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor> accessor) {
  if (accessor) LOG(WARNING) << "CefV8Value::CreateObject: accessors are not run";
  return MakeObject([](duk_context* ctx) { duk_push_object(ctx); });
}

CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  return MakeObject([length](duk_context* ctx) {
    duk_push_array(ctx);
    // A zero or negative length gives an empty array. A positive one sets just the length, so the
    // elements are holes that read as undefined.
    if (length > 0) {
      duk_push_int(ctx, length);
      duk_put_prop_string(ctx, -2, "length");
    }
  });
}

CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  if (!handler) return nullptr;
  return MakeObject([&name, &handler](duk_context* ctx) {
    duk_push_c_function(ctx, &engine::CallNative, DUK_VARARGS);
    // The function object owns this allocation from here on; the finalizer set below frees it when
    // the function is collected or the heap destroyed.
    duk_push_pointer(ctx, new engine::NativeFunction{handler, name});
    duk_put_prop_string(ctx, -2, engine::kNativeKey);
    duk_push_c_function(ctx, &engine::FinalizeNative, 1);
    duk_set_finalizer(ctx, -2);
    std::string text = engine::Utf16ToCesu8(name.ToWString());
    duk_push_string(ctx, "name");
    duk_push_lstring(ctx, text.data(), text.size());
    // Defined with FORCE rather than assigned, since a function's name is normally read-only and
    // an assignment could fail.
    duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_FORCE);
  });
}

// Callers get a valid trace with no frames instead of null; the frame limit has no effect.
CefRefPtr<CefV8StackTrace> CefV8StackTrace::GetCurrent(int /*frame_limit*/) {
  // Duktape keeps no frames the engine could report.
  class EmptyTrace : public CefV8StackTrace {
   public:
    bool IsValid() override { return true; }
    int GetFrameCount() override { return 0; }
    CefRefPtr<CefV8StackFrame> GetFrame(int /*index*/) override { return nullptr; }
    IMPLEMENT_REFCOUNTING(EmptyTrace);
  };
  return new EmptyTrace;
}
