/*
 * Gives page scripts in Duktape their document, window, location, console and timers, and carries
 * scripts, events and timer calls from the host into the page. InstallDomBindings stores the state
 * pointer and builds the global objects; native functions fetch that pointer again on entry, so
 * after RemoveDomBindings they throw instead of reaching the page. A script object names its node
 * by index and page generation, which NodeAt checks. Host entry points run outside a protected
 * call, so page code is entered through protected calls and the value stack is put back to its old
 * height afterwards.
 */
#include "engine/page/dom_bindings.h"

#include <duktape.h>

#include <cctype>
#include <string>
#include <vector>

#include "engine/page/html_parser.h"
#include "engine/page/html_writer.h"
#include "engine/page/script_time_limit.h"
#include "engine/page/url_resolve.h"

// Duktape reports script errors by longjmp. Bindings therefore throw only
// through the wrappers below, after every C++ object of the binding is gone,
// and read values with the non-throwing calls (duk_safe_to_string, type
// checks first).

namespace page {
namespace {

// The depth is tested before it is raised, so 32 dispatches can be open at once and the 33rd is
// refused.
constexpr int kMaxDispatchDepth = 32;
// Above this, a timer's extra arguments are refused without asking the
// script stack (whose own limit is a million slots).
constexpr duk_size_t kMaxTimerArguments = 1000000;

// Hidden symbols are keys that script code cannot write down, so the page can neither read nor
// overwrite these entries by name, even where they sit on the global object or on elements.
constexpr char kStateKey[] = DUK_HIDDEN_SYMBOL("pageState");
constexpr char kNodesKey[] = DUK_HIDDEN_SYMBOL("pageNodes");
constexpr char kTimersKey[] = DUK_HIDDEN_SYMBOL("pageTimers");
constexpr char kNodeProtoKey[] = DUK_HIDDEN_SYMBOL("pageNodeProto");
constexpr char kStyleHandlerKey[] = DUK_HIDDEN_SYMBOL("pageStyleHandler");
constexpr char kDocumentKey[] = DUK_HIDDEN_SYMBOL("pageDocument");
constexpr char kLocationKey[] = DUK_HIDDEN_SYMBOL("pageLocation");
constexpr char kNodeKey[] = DUK_HIDDEN_SYMBOL("node");
constexpr char kGenerationKey[] = DUK_HIDDEN_SYMBOL("generation");
constexpr char kStyleKey[] = DUK_HIDDEN_SYMBOL("style");
constexpr char kListenersKey[] = DUK_HIDDEN_SYMBOL("listeners");
constexpr char kStoppedKey[] = DUK_HIDDEN_SYMBOL("stopped");

// The state is kept in the heap's stash, out of the page's reach: a page
// that froze its window still lets go of it when it is detached.
PageState* StateOf(duk_context* ctx) {
  duk_push_heap_stash(ctx);
  duk_get_prop_string(ctx, -1, kStateKey);
  // After RemoveDomBindings the key is missing, the value read is undefined, and duk_get_pointer
  // turns that into null. Callers use this null as the sign that the page is gone.
  void* state = duk_get_pointer(ctx, -1);
  duk_pop_2(ctx);
  return static_cast<PageState*>(state);
}

// The node behind the object at `index`; null when the value is no node of
// the current document.
Node* NodeAt(duk_context* ctx, duk_idx_t index, const PageState* state) {
  if (!state || !duk_is_object(ctx, index)) return nullptr;
  // A negative index counts from the top of the stack and would mean another slot after the pushes
  // below, so it is made absolute first.
  index = duk_normalize_index(ctx, index);
  duk_get_prop_string(ctx, index, kNodeKey);
  duk_get_prop_string(ctx, index, kGenerationKey);
  const bool ours =
      duk_is_number(ctx, -2) && duk_is_number(ctx, -1) && duk_get_int(ctx, -1) == state->generation;
  // A value that is not a number reads as 0, which is the index of the root. The result is
  // therefore used only when the checks above found both tags to be numbers and the generation to
  // be the current one.
  const int node_index = duk_get_int(ctx, -2);
  duk_pop_2(ctx);
  return ours ? state->doc->node(node_index) : nullptr;
}

void TagWithNode(duk_context* ctx, duk_idx_t index, const PageState* state, const Node* node) {
  index = duk_normalize_index(ctx, index);
  duk_push_int(ctx, node->index);
  duk_put_prop_string(ctx, index, kNodeKey);
  duk_push_int(ctx, state->generation);
  duk_put_prop_string(ctx, index, kGenerationKey);
}

// Pushes the one script object of `node` (null for no node).
void PushNode(duk_context* ctx, const PageState* state, const Node* node) {
  if (!node) {
    duk_push_null(ctx);
    return;
  }
  // Looking in the table first gives one object per node, so two reads of the same parent compare
  // equal in script, and listeners or handler properties put on the object are found again when an
  // event is dispatched.
  duk_get_global_string(ctx, kNodesKey);
  if (duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(node->index))) {
    duk_remove(ctx, -2);
    return;
  }
  duk_pop(ctx);
  duk_push_object(ctx);
  duk_get_global_string(ctx, kNodeProtoKey);
  duk_set_prototype(ctx, -2);
  TagWithNode(ctx, -1, state, node);
  duk_dup(ctx, -1);
  // The stack is now table, object, copy: the copy goes into the table at -3, and removing the
  // table leaves just the object, the same net effect as on the two early returns.
  duk_put_prop_index(ctx, -3, static_cast<duk_uarridx_t>(node->index));
  duk_remove(ctx, -2);
}

// The result is an ordinary array filled at the time of the call. It does not follow later changes
// of the tree, so a script may move nodes while looping over it.
void PushNodeArray(duk_context* ctx, const PageState* state, const std::vector<Node*>& nodes) {
  duk_push_array(ctx);
  for (size_t i = 0; i < nodes.size(); ++i) {
    PushNode(ctx, state, nodes[i]);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
  }
}

// The value at `index` as text; undefined and null give "".
std::string TextAt(duk_context* ctx, duk_idx_t index) {
  if (!duk_is_valid_index(ctx, index) || duk_is_null_or_undefined(ctx, index)) return std::string();
  // The conversion replaces the value in its slot, so it works on a copy and leaves the caller's
  // argument alone. It may run a toString of the page; an error thrown there ends up as text
  // instead of escaping.
  duk_dup(ctx, index);
  const char* text = duk_safe_to_string(ctx, -1);
  std::string result = text ? text : "";
  duk_pop(ctx);
  return result;
}

// The length is passed along, so text with embedded zero bytes arrives whole.
void PushText(duk_context* ctx, const std::string& text) { duk_push_lstring(ctx, text.data(), text.size()); }

bool ProtectedGet(duk_context* ctx, duk_idx_t object, const char* key);
bool ProtectedPut(duk_context* ctx, duk_idx_t object, const char* key);

// Property access on objects the page can reach, from outside its scripts.
// The page may have put a getter there (on the object or up its prototype
// chain) or frozen the object, and an error escaping a call that is not
// protected ends the process. These run protected and bounded in time: a
// read pushes the value, or the error when the page's code threw; a write
// pops the value on top of the stack.
bool ProtectedGet(duk_context* ctx, duk_idx_t object, const char* key) {
  object = duk_normalize_index(ctx, object);
  ScriptRun run(ctx);
  duk_dup(ctx, object);
  duk_push_string(ctx, key);
  // The call consumes the object and the key and leaves exactly one value on success and on
  // failure alike. Callers must therefore pop once in both cases, and must look at the return
  // value before taking what they find for the property.
  return duk_safe_call(
             ctx,
             [](duk_context* c, void*) -> duk_ret_t {
               duk_get_prop(c, -2);
               return 1;
             },
             nullptr, 2, 1) == DUK_EXEC_SUCCESS;
}

bool ProtectedPut(duk_context* ctx, duk_idx_t object, const char* key) {
  object = duk_normalize_index(ctx, object);
  ScriptRun run(ctx);
  duk_dup(ctx, object);
  duk_push_string(ctx, key);
  duk_pull(ctx, -3);  // the value
  // The callback returns no value, so the one requested result slot is filled with undefined, or
  // with the error on failure. The pop below is right for both, and the value passed in is gone
  // either way.
  const bool ok = duk_safe_call(
                      ctx,
                      [](duk_context* c, void*) -> duk_ret_t {
                        duk_put_prop(c, -3);
                        return 0;
                      },
                      nullptr, 3, 1) == DUK_EXEC_SUCCESS;
  duk_pop(ctx);  // the result, or the error
  return ok;
}

// Reports the error value on top of the stack through the console hook.
void ReportError(PageState* state, duk_context* ctx, const std::string& fallback_url) {
  std::string message = "Uncaught " + TextAt(ctx, -1);
  std::string file = fallback_url;
  int line = 0;
  if (duk_is_object(ctx, -1)) {
    // A field that throws in turn is left out: there is no end to reporting
    // errors about errors.
    if (ProtectedGet(ctx, -1, "fileName") && duk_is_string(ctx, -1)) file = duk_get_string(ctx, -1);
    duk_pop(ctx);
    if (ProtectedGet(ctx, -1, "lineNumber") && duk_is_number(ctx, -1)) line = duk_get_int(ctx, -1);
    duk_pop(ctx);
  }
  message += " (" + file + ":" + std::to_string(line) + ")";
  state->Log(ConsoleLevel::kError, message);
}

// --- Binding wrappers ------------------------------------------------------

using Function = duk_ret_t (*)(duk_context* ctx, PageState* state, const char** error);
using Method = duk_ret_t (*)(duk_context* ctx, PageState* state, Node* node, const char** error);

// The binding F reports failure by setting the error pointer and returning, which ends its local
// objects before duk_type_error jumps out of this frame. The message has to outlive F, as a string
// literal does, and this wrapper itself must hold no object with a destructor.
template <Function F>
duk_ret_t Global(duk_context* ctx) {
  PageState* state = StateOf(ctx);
  if (!state) return duk_type_error(ctx, "the page is gone");
  const char* error = nullptr;
  const duk_ret_t result = F(ctx, state, &error);
  // The message is passed as an argument to "%s" so that a percent sign in it is not read as a
  // format.
  if (error) return duk_type_error(ctx, "%s", error);
  return result;
}

// A method whose node is tagged on the object `PushTagged` pushes.
template <Method F, void (*PushTagged)(duk_context*)>
duk_ret_t WithNode(duk_context* ctx) {
  PageState* state = StateOf(ctx);
  if (!state) return duk_type_error(ctx, "the page of this element is gone");
  // The tagged object is resolved on each call, since script can borrow a method and call it on
  // some other value. Text nodes pass this test too, so bindings meant for elements check the node
  // type themselves.
  PushTagged(ctx);
  Node* node = NodeAt(ctx, -1, state);
  duk_pop(ctx);
  if (!node) return duk_type_error(ctx, "not an element of this page");
  const char* error = nullptr;
  const duk_ret_t result = F(ctx, state, node, &error);
  if (error) return duk_type_error(ctx, "%s", error);
  return result;
}

// A method whose node is `this`.
template <Method F>
duk_ret_t OnNode(duk_context* ctx) {
  return WithNode<F, duk_push_this>(ctx);
}

// A method whose node is tagged on the function object itself (style
// methods, whose `this` is a proxy).
template <Method F>
duk_ret_t OnBoundNode(duk_context* ctx) {
  return WithNode<F, duk_push_current_function>(ctx);
}

// With a fixed nargs Duktape fills missing arguments with undefined and drops surplus ones, so a
// binding may read indexes 0 to nargs - 1 without checking the count.
void PutFunction(duk_context* ctx, duk_idx_t object, const char* name, duk_c_function fn, duk_idx_t nargs) {
  object = duk_normalize_index(ctx, object);
  duk_push_c_function(ctx, fn, nargs);
  duk_put_prop_string(ctx, object, name);
}

void PutAccessor(duk_context* ctx, duk_idx_t object, const char* name, duk_c_function getter,
                 duk_c_function setter = nullptr) {
  object = duk_normalize_index(ctx, object);
  // duk_def_prop expects key, getter and then setter on the stack, with flags that say which of
  // them are there. Without a setter the property is read-only to script, yet it stays
  // configurable, so a page can redefine it.
  duk_push_string(ctx, name);
  duk_push_c_function(ctx, getter, 0);
  duk_uint_t flags = DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_SET_ENUMERABLE;
  if (setter) {
    duk_push_c_function(ctx, setter, 1);
    flags |= DUK_DEFPROP_HAVE_SETTER;
  }
  duk_def_prop(ctx, object, flags);
}

// --- Events ----------------------------------------------------------------

duk_ret_t EventPreventDefault(duk_context* ctx) {
  duk_push_this(ctx);
  if (duk_is_object(ctx, -1)) {
    // This is an ordinary property that DispatchEvent reads back at the end; a handler that
    // assigns it directly has the same effect.
    duk_push_true(ctx);
    duk_put_prop_string(ctx, -2, "defaultPrevented");
  }
  return 0;
}

duk_ret_t EventStopPropagation(duk_context* ctx) {
  duk_push_this(ctx);
  if (duk_is_object(ctx, -1)) {
    // The flag is looked at between objects of the path, not between listeners, so the remaining
    // listeners of the current object still run.
    duk_push_true(ctx);
    duk_put_prop_string(ctx, -2, kStoppedKey);
  }
  return 0;
}

// Leaves one new event object on the stack. A null target becomes null in script, as for events
// sent to the document or window.
void PushEvent(duk_context* ctx, const PageState* state, const std::string& type, const Node* target, int x,
               int y, int detail = 0) {
  duk_push_object(ctx);
  PushText(ctx, type);
  duk_put_prop_string(ctx, -2, "type");
  PushNode(ctx, state, target);
  duk_put_prop_string(ctx, -2, "target");
  duk_push_int(ctx, x);
  duk_put_prop_string(ctx, -2, "clientX");
  duk_push_int(ctx, y);
  duk_put_prop_string(ctx, -2, "clientY");
  duk_push_int(ctx, detail);
  duk_put_prop_string(ctx, -2, "detail");
  duk_push_true(ctx);
  duk_put_prop_string(ctx, -2, "bubbles");
  duk_push_false(ctx);
  duk_put_prop_string(ctx, -2, "defaultPrevented");
  PutFunction(ctx, -1, "preventDefault", EventPreventDefault, 0);
  PutFunction(ctx, -1, "stopPropagation", EventStopPropagation, 0);
}

bool EventFlag(duk_context* ctx, duk_idx_t event, const char* key) {
  // When the read throws, the value on the stack is the error object, which would convert to true.
  // The short circuit keeps it from being taken for a set flag; the pop covers both outcomes.
  const bool set = ProtectedGet(ctx, event, key) && duk_to_boolean(ctx, -1);
  duk_pop(ctx);
  return set;
}

// Pushes the page's handler property `key` of the object at `object`;
// undefined, with the error reported, when reading it threw.
void GetHandlerProperty(PageState* state, duk_context* ctx, duk_idx_t object, const char* key) {
  if (ProtectedGet(ctx, object, key)) return;
  ReportError(state, ctx, state->url);
  duk_pop(ctx);
  duk_push_undefined(ctx);
}

// Calls the function on top of the stack with `this` = object and the
// event; pops it. False returned by an on<type> handler cancels the event.
void CallHandler(PageState* state, duk_context* ctx, duk_idx_t object, duk_idx_t event, bool is_on_handler) {
  ScriptRun run(ctx);
  // The object and event indexes must be absolute, because the first push already shifts what a
  // negative index means. The call takes function, receiver and argument and leaves one result or
  // error, which the last pop removes.
  duk_dup(ctx, object);
  duk_dup(ctx, event);
  if (duk_pcall_method(ctx, 1) != DUK_EXEC_SUCCESS) {
    ReportError(state, ctx, state->url);
  } else if (is_on_handler && duk_is_boolean(ctx, -1) && !duk_get_boolean(ctx, -1)) {
    duk_push_true(ctx);
    // The handler may have frozen the event or put a setter on it, hence the protected write; its
    // failure just leaves the event uncancelled.
    ProtectedPut(ctx, event, "defaultPrevented");
  }
  duk_pop(ctx);
}

// Runs the handlers of `type` on the object at `object` (an element when
// `node` is set). Returns false when the page went away meanwhile.
bool InvokeHandlers(PageState* state, duk_context* ctx, duk_idx_t object, const Node* node,
                    const std::string& type, duk_idx_t event) {
  // A handler can cause the page to be replaced or detached. The number noted here is compared
  // after page code has run, before anything more of the page is touched.
  const int generation = state->generation;
  duk_dup(ctx, object);
  ProtectedPut(ctx, event, "currentTarget");

  const std::string on_name = "on" + type;
  // The handler set from script comes first, and the attribute of the same name is compiled only
  // if that property is not callable. Both run before the listeners.
  GetHandlerProperty(state, ctx, object, on_name.c_str());
  if (duk_is_callable(ctx, -1)) {
    CallHandler(state, ctx, object, event, true);
  } else {
    duk_pop(ctx);
    const std::string* code = node && node->type == Node::kElement ? node->Attribute(on_name) : nullptr;
    if (code) {
      // The parentheses make the source an expression whose value is the function. The line breaks
      // matter: without the second one, an attribute ending in a // comment would swallow the
      // closing brace.
      const std::string source = "(function (event) {\n" + *code + "\n})";
      if (duk_pcompile_lstring(ctx, DUK_COMPILE_EVAL, source.data(), source.size()) != 0 ||
          duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS) {
        ReportError(state, ctx, state->url);
        duk_pop(ctx);
      } else {
        CallHandler(state, ctx, object, event, true);
      }
    }
  }
  // Both tests are needed: the generation catches a page that was replaced, the stored pointer one
  // whose bindings were removed. The stack is back at its entry height here, so returning leaves
  // nothing behind.
  if (state->generation != generation || StateOf(ctx) != state) return false;

  duk_get_prop_string(ctx, object, kListenersKey);
  if (duk_is_object(ctx, -1)) {
    // The listener table is an ordinary object, so a type without an entry is looked up on
    // Object.prototype, where the page may have placed a getter. That is why this read is
    // protected.
    GetHandlerProperty(state, ctx, -1, type.c_str());
    if (duk_is_array(ctx, -1)) {
      // Listeners added by a listener wait for the next event.
      const duk_size_t count = duk_get_length(ctx, -1);
      for (duk_size_t i = 0; i < count; ++i) {
        duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(i));
        if (duk_is_callable(ctx, -1)) {
          CallHandler(state, ctx, object, event, false);
        } else {
          duk_pop(ctx);
        }
        // Two values are still on the stack at this point, the list and the listener table, and
        // both go before the early return.
        if (state->generation != generation || StateOf(ctx) != state) {
          duk_pop_2(ctx);
          return false;
        }
      }
    }
    duk_pop(ctx);
  }
  duk_pop(ctx);
  return true;
}

