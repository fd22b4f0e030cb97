// The script engine stand-in: V8's interface over Duktape.
//
// Each context has a Duktape heap of its own. Primitive values are kept as
// C++ values and belong to no heap; objects (arrays, functions, dates) are
// kept alive in their heap's stash while a CefV8Value refers to them. When a
// context is released its heap is destroyed and its values become invalid.
// Script errors never cross C++ frames: every Duktape call that may throw is
// made in protected mode.
#ifndef ENGINE_SRC_V8_IMPL_H_
#define ENGINE_SRC_V8_IMPL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/page/script_heap_limits.h"
#include "include/cef_v8.h"

struct duk_hthread;
typedef struct duk_hthread duk_context;

namespace engine {

class V8ContextImpl;

// One Duktape heap, shared by its context and the values made in it.
struct ScriptHeap {
  ScriptHeap();

  duk_context* ctx = nullptr;  // null once destroyed
  bool valid = false;
  uint32_t next_ref = 1;
  V8ContextImpl* context = nullptr;  // the owner; cleared when it is released
  // The heap's udata: calls into its scripts are bounded in time, the heap
  // in memory.
  page::ScriptHeapLimits limits;
};

// Wraps the value at |index| of |ctx|'s stack.
CefRefPtr<CefV8Value> WrapValue(const std::shared_ptr<ScriptHeap>& heap, int index);
// Pushes |value| onto |heap|'s stack; undefined (and false) for a value of
// another heap or an invalid one.
bool PushValue(const std::shared_ptr<ScriptHeap>& heap, CefRefPtr<CefV8Value> value);

// The context of |ctx| (any Duktape thread of its heap).
V8ContextImpl* ContextOfDuk(duk_context* ctx);

// Duktape keeps text as CESU-8: characters outside the basic plane are two
// encoded surrogates.
std::wstring Cesu8ToUtf16(const char* data, size_t size);
std::string Utf16ToCesu8(const std::wstring& text);

// Fills |message|, |line| and |source| from the error at the top of the stack.
void DescribeError(duk_context* ctx, std::string* message, int* line, std::string* source);
CefRefPtr<CefV8Exception> MakeException(const std::string& message, int line, const std::string& source);

class V8ContextImpl : public CefV8Context {
 public:
  V8ContextImpl(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);
  ~V8ContextImpl() override;

  // Creates the heap; false when Duktape cannot.
  bool Create();
  // Invalidates the values, drops browser and frame and destroys the heap:
  // at once, or, when released from inside its own script, by a task once
  // that script has returned.
  void Destroy();
  const std::shared_ptr<ScriptHeap>& heap() const { return heap_; }
  duk_context* duk() const { return heap_->ctx; }

  CefRefPtr<CefTaskRunner> GetTaskRunner() override;
  bool IsValid() override;
  CefRefPtr<CefBrowser> GetBrowser() override;
  CefRefPtr<CefFrame> GetFrame() override;
  CefRefPtr<CefV8Value> GetGlobal() override;
  bool Enter() override;
  bool Exit() override;
  bool IsSame(CefRefPtr<CefV8Context> that) override;
  bool Eval(const CefString& code, CefRefPtr<CefV8Value>& retval,
            CefRefPtr<CefV8Exception>& exception) override;

 private:
  std::shared_ptr<ScriptHeap> heap_;
  bool destroyed_ = false;
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  IMPLEMENT_REFCOUNTING(V8ContextImpl);
};

// Makes |context| the current one for the scope (as a call into its script
// does).
class ContextScope {
 public:
  explicit ContextScope(V8ContextImpl* context);
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  V8ContextImpl* context_;
};

// Runs every registered extension in |context| (entered); errors are logged
// and the next extension still runs.
void RunExtensions(V8ContextImpl* context);

// The extension code that Duktape compiles: each "native function NAME();"
// of extension |index| becomes a function forwarding to its native; the
// declared names are added to |natives| once each, in order.
std::string RewriteNativeDeclarations(const std::string& code, size_t index,
                                      std::vector<std::string>* natives);

}  // namespace engine

#endif  // ENGINE_SRC_V8_IMPL_H_