// addEventListener(type, listener) on the object at `target`.
void AddListener(duk_context* ctx, duk_idx_t target) {
  // A listener that is not callable is ignored without an error. The type is read from argument 0
  // and the listener from argument 1, so callers must leave the script's arguments at the bottom
  // of the stack.
  if (!duk_is_callable(ctx, 1)) return;
  target = duk_normalize_index(ctx, target);
  const std::string type = TextAt(ctx, 0);
  duk_get_prop_string(ctx, target, kListenersKey);
  if (!duk_is_object(ctx, -1)) {
    duk_pop(ctx);
    duk_push_object(ctx);
    duk_dup(ctx, -1);
    duk_put_prop_string(ctx, target, kListenersKey);
  }
  duk_get_prop_lstring(ctx, -1, type.data(), type.size());
  // Testing for an array rather than for presence matters for types such as "toString": the lookup
  // finds the inherited function, which is passed over, and an own list is made.
  if (!duk_is_array(ctx, -1)) {
    duk_pop(ctx);
    duk_push_array(ctx);
    duk_dup(ctx, -1);
    // The stack is table, list, copy, so -3 is the table. The copy is stored and the list stays on
    // top for the search below.
    duk_put_prop_lstring(ctx, -3, type.data(), type.size());
  }
  const duk_size_t count = duk_get_length(ctx, -1);
  for (duk_size_t i = 0; i < count; ++i) {
    duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(i));
    // Adding the same function again for the same type changes nothing, so it runs once per event
    // and keeps its first place in the order.
    const bool same = duk_strict_equals(ctx, -1, 1);
    duk_pop(ctx);
    if (same) {
      duk_pop_2(ctx);
      return;
    }
  }
  duk_dup(ctx, 1);
  duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(count));
  duk_pop_2(ctx);
}

void RemoveListener(duk_context* ctx, duk_idx_t target) {
  target = duk_normalize_index(ctx, target);
  const std::string type = TextAt(ctx, 0);
  duk_get_prop_string(ctx, target, kListenersKey);
  if (duk_is_object(ctx, -1)) {
    duk_get_prop_lstring(ctx, -1, type.data(), type.size());
    if (duk_is_array(ctx, -1)) {
      const duk_size_t count = duk_get_length(ctx, -1);
      // A new list replaces the old one instead of being edited in place. InvokeHandlers may be
      // walking the old list at this moment and goes on over unshifted entries, so a listener
      // removed during an event can still be called for that event.
      duk_push_array(ctx);  // the list without the listener
      duk_uarridx_t kept = 0;
      for (duk_size_t i = 0; i < count; ++i) {
        duk_get_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
        if (duk_strict_equals(ctx, -1, 1)) {
          duk_pop(ctx);
        } else {
          // The separate counter closes the gap: from [a, b, c] without b, a goes to 0 and c to 1.
          duk_put_prop_index(ctx, -2, kept++);
        }
      }
      duk_put_prop_lstring(ctx, -3, type.data(), type.size());
    }
    duk_pop(ctx);
  }
  duk_pop(ctx);
}

// --- Element members ---------------------------------------------------------

template <const char* Name>
duk_ret_t GetAttributeProperty(duk_context* ctx, PageState* state, Node* node, const char**) {
  PushText(ctx, node->type == Node::kElement ? state->doc->GetAttribute(node, Name) : std::string());
  return 1;
}

// The attribute name is a template argument, so one body serves several properties and the result
// still has the signature the wrappers expect. On a text node the assignment does nothing, just as
// the getter gives an empty string.
template <const char* Name>
duk_ret_t SetAttributeProperty(duk_context* ctx, PageState* state, Node* node, const char**) {
  if (node->type == Node::kElement) state->doc->SetAttribute(node, Name, TextAt(ctx, 0));
  return 0;
}

// These are named arrays because a string literal cannot be used directly as a template argument.
constexpr char kId[] = "id";
constexpr char kClass[] = "class";

std::string UpperTag(const Node* node) {
  // Text nodes have no tag, so they answer with the DOM's fixed name for them; tagName and
  // nodeName both come from here.
  if (node->type == Node::kText) return "#text";
  std::string tag = node->tag;
  for (char& c : tag) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return tag;
}

duk_ret_t GetTagName(duk_context* ctx, PageState*, Node* node, const char**) {
  PushText(ctx, UpperTag(node));
  return 1;
}

duk_ret_t GetNodeType(duk_context* ctx, PageState*, Node* node, const char**) {
  // The DOM standard numbers element nodes 1 and text nodes 3.
  duk_push_int(ctx, node->type == Node::kText ? 3 : 1);
  return 1;
}

duk_ret_t GetTextContent(duk_context* ctx, PageState*, Node* node, const char**) {
  PushText(ctx, Document::TextContent(node));
  return 1;
}

duk_ret_t SetTextContent(duk_context* ctx, PageState* state, Node* node, const char**) {
  state->doc->SetTextContent(node, TextAt(ctx, 0));
  return 0;
}

duk_ret_t GetInnerHtml(duk_context* ctx, PageState*, Node* node, const char**) {
  PushText(ctx, SerializeChildren(node));
  return 1;
}

duk_ret_t SetInnerHtml(duk_context* ctx, PageState* state, Node* node, const char** error) {
  if (node->type != Node::kElement) {
    *error = "innerHTML of a text node";
    return 0;
  }
  // The markup is parsed into a document of its own, so when parsing fails the element still has
  // its old children.
  Document fragment;
  if (!ParseHtml("<!DOCTYPE html><html><head></head><body>" + TextAt(ctx, 0) + "</body></html>", &fragment)) {
    *error = "innerHTML: markup nested too deep";
    return 0;
  }
  Document* doc = state->doc.get();
  while (!node->children.empty()) doc->RemoveChild(node, node->children.front());
  // This is how many levels still fit below the element. At depth 998 it is 2: an element holding
  // a text has height 2 and is accepted, one more level is refused.
  const int room = Document::kMaxDepth - Document::Depth(node);
  for (const Node* child : fragment.body()->children) {
    if (Document::Height(child) > room) {
      *error = "innerHTML: elements nested too deep";
      return 0;
    }
    // The fragment owns its nodes and takes them along when this function returns, so the page
    // gets copies made in its own document. The height test above matches the limit in
    // Document::AppendChild, so no copy is made of a subtree it would refuse for depth.
    doc->AppendChild(node, ImportNode(doc, child));
  }
  return 0;
}

duk_ret_t GetHref(duk_context* ctx, PageState* state, Node* node, const char**) {
  const std::string* href = node->type == Node::kElement ? node->Attribute("href") : nullptr;
  // Script reads the address resolved against the page's URL, while getAttribute("href") gives the
  // text as written. The setter stores its text unresolved, so the two can differ after an
  // assignment.
  PushText(ctx, href ? ResolveUrl(state->url, *href) : std::string());
  return 1;
}

duk_ret_t SetHref(duk_context* ctx, PageState* state, Node* node, const char**) {
  if (node->type == Node::kElement) state->doc->SetAttribute(node, "href", TextAt(ctx, 0));
  return 0;
}

duk_ret_t GetStyle(duk_context* ctx, PageState* state, Node* node, const char** error) {
  if (node->type != Node::kElement) {
    *error = "a text node has no style";
    return 0;
  }
  duk_push_this(ctx);
  // The style object is kept on the element's script object, so repeated reads give the same one.
  duk_get_prop_string(ctx, -1, kStyleKey);
  if (duk_is_object(ctx, -1)) return 1;
  duk_pop(ctx);
  duk_push_object(ctx);  // proxy target, tagged with the element
  TagWithNode(ctx, -1, state, node);
  duk_get_global_string(ctx, kStyleHandlerKey);
  // The call takes target and handler off the stack and leaves the proxy, so -3 below is the
  // element once the copy has been pushed. The tag on the target is what lets the traps find the
  // node again.
  duk_push_proxy(ctx, 0);
  duk_dup(ctx, -1);
  duk_put_prop_string(ctx, -3, kStyleKey);
  return 1;
}

duk_ret_t SetStyle(duk_context* ctx, PageState* state, Node* node, const char**) {
  // Assigning a string to the style property replaces the declarations as a whole, like setting
  // cssText.
  if (node->type == Node::kElement) state->doc->SetStyleText(node, TextAt(ctx, 0));
  return 0;
}

duk_ret_t GetParent(duk_context* ctx, PageState* state, Node* node, const char**) {
  // The root and detached nodes have no parent, which reaches script as null.
  PushNode(ctx, state, node->parent);
  return 1;
}

duk_ret_t GetChildren(duk_context* ctx, PageState* state, Node* node, const char**) {
  std::vector<Node*> elements;
  for (Node* child : node->children) {
    // Text nodes are left out here; childNodes passes the full list.
    if (child->type == Node::kElement) elements.push_back(child);
  }
  PushNodeArray(ctx, state, elements);
  return 1;
}

duk_ret_t GetChildNodes(duk_context* ctx, PageState* state, Node* node, const char**) {
  PushNodeArray(ctx, state, node->children);
  return 1;
}

duk_ret_t GetFirstChild(duk_context* ctx, PageState* state, Node* node, const char**) {
  PushNode(ctx, state, node->children.empty() ? nullptr : node->children.front());
  return 1;
}

duk_ret_t GetLastChild(duk_context* ctx, PageState* state, Node* node, const char**) {
  PushNode(ctx, state, node->children.empty() ? nullptr : node->children.back());
  return 1;
}

const Node* Sibling(const Node* node, int step) {
  if (!node->parent) return nullptr;
  const auto& siblings = node->parent->children;
  for (size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i] != node) continue;
    // The sum is made in a signed type: for the first child and step -1 it is -1 and gives null,
    // where an unsigned index would wrap around to a huge value.
    const long long other = static_cast<long long>(i) + step;
    return other >= 0 && other < static_cast<long long>(siblings.size())
               ? siblings[static_cast<size_t>(other)]
               : nullptr;
  }
  return nullptr;
}

duk_ret_t GetNextSibling(duk_context* ctx, PageState* state, Node* node, const char**) {
  PushNode(ctx, state, Sibling(node, 1));
  return 1;
}

duk_ret_t GetPreviousSibling(duk_context* ctx, PageState* state, Node* node, const char**) {
  PushNode(ctx, state, Sibling(node, -1));
  return 1;
}

duk_ret_t AppendChild(duk_context* ctx, PageState* state, Node* node, const char** error) {
  Node* child = NodeAt(ctx, 0, state);
  if (!child) {
    *error = "appendChild: the argument is not a node of this page";
    return 0;
  }
  if (!state->doc->AppendChild(node, child)) {
    *error = "appendChild: the new child cannot go there (inside itself, or too deep)";
    return 0;
  }
  // The argument itself is returned, so script gets back the very object it passed.
  duk_dup(ctx, 0);
  return 1;
}

duk_ret_t InsertBefore(duk_context* ctx, PageState* state, Node* node, const char** error) {
  Node* child = NodeAt(ctx, 0, state);
  Node* before = duk_is_null_or_undefined(ctx, 1) ? nullptr : NodeAt(ctx, 1, state);
  // A null second argument means "append", but NodeAt also gives null for a value that is no node.
  // Looking at the raw argument again tells the two apart, so a wrong reference is reported
  // instead of appending the child at the end.
  if (!child || (!before && !duk_is_null_or_undefined(ctx, 1))) {
    *error = "insertBefore: an argument is not a node of this page";
    return 0;
  }
  if (!state->doc->InsertBefore(node, child, before)) {
    *error = "insertBefore: the new child cannot go there";
    return 0;
  }
  duk_dup(ctx, 0);
  return 1;
}

duk_ret_t RemoveChild(duk_context* ctx, PageState* state, Node* node, const char** error) {
  Node* child = NodeAt(ctx, 0, state);
  // Document::RemoveChild checks the parent itself, so a node that is deeper down or detached ends
  // in the same error as a value that is no node.
  if (!child || !state->doc->RemoveChild(node, child)) {
    *error = "removeChild: the argument is not a child of this node";
    return 0;
  }
  duk_dup(ctx, 0);
  return 1;
}

duk_ret_t GetAttribute(duk_context* ctx, PageState* state, Node* node, const char**) {
  bool present = false;
  const std::string value =
      node->type == Node::kElement ? state->doc->GetAttribute(node, TextAt(ctx, 0), &present) : std::string();
  // A missing attribute gives null and one with empty text gives "", so the presence flag decides
  // here and not the text.
  if (present) {
    PushText(ctx, value);
  } else {
    duk_push_null(ctx);
  }
  return 1;
}

duk_ret_t HasAttribute(duk_context* ctx, PageState* state, Node* node, const char**) {
  bool present = false;
  if (node->type == Node::kElement) state->doc->GetAttribute(node, TextAt(ctx, 0), &present);
  duk_push_boolean(ctx, present);
  return 1;
}

duk_ret_t SetAttribute(duk_context* ctx, PageState* state, Node* node, const char** error) {
  if (node->type != Node::kElement) {
    *error = "setAttribute on a text node";
    return 0;
  }
  const std::string name = TextAt(ctx, 0);
  // The test is made on the converted text, so undefined and null count as empty names as well.
  if (name.empty()) {
    *error = "setAttribute: empty attribute name";
    return 0;
  }
  state->doc->SetAttribute(node, name, TextAt(ctx, 1));
  return 0;
}

duk_ret_t RemoveAttribute(duk_context* ctx, PageState* state, Node* node, const char**) {
  if (node->type == Node::kElement) state->doc->RemoveAttribute(node, TextAt(ctx, 0));
  return 0;
}

duk_ret_t ElementGetElementsByTagName(duk_context* ctx, PageState* state, Node* node, const char**) {
  // The element is the scope and is not among its own results, unlike the document lookup, which
  // can include the root.
  PushNodeArray(ctx, state, state->doc->GetElementsByTagName(node, TextAt(ctx, 0)));
  return 1;
}

duk_ret_t ElementGetElementsByClassName(duk_context* ctx, PageState* state, Node* node, const char**) {
  PushNodeArray(ctx, state, state->doc->GetElementsByClassName(node, TextAt(ctx, 0)));
  return 1;
}

duk_ret_t ElementAddEventListener(duk_context* ctx, PageState*, Node*, const char**) {
  duk_push_this(ctx);
  AddListener(ctx, -1);
  return 0;
}

duk_ret_t ElementRemoveEventListener(duk_context* ctx, PageState*, Node*, const char**) {
  duk_push_this(ctx);
  RemoveListener(ctx, -1);
  return 0;
}

duk_ret_t ElementClick(duk_context*, PageState* state, Node* node, const char**) {
  // The handlers run before click() returns to the script. A click made inside a click handler
  // nests another dispatch, which is what the depth limit counts; whether the event was cancelled
  // is not told to the script.
  DispatchEvent(state, node, "click", 0, 0);
  return 0;
}

// --- style -------------------------------------------------------------------

duk_ret_t StyleSetProperty(duk_context* ctx, PageState* state, Node* node, const char**) {
  state->doc->SetStyleProperty(node, CssPropertyName(TextAt(ctx, 0)), TextAt(ctx, 1));
  return 0;
}

duk_ret_t StyleGetPropertyValue(duk_context* ctx, PageState*, Node* node, const char**) {
  PushText(ctx, GetStyleProperty(node->style, CssPropertyName(TextAt(ctx, 0))));
  return 1;
}

duk_ret_t StyleRemoveProperty(duk_context* ctx, PageState* state, Node* node, const char**) {
  const std::string name = CssPropertyName(TextAt(ctx, 0));
  // The old value is pushed before the write changes the declarations, since script expects it as
  // the result.
  PushText(ctx, GetStyleProperty(node->style, name));
  state->doc->SetStyleProperty(node, name, std::string());
  return 1;
}

void PushBoundFunction(duk_context* ctx, const PageState* state, const Node* node, duk_c_function fn,
                       duk_idx_t nargs) {
  // Each read makes a new function that carries the node's tags itself, because its receiver is
  // the proxy, or nothing at all when script stores the function and calls it later.
  duk_push_c_function(ctx, fn, nargs);
  TagWithNode(ctx, -1, state, node);
}

// Proxy trap get(target, key, receiver).
duk_ret_t StyleTrapGet(duk_context* ctx, PageState* state, const char**) {
  Node* node = NodeAt(ctx, 0, state);
  // Duktape counts symbols as strings, so they have to be ruled out separately. Returning 0 gives
  // script undefined, which also covers a target whose page has been replaced.
  if (!node || !duk_is_string(ctx, 1) || duk_is_symbol(ctx, 1)) return 0;
  const std::string key = duk_get_string(ctx, 1);
  if (key == "cssText") {
    PushText(ctx, SerializeStyle(node->style));
  } else if (key == "length") {
    duk_push_uint(ctx, static_cast<duk_uint_t>(node->style.size()));
  } else if (key == "setProperty") {
    PushBoundFunction(ctx, state, node, OnBoundNode<StyleSetProperty>, 3);
  } else if (key == "getPropertyValue") {
    PushBoundFunction(ctx, state, node, OnBoundNode<StyleGetPropertyValue>, 1);
  } else if (key == "removeProperty") {
    PushBoundFunction(ctx, state, node, OnBoundNode<StyleRemoveProperty>, 1);
  } else {
    // Names not taken above are read as CSS properties, so adding a method to the style object
    // means adding a branch before this one.
    PushText(ctx, GetStyleProperty(node->style, CssPropertyName(key)));
  }
  return 1;
}

// Proxy trap set(target, key, value, receiver).
duk_ret_t StyleTrapSet(duk_context* ctx, PageState* state, const char**) {
  Node* node = NodeAt(ctx, 0, state);
  if (node && duk_is_string(ctx, 1) && !duk_is_symbol(ctx, 1)) {
    const std::string key = duk_get_string(ctx, 1);
    if (key == "cssText") {
      state->doc->SetStyleText(node, TextAt(ctx, 2));
    } else {
      state->doc->SetStyleProperty(node, CssPropertyName(key), TextAt(ctx, 2));
    }
  }
  // The trap reports success even when nothing was stored, because a false result would make the
  // assignment throw in strict mode.
  duk_push_true(ctx);
  return 1;
}

// --- document ------------------------------------------------------------------

duk_ret_t DocumentGetTitle(duk_context* ctx, PageState* state, const char**) {
  PushText(ctx, state->doc->Title());
  return 1;
}

duk_ret_t DocumentSetTitle(duk_context* ctx, PageState* state, const char**) {
  state->doc->SetTitle(TextAt(ctx, 0));
  // The host gets the title as read back from the document, with white space collapsed: after
  // assigning " a  b " it is told "a b".
  if (state->host.title_changed) state->host.title_changed(state->doc->Title());
  return 0;
}

duk_ret_t DocumentGetBody(duk_context* ctx, PageState* state, const char**) {
  PushNode(ctx, state, state->doc->body());
  return 1;
}

duk_ret_t DocumentGetHead(duk_context* ctx, PageState* state, const char**) {
  PushNode(ctx, state, state->doc->head());
  return 1;
}

duk_ret_t DocumentGetRoot(duk_context* ctx, PageState* state, const char**) {
  PushNode(ctx, state, state->doc->root());
  return 1;
}

duk_ret_t DocumentGetUrl(duk_context* ctx, PageState* state, const char**) {
  PushText(ctx, state->url);
  return 1;
}

duk_ret_t DocumentGetLocation(duk_context* ctx, PageState*, const char**) {
  // The stored object is returned, so document.location and window.location are the same one.
  duk_get_global_string(ctx, kLocationKey);
  return 1;
}

duk_ret_t DocumentGetElementById(duk_context* ctx, PageState* state, const char**) {
  PushNode(ctx, state, state->doc->GetElementById(TextAt(ctx, 0)));
  return 1;
}

duk_ret_t DocumentGetElementsByTagName(duk_context* ctx, PageState* state, const char**) {
  // The null scope starts the search at the document, so "html" and "*" include the root element.
  PushNodeArray(ctx, state, state->doc->GetElementsByTagName(nullptr, TextAt(ctx, 0)));
  return 1;
}

duk_ret_t DocumentGetElementsByClassName(duk_context* ctx, PageState* state, const char**) {
  PushNodeArray(ctx, state, state->doc->GetElementsByClassName(nullptr, TextAt(ctx, 0)));
  return 1;
}

duk_ret_t DocumentCreateElement(duk_context* ctx, PageState* state, const char** error) {
  const std::string tag = TextAt(ctx, 0);
  if (tag.empty()) {
    *error = "createElement: empty tag name";
    return 0;
  }
  // The new element belongs to the document from here on but has no parent, so it counts as
  // unconnected until script inserts it.
  PushNode(ctx, state, state->doc->CreateElement(tag));
  return 1;
}

duk_ret_t DocumentCreateTextNode(duk_context* ctx, PageState* state, const char**) {
  PushNode(ctx, state, state->doc->CreateText(TextAt(ctx, 0)));
  return 1;
}

duk_ret_t DocumentAddEventListener(duk_context* ctx, PageState*, const char**) {
  // The stored document object is used rather than the receiver, so the listener lands where
  // DispatchEvent looks, even when the function was copied and called on its own.
  duk_get_global_string(ctx, kDocumentKey);
  AddListener(ctx, -1);
  return 0;
}

duk_ret_t DocumentRemoveEventListener(duk_context* ctx, PageState*, const char**) {
  duk_get_global_string(ctx, kDocumentKey);
  RemoveListener(ctx, -1);
  return 0;
}

// --- window, location, console, timers -------------------------------------

duk_ret_t WindowAddEventListener(duk_context* ctx, PageState*, const char**) {
  // A bare addEventListener(...) call may have no receiver, so the global object is pushed
  // explicitly.
  duk_push_global_object(ctx);
  AddListener(ctx, -1);
  return 0;
}

duk_ret_t WindowRemoveEventListener(duk_context* ctx, PageState*, const char**) {
  duk_push_global_object(ctx);
  RemoveListener(ctx, -1);
  return 0;
}

duk_ret_t WindowOpen(duk_context* ctx, PageState* state, const char**) {
  const std::string url = ResolveUrl(state->url, TextAt(ctx, 0));
  if (state->host.open_window) state->host.open_window(url);
  // The page gets null in place of a window object, whether or not the host has set a hook to open
  // one.
  duk_push_null(ctx);
  return 1;
}

void Navigate(PageState* state, const std::string& reference) {
  const std::string url = ResolveUrl(state->url, reference);
  // This just hands the request to the host. The state's URL is not changed here, so location.href
  // still reads the old address right after an assignment.
  if (state->host.navigate) state->host.navigate(url);
}

duk_ret_t LocationGetHref(duk_context* ctx, PageState* state, const char**) {
  PushText(ctx, state->url);
  return 1;
}

duk_ret_t LocationNavigate(duk_context* ctx, PageState* state, const char**) {
  Navigate(state, TextAt(ctx, 0));
  return 0;
}

duk_ret_t LocationReload(duk_context*, PageState* state, const char**) {
  Navigate(state, state->url);
  return 0;
}

// The values travel as the magic number of the getter functions, which lets one native function
// serve the whole set of properties.
enum LocationPart { kProtocol, kHost, kHostname, kPort, kPathname, kSearch, kHash, kOrigin };

duk_ret_t LocationGetPart(duk_context* ctx, PageState* state, const char**) {
  const UrlParts parts = SplitUrl(state->url);
  // The authority still has its two leading slashes. From "//user@host:8080" this gives
  // "user@host:8080", cutting after the last '@' gives "host:8080", and the last colon splits that
  // into "host" and "8080".
  const std::string host = parts.authority.size() > 2 ? parts.authority.substr(2) : std::string();
  const size_t at = host.rfind('@');
  const std::string host_port = at == std::string::npos ? host : host.substr(at + 1);
  const size_t colon = host_port.rfind(':');
  // In a bracketed host the last colon may be part of the host itself. A ']' after the colon shows
  // that case, and then there is no port.
  const bool has_port = colon != std::string::npos && host_port.find(']', colon) == std::string::npos;
  std::string value;
  switch (duk_get_current_magic(ctx)) {
    case kProtocol:
      value = parts.scheme;
      break;
    case kHost:
      value = host_port;
      break;
    case kHostname:
      value = has_port ? host_port.substr(0, colon) : host_port;
      break;
    case kPort:
      value = has_port ? host_port.substr(colon + 1) : std::string();
      break;
    case kPathname:
      value = parts.path;
      break;
    case kSearch:
      // The part includes its question mark, so a length of 1 means an empty query, which script
      // sees as an empty string. The fragment is handled likewise.
      value = parts.query.size() > 1 ? parts.query : std::string();
      break;
    case kHash:
      value = parts.fragment.size() > 1 ? parts.fragment : std::string();
      break;
    case kOrigin:
      value = parts.scheme + "//" + host_port;
      break;
  }
  PushText(ctx, value);
  return 1;
}

duk_ret_t ConsoleWrite(duk_context* ctx, PageState* state, const char**) {
  std::string text;
  const duk_idx_t count = duk_get_top(ctx);
  for (duk_idx_t i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    // TextAt turns undefined and null into nothing, so they are spelled out here: logging "a",
    // null and 1 gives "a null 1".
    text += duk_is_undefined(ctx, i) ? "undefined" : duk_is_null(ctx, i) ? "null" : TextAt(ctx, i);
  }
  state->Log(static_cast<ConsoleLevel>(duk_get_current_magic(ctx)), text);
  return 0;
}

// setTimeout / setInterval (magic 1): the callback, the repeat flag and the
// extra arguments are kept under the timer's id until it is done.
duk_ret_t SetTimer(duk_context* ctx, PageState* state, const char**) {
  const bool repeat = duk_get_current_magic(ctx) != 0;
  // Timer functions take a variable number of arguments, so nothing is filled in for a missing
  // callback or delay.
  if (duk_get_top(ctx) < 2) duk_set_top(ctx, 2);  // missing arguments read as undefined
  const int id = ++state->next_timer_id;
  const duk_idx_t count = duk_get_top(ctx);
  duk_get_global_string(ctx, kTimersKey);
  duk_push_array(ctx);
  duk_dup(ctx, 0);
  duk_put_prop_index(ctx, -2, 0);
  // The flag takes the slot of the delay, so extra arguments keep their own index: setTimeout(f,
  // 100, "a") is stored as [f, false, "a"].
  duk_push_boolean(ctx, repeat);
  duk_put_prop_index(ctx, -2, 1);
  for (duk_idx_t i = 2; i < count; ++i) {
    duk_dup(ctx, i);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
  }
  duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(id));
  duk_pop(ctx);
  double delay = duk_is_number(ctx, 1) ? duk_get_number(ctx, 1) : 0;
  if (!(delay >= 0)) delay = 0;  // negative and NaN
  // Converting a double beyond the range of int is undefined, so the delay is cut to the largest
  // int first; Infinity ends up there too.
  if (delay > 0x7FFFFFFF) delay = 0x7FFFFFFF;
  // The callback and the id are recorded before the host hears of the timer, so both are in place
  // by the time it calls RunTimerCallback. The set lists the ids to cancel when the bindings are
  // removed.
  state->timers.insert(id);
  if (state->host.set_timer) state->host.set_timer(id, static_cast<int>(delay), repeat);
  duk_push_int(ctx, id);
  return 1;
}

duk_ret_t ClearTimer(duk_context* ctx, PageState* state, const char**) {
  if (!duk_is_number(ctx, 0)) return 0;
  const double value = duk_get_number(ctx, 0);
  // Written as a negated range so that NaN is turned away too. The upper bound is the last id
  // given out, so the cast below stays within int.
  if (!(value >= 1 && value <= state->next_timer_id)) return 0;
  const int id = static_cast<int>(value);
  duk_get_global_string(ctx, kTimersKey);
  duk_del_prop_index(ctx, -1, static_cast<duk_uarridx_t>(id));
  duk_pop(ctx);
  // The erase succeeds just for an id still on record, so clearing a timer twice, or after its
  // single run, does not bother the host.
  if (state->timers.erase(id) && state->host.clear_timer) state->host.clear_timer(id);
  return 0;
}

// Node objects share this one prototype, which PushNode sets on them, so a new member is added
// here once. It is stored under a hidden key and has to exist before the first node is pushed.
void InstallNodePrototype(duk_context* ctx) {
  duk_push_object(ctx);
  PutAccessor(ctx, -1, "id", OnNode<GetAttributeProperty<kId>>, OnNode<SetAttributeProperty<kId>>);
  PutAccessor(ctx, -1, "className", OnNode<GetAttributeProperty<kClass>>,
              OnNode<SetAttributeProperty<kClass>>);
  PutAccessor(ctx, -1, "tagName", OnNode<GetTagName>);
  PutAccessor(ctx, -1, "nodeName", OnNode<GetTagName>);
  PutAccessor(ctx, -1, "nodeType", OnNode<GetNodeType>);
  PutAccessor(ctx, -1, "textContent", OnNode<GetTextContent>, OnNode<SetTextContent>);
  PutAccessor(ctx, -1, "innerText", OnNode<GetTextContent>, OnNode<SetTextContent>);
  PutAccessor(ctx, -1, "innerHTML", OnNode<GetInnerHtml>, OnNode<SetInnerHtml>);
  PutAccessor(ctx, -1, "href", OnNode<GetHref>, OnNode<SetHref>);
  PutAccessor(ctx, -1, "style", OnNode<GetStyle>, OnNode<SetStyle>);
  PutAccessor(ctx, -1, "parentNode", OnNode<GetParent>);
  PutAccessor(ctx, -1, "parentElement", OnNode<GetParent>);
  PutAccessor(ctx, -1, "children", OnNode<GetChildren>);
  PutAccessor(ctx, -1, "childNodes", OnNode<GetChildNodes>);
  PutAccessor(ctx, -1, "firstChild", OnNode<GetFirstChild>);
  PutAccessor(ctx, -1, "lastChild", OnNode<GetLastChild>);
  PutAccessor(ctx, -1, "nextSibling", OnNode<GetNextSibling>);
  PutAccessor(ctx, -1, "previousSibling", OnNode<GetPreviousSibling>);
  PutFunction(ctx, -1, "appendChild", OnNode<AppendChild>, 1);
  PutFunction(ctx, -1, "insertBefore", OnNode<InsertBefore>, 2);
  PutFunction(ctx, -1, "removeChild", OnNode<RemoveChild>, 1);
  PutFunction(ctx, -1, "getAttribute", OnNode<GetAttribute>, 1);
  PutFunction(ctx, -1, "hasAttribute", OnNode<HasAttribute>, 1);
  PutFunction(ctx, -1, "setAttribute", OnNode<SetAttribute>, 2);
  PutFunction(ctx, -1, "removeAttribute", OnNode<RemoveAttribute>, 1);
  PutFunction(ctx, -1, "getElementsByTagName", OnNode<ElementGetElementsByTagName>, 1);
  PutFunction(ctx, -1, "getElementsByClassName", OnNode<ElementGetElementsByClassName>, 1);
  PutFunction(ctx, -1, "addEventListener", OnNode<ElementAddEventListener>, 2);
  PutFunction(ctx, -1, "removeEventListener", OnNode<ElementRemoveEventListener>, 2);
  PutFunction(ctx, -1, "click", OnNode<ElementClick>, 0);
  duk_put_global_string(ctx, kNodeProtoKey);
}

void InstallDocument(duk_context* ctx) {
  duk_push_object(ctx);
  PutAccessor(ctx, -1, "title", Global<DocumentGetTitle>, Global<DocumentSetTitle>);
  PutAccessor(ctx, -1, "body", Global<DocumentGetBody>);
  PutAccessor(ctx, -1, "head", Global<DocumentGetHead>);
  PutAccessor(ctx, -1, "documentElement", Global<DocumentGetRoot>);
  PutAccessor(ctx, -1, "URL", Global<DocumentGetUrl>);
  PutAccessor(ctx, -1, "location", Global<DocumentGetLocation>);
  PutFunction(ctx, -1, "getElementById", Global<DocumentGetElementById>, 1);
  PutFunction(ctx, -1, "getElementsByTagName", Global<DocumentGetElementsByTagName>, 1);
  PutFunction(ctx, -1, "getElementsByClassName", Global<DocumentGetElementsByClassName>, 1);
  PutFunction(ctx, -1, "createElement", Global<DocumentCreateElement>, 1);
  PutFunction(ctx, -1, "createTextNode", Global<DocumentCreateTextNode>, 1);
  PutFunction(ctx, -1, "addEventListener", Global<DocumentAddEventListener>, 2);
  PutFunction(ctx, -1, "removeEventListener", Global<DocumentRemoveEventListener>, 2);
  // The hidden copy is the one used for events and listeners, so they keep working if the page
  // assigns something else to its document variable.
  duk_dup(ctx, -1);
  duk_put_global_string(ctx, kDocumentKey);
  duk_put_global_string(ctx, "document");
}

void InstallLocation(duk_context* ctx) {
  duk_push_object(ctx);
  PutAccessor(ctx, -1, "href", Global<LocationGetHref>, Global<LocationNavigate>);
  static constexpr struct {
    const char* name;
    LocationPart part;
  } kParts[] = {{"protocol", kProtocol}, {"host", kHost},     {"hostname", kHostname}, {"port", kPort},
                {"pathname", kPathname}, {"search", kSearch}, {"hash", kHash},         {"origin", kOrigin}};
  // The accessors are defined by hand here, since the magic number must be set on the getter
  // before duk_def_prop takes it off the stack.
  for (const auto& part : kParts) {
    duk_push_string(ctx, part.name);
    duk_push_c_function(ctx, Global<LocationGetPart>, 0);
    duk_set_magic(ctx, -1, part.part);
    duk_def_prop(ctx, -3,
                 DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_SET_ENUMERABLE);
  }
  PutFunction(ctx, -1, "assign", Global<LocationNavigate>, 1);
  PutFunction(ctx, -1, "replace", Global<LocationNavigate>, 1);
  PutFunction(ctx, -1, "reload", Global<LocationReload>, 0);
  PutFunction(ctx, -1, "toString", Global<LocationGetHref>, 0);
  duk_put_global_string(ctx, kLocationKey);
  // location = "..." navigates like location.href = "...".
  duk_push_global_object(ctx);
  // The global property is an accessor and not a plain value, so assigning to it navigates and the
  // location object stays in place.
  PutAccessor(ctx, -1, "location", Global<DocumentGetLocation>, Global<LocationNavigate>);
  duk_pop(ctx);
}

void InstallConsole(duk_context* ctx) {
  duk_push_object(ctx);
  static constexpr struct {
    const char* name;
    ConsoleLevel level;
  } kMethods[] = {{"log", ConsoleLevel::kLog},
                  {"info", ConsoleLevel::kLog},
                  {"debug", ConsoleLevel::kLog},
                  {"warn", ConsoleLevel::kWarning},
                  {"error", ConsoleLevel::kError}};
  for (const auto& method : kMethods) {
    // The variable argument count lets ConsoleWrite see how many values were really passed; the
    // level travels in the magic number.
    duk_push_c_function(ctx, Global<ConsoleWrite>, DUK_VARARGS);
    duk_set_magic(ctx, -1, static_cast<duk_int_t>(method.level));
    duk_put_prop_string(ctx, -2, method.name);
  }
  duk_put_global_string(ctx, "console");
}

void InstallWindow(duk_context* ctx) {
  duk_push_global_object(ctx);
  // The names refer to the global object itself, so a page comparing top or parent with window
  // finds them equal, as in a page that is not framed.
  for (const char* name : {"window", "self", "top", "parent"}) {
    duk_dup(ctx, -1);
    duk_put_prop_string(ctx, -2, name);
  }
  PutFunction(ctx, -1, "open", Global<WindowOpen>, 1);
  PutFunction(ctx, -1, "addEventListener", Global<WindowAddEventListener>, 2);
  PutFunction(ctx, -1, "removeEventListener", Global<WindowRemoveEventListener>, 2);
  static constexpr struct {
    const char* name;
    duk_c_function function;
    int magic;
  } kTimers[] = {{"setTimeout", Global<SetTimer>, 0},
                 {"setInterval", Global<SetTimer>, 1},
                 {"clearTimeout", Global<ClearTimer>, 0},
                 {"clearInterval", Global<ClearTimer>, 0}};
  // Both clearing names share one function and ids come from one counter, so either can cancel a
  // timer made by either setter. The magic number matters to SetTimer alone, where 1 means repeat.
  for (const auto& timer : kTimers) {
    duk_push_c_function(ctx, timer.function, DUK_VARARGS);
    duk_set_magic(ctx, -1, timer.magic);
    duk_put_prop_string(ctx, -2, timer.name);
  }
  duk_pop(ctx);
}

}  // namespace

void InstallDomBindings(PageState* state) {
  duk_context* ctx = state->ctx;
  if (!ctx) return;
  duk_push_heap_stash(ctx);
  // The stash holds a bare pointer that does not keep the state alive, so RemoveDomBindings must
  // be called before the state goes away.
  duk_push_pointer(ctx, state);
  duk_put_prop_string(ctx, -2, kStateKey);
  duk_pop(ctx);
  // Installing starts with empty node and timer tables, so objects cached for earlier nodes are
  // not handed out for new nodes with the same index.
  duk_push_object(ctx);
  duk_put_global_string(ctx, kNodesKey);
  duk_push_object(ctx);
  duk_put_global_string(ctx, kTimersKey);
  duk_push_object(ctx);
  PutFunction(ctx, -1, "get", Global<StyleTrapGet>, 3);
  PutFunction(ctx, -1, "set", Global<StyleTrapSet>, 4);
  duk_put_global_string(ctx, kStyleHandlerKey);
  InstallNodePrototype(ctx);
  InstallDocument(ctx);
  InstallLocation(ctx);
  InstallConsole(ctx);
  InstallWindow(ctx);
}

void RemoveDomBindings(PageState* state) {
  duk_context* ctx = state->ctx;
  if (!ctx) return;
  duk_push_heap_stash(ctx);
  // The pointer goes first: page code that still runs during the rest of the teardown then finds
  // no state and gets an error from the bindings.
  duk_del_prop_string(ctx, -1, kStateKey);
  duk_pop(ctx);
  duk_push_global_object(ctx);
  duk_push_object(ctx);  // drops the callbacks of pending timers
  // The write is protected because a page may have frozen its global object. Should it fail, the
  // old callbacks stay stored, but RunTimerCallback still turns back because the state is gone.
  ProtectedPut(ctx, -2, kTimersKey);
  duk_pop(ctx);
  // The ids are moved out before the host is called, so the loop does not depend on a set that a
  // hook might change. The clear is there because a moved-from set has no guaranteed content.
  const std::set<int> timers = std::move(state->timers);
  state->timers.clear();
  if (state->host.clear_timer) {
    for (int id : timers) state->host.clear_timer(id);
  }
}

bool RunScript(PageState* state, const std::string& code, const std::string& url) {
  duk_context* ctx = state->ctx;
  if (!ctx) return false;
  const duk_idx_t top = duk_get_top(ctx);
  ScriptRun run(ctx);
  // The compile call takes the file name from the stack, and ReportError later finds it in the
  // fileName field of errors from this code.
  PushText(ctx, url);
  // A syntax error skips the run. A failure in either step leaves its error on top of the stack,
  // so one report covers both.
  bool ok = duk_pcompile_lstring_filename(ctx, 0, code.data(), code.size()) == 0 &&
            duk_pcall(ctx, 0) == DUK_EXEC_SUCCESS;
  if (!ok) ReportError(state, ctx, url);
  duk_set_top(ctx, top);
  return ok;
}

bool DispatchEvent(PageState* state, const Node* target, const std::string& type, int x, int y, int detail) {
  duk_context* ctx = state->ctx;
  // True means "go on with the default action", so it is also the answer when there is no script,
  // no target or no attached page to object.
  if (!ctx || !target || StateOf(ctx) != state) return true;
  // Handlers that dispatch events (el.click() in onclick) nest; each level
  // costs native stack, so the nesting stops well before it runs out.
  if (state->dispatch_depth >= kMaxDispatchDepth) {
    state->Log(ConsoleLevel::kError, "Event " + type + " not dispatched: handlers nested too deep");
    return false;
  }
  // The counter is lowered by a destructor, so later returns from this function cannot forget it.
  struct DepthScope {
    explicit DepthScope(int* depth) : depth_(depth) { ++*depth_; }
    ~DepthScope() { --*depth_; }
    int* depth_;
  } depth_scope(&state->dispatch_depth);
  const duk_idx_t top = duk_get_top(ctx);
  const int generation = state->generation;
  // The path is fixed before any handler runs; handlers may move nodes.
  std::vector<int> path;
  // The path runs from the target up to its topmost ancestor, which is the bubbling order, and
  // holds indexes that are looked up again at each step.
  for (const Node* n = target; n; n = n->parent) path.push_back(n->index);
  // Noted before handlers run, like the path: a handler that removes the target does not keep the
  // event from the document and window, and an event on a detached subtree stays within it.
  const bool connected = state->doc->IsConnected(target);

  PushEvent(ctx, state, type, target, x, y, detail);
  const duk_idx_t event = duk_get_top_index(ctx);
  bool alive = true;
  for (int index : path) {
    PushNode(ctx, state, state->doc->node(index));
    alive = InvokeHandlers(state, ctx, duk_get_top_index(ctx), state->doc->node(index), type, event);
    duk_pop(ctx);
    // Liveness is tested first, so once the page has gone the path is left without another look at
    // the event or the document.
    if (!alive || EventFlag(ctx, event, kStoppedKey)) break;
  }
  if (alive && connected && !EventFlag(ctx, event, kStoppedKey)) {
    duk_get_global_string(ctx, kDocumentKey);
    alive = InvokeHandlers(state, ctx, duk_get_top_index(ctx), nullptr, type, event);
    duk_pop(ctx);
    if (alive && !EventFlag(ctx, event, kStoppedKey)) {
      duk_push_global_object(ctx);
      InvokeHandlers(state, ctx, duk_get_top_index(ctx), nullptr, type, event);
      duk_pop(ctx);
    }
  }
  const bool not_cancelled = !EventFlag(ctx, event, "defaultPrevented");
  duk_set_top(ctx, top);
  // When the page was replaced meanwhile the answer is false even if nobody cancelled, so the
  // caller does not carry out a default action for a node of the old page.
  return not_cancelled && state->generation == generation;
}

void DispatchGlobalEvent(PageState* state, const std::string& type, bool to_document) {
  duk_context* ctx = state->ctx;
  if (!ctx || StateOf(ctx) != state) return;
  const duk_idx_t top = duk_get_top(ctx);
  PushEvent(ctx, state, type, nullptr, 0, 0);
  const duk_idx_t event = duk_get_top_index(ctx);
  bool alive = true;
  // When the event goes to the document first, stopping it there keeps it from the window, as in
  // DispatchEvent.
  if (to_document) {
    duk_get_global_string(ctx, kDocumentKey);
    alive = InvokeHandlers(state, ctx, duk_get_top_index(ctx), nullptr, type, event);
    duk_pop(ctx);
  }
  if (alive && !EventFlag(ctx, event, kStoppedKey)) {
    duk_push_global_object(ctx);
    // <body onload="..."> stands for window.onload.
    const Node* body = state->doc->body();
    GetHandlerProperty(state, ctx, -1, ("on" + type).c_str());
    const bool has_property = duk_is_callable(ctx, -1);
    duk_pop(ctx);
    // The receiver stays the window; the body is passed just to supply the attribute text, and it
    // is left out when the window has a handler of its own.
    InvokeHandlers(state, ctx, duk_get_top_index(ctx), has_property ? nullptr : body, type, event);
    duk_pop(ctx);
  }
  duk_set_top(ctx, top);
}

void RunTimerCallback(PageState* state, int id) {
  duk_context* ctx = state->ctx;
  // The id is cast to an unsigned index below, where a negative one would turn into a large
  // number.
  if (!ctx || StateOf(ctx) != state || id <= 0) return;
  const duk_idx_t top = duk_get_top(ctx);
  duk_get_global_string(ctx, kTimersKey);
  duk_get_prop_index(ctx, -1, static_cast<duk_uarridx_t>(id));
  // No entry means that the timer was cleared or has already had its single run, so a late call
  // from the host does nothing.
  if (!duk_is_array(ctx, -1)) {
    duk_set_top(ctx, top);
    return;
  }
  const duk_idx_t entry = duk_get_top_index(ctx);
  duk_get_prop_index(ctx, entry, 1);
  const bool repeat = duk_to_boolean(ctx, -1);
  duk_pop(ctx);
  // A one-shot timer is dropped before its callback runs, so clearing its own id from inside finds
  // nothing. The entry is still on the stack, which keeps the callback and its arguments alive;
  // the table lies one slot below it.
  if (!repeat) {
    duk_del_prop_index(ctx, entry - 1, static_cast<duk_uarridx_t>(id));
    state->timers.erase(id);
  }
  duk_get_prop_index(ctx, entry, 0);
  if (duk_is_callable(ctx, -1)) {
    duk_push_global_object(ctx);
    const duk_size_t length = duk_get_length(ctx, entry);
    // Slots 0 and 1 hold the callback and the repeat flag, so an entry of length 5 has 3 extra
    // arguments.
    const duk_size_t extra = length > 2 ? length - 2 : 0;
    // The page chose how many extra arguments there are: reserve their room
    // (a callback, its receiver and the arguments) before pushing them.
    if (extra > static_cast<duk_size_t>(kMaxTimerArguments) ||
        !duk_check_stack(ctx, static_cast<duk_idx_t>(extra) + 2)) {
      state->Log(ConsoleLevel::kError, "Timer " + std::to_string(id) + " not run: too many arguments (" +
                                           std::to_string(extra) + ")");
      duk_set_top(ctx, top);
      return;
    }
    // The arguments are pushed in order above the callback and its receiver, the layout
    // duk_pcall_method expects.
    for (duk_size_t i = 2; i < length; ++i) duk_get_prop_index(ctx, entry, static_cast<duk_uarridx_t>(i));
    ScriptRun run(ctx);
    if (duk_pcall_method(ctx, static_cast<duk_idx_t>(length > 2 ? length - 2 : 0)) != DUK_EXEC_SUCCESS) {
      ReportError(state, ctx, state->url);
    }
  } else if (duk_is_string(ctx, -1)) {
    // The text is copied before the stack is cut back, since the pointer is valid just as long as
    // Duktape holds the string. RunScript then compiles it as a program of the page.
    const std::string code = duk_get_string(ctx, -1);
    duk_set_top(ctx, top);
    RunScript(state, code, state->url);
  }
  duk_set_top(ctx, top);
}

}  // namespace page
