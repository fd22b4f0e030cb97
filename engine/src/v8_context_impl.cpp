// CefV8Context over one Duktape heap per frame document, the stack of
// entered contexts, and the runtime's frame-context functions.
#include <duktape.h>

#include <vector>

#include "engine/src/browser_runtime_link.h"
#include "engine/src/v8_impl.h"
#include "include/base/cef_logging.h"
#include "include/wrapper/cef_closure_task.h"

namespace engine {
namespace {

// A leading 0xFF byte makes this a hidden key in Duktape, which scripts cannot name. The literal
// is split because "\xFFe" would be read as one longer hex escape.
const char kContextKey[] =
    "\xFF"
    "engineContext";

// Entered contexts of this thread, innermost last.
thread_local std::vector<V8ContextImpl*> t_entered;

void OnDuktapeFatal(void* /*udata*/, const char* message) {
  // Duktape cannot continue after this; end as a crash so it is seen.
  LOG(FATAL) << "Script engine fatal error: " << (message ? message : "");
}

// The shared_ptr is taken by value so that the limits, whose address Create gave to the heap,
// outlive duk_destroy_heap.
void DestroyHeap(std::shared_ptr<ScriptHeap> heap) {
  duk_destroy_heap(heap->ctx);
  heap->ctx = nullptr;
}

}  // namespace

ScriptHeap::ScriptHeap()
    : limits{page::ScriptTimeLimit(page::kScriptTimeLimit,
                                   [] {
                                     LOG(ERROR)
                                         << "A script ran longer than " << page::kScriptTimeLimit.count()
                                         << " ms: stopped with a RangeError";
                                   }),
             page::ScriptMemoryLimit(page::kScriptMemoryLimit, [] {
               LOG(ERROR) << "A page's scripts reached their memory bound of "
                          << (page::kScriptMemoryLimit >> 20) << " MB: what goes past it fails with an error";
             })} {}

// Finds the context through the pointer Create put in the heap stash, which all Duktape threads of
// one heap share, so a coroutine's ctx works too. Null once Destroy has cleared it.
V8ContextImpl* ContextOfDuk(duk_context* ctx) {
  duk_push_heap_stash(ctx);
  duk_get_prop_string(ctx, -1, kContextKey);
  auto* context = static_cast<V8ContextImpl*>(duk_get_pointer(ctx, -1));
  duk_pop_2(ctx);
  return context;
}

ContextScope::ContextScope(V8ContextImpl* context) : context_(context) {
  if (context_) t_entered.push_back(context_);
}

ContextScope::~ContextScope() {
  // Destroy may have erased this entry while the scope was open, so it is popped only if still on
  // top; the pointer is compared, never followed.
  if (context_ && !t_entered.empty() && t_entered.back() == context_) t_entered.pop_back();
}

V8ContextImpl::V8ContextImpl(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame)
    : heap_(std::make_shared<ScriptHeap>()), browser_(browser), frame_(frame) {}

V8ContextImpl::~V8ContextImpl() { Destroy(); }

bool V8ContextImpl::Create() {
  duk_context* ctx = page::CreateBoundedHeap(&heap_->limits, &OnDuktapeFatal);
  if (!ctx) {
    LOG(ERROR) << "duk_create_heap failed";
    return false;
  }
  heap_->ctx = ctx;
  heap_->valid = true;
  heap_->context = this;
  duk_push_heap_stash(ctx);
  duk_push_pointer(ctx, this);
  duk_put_prop_string(ctx, -2, kContextKey);
  duk_pop(ctx);
  return true;
}

void V8ContextImpl::Destroy() {
  duk_context* ctx = heap_->ctx;
  // |ctx| stays set while a deferred DestroyHeap is pending, so |destroyed_| is what stops a
  // second run, such as the destructor's after ReleaseFrameContext.
  if (!ctx || destroyed_) return;
  destroyed_ = true;
  // Values of this heap must not touch it from now on.
  heap_->valid = false;
  heap_->context = nullptr;
  // Native code still running in this heap gets null from ContextOfDuk from here on, instead of a
  // dangling pointer.
  duk_push_heap_stash(ctx);
  duk_push_pointer(ctx, nullptr);
  duk_put_prop_string(ctx, -2, kContextKey);
  duk_pop(ctx);
  bool in_use = false;
  // Removes each entry of this context on the current thread: with A, B, A entered, destroying A
  // leaves B and sets |in_use|.
  for (auto it = t_entered.begin(); it != t_entered.end();) {
    in_use = in_use || *it == this;
    it = *it == this ? t_entered.erase(it) : it + 1;
  }
  browser_ = nullptr;
  frame_ = nullptr;
  if (!in_use) {
    DestroyHeap(heap_);
    return;
  }
  // Released from inside its own script (a native call): the heap is still on
  // the stack below us, so it goes once that call has returned.
  if (!CefPostTask(TID_RENDERER, base::Bind(&DestroyHeap, heap_))) {
    LOG(WARNING) << "A script heap released while in use is left behind";
  }
}

CefRefPtr<CefTaskRunner> V8ContextImpl::GetTaskRunner() { return CefTaskRunner::GetForThread(TID_RENDERER); }
bool V8ContextImpl::IsValid() { return heap_->valid; }
CefRefPtr<CefBrowser> V8ContextImpl::GetBrowser() { return browser_; }
CefRefPtr<CefFrame> V8ContextImpl::GetFrame() { return frame_; }

CefRefPtr<CefV8Value> V8ContextImpl::GetGlobal() {
  if (!heap_->valid) return nullptr;
  duk_push_global_object(heap_->ctx);
  CefRefPtr<CefV8Value> global = WrapValue(heap_, -1);
  duk_pop(heap_->ctx);
  return global;
}

bool V8ContextImpl::Enter() {
  if (!heap_->valid) return false;
  t_entered.push_back(this);
  return true;
}

bool V8ContextImpl::Exit() {
  if (t_entered.empty() || t_entered.back() != this) return false;
  t_entered.pop_back();
  return true;
}

bool V8ContextImpl::IsSame(CefRefPtr<CefV8Context> that) {
  return that.get() == static_cast<CefV8Context*>(this);
}

bool V8ContextImpl::Eval(const CefString& code, CefRefPtr<CefV8Value>& retval,
                         CefRefPtr<CefV8Exception>& exception) {
  retval = nullptr;
  exception = nullptr;
  if (!heap_->valid) return false;
  duk_context* ctx = heap_->ctx;
  ContextScope scope(this);
  page::ScriptRun run(ctx);
  // Duktape takes a surrogate pair as two three-byte sequences: a character beyond U+FFFF comes to
  // six bytes here, not UTF-8's four.
  std::string text = Utf16ToCesu8(code.ToWString());
  duk_push_string(ctx, "eval");
  // Compiling consumes the file name and leaves a function or an error; the call replaces the
  // function with its result or an error. So one value is on top on either path, and one pop
  // balances the stack.
  if (duk_pcompile_lstring_filename(ctx, DUK_COMPILE_EVAL, text.data(), text.size()) != DUK_EXEC_SUCCESS ||
      duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS) {
    std::string message, source;
    int line = 0;
    DescribeError(ctx, &message, &line, &source);
    duk_pop(ctx);
    exception = MakeException(message, line, source);
    return false;
  }
  retval = WrapValue(heap_, -1);
  duk_pop(ctx);
  return true;
}

// Builds a ready context in a fixed order: heap, |prepare|, extensions, then the handler's
// OnContextCreated, so the handler finds the extensions already run. The context is entered from
// |prepare| on. Null, with the handler not called, when the heap cannot be made.
CefRefPtr<CefV8Context> CreateFrameContext(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                           const std::function<void(duk_context*)>& prepare) {
  CefRefPtr<V8ContextImpl> context = new V8ContextImpl(browser, frame);
  if (!context->Create()) return nullptr;
  ContextScope scope(context.get());
  if (prepare) prepare(context->duk());
  RunExtensions(context.get());
  CefRefPtr<CefRenderProcessHandler> handler = RenderProcessHandlerOfProcess();
  if (handler) handler->OnContextCreated(browser, frame, context.get());
  return context.get();
}

duk_context* DukContextOf(CefRefPtr<CefV8Context> context) {
  // Null once released.
  auto* impl = static_cast<V8ContextImpl*>(context.get());
  return impl && impl->IsValid() ? impl->duk() : nullptr;
}

void ReleaseFrameContext(CefRefPtr<CefV8Context> context) {
  auto* impl = static_cast<V8ContextImpl*>(context.get());
  // A second release ends here, since Destroy has marked the heap invalid.
  if (!impl || !impl->IsValid()) return;
  CefRefPtr<CefRenderProcessHandler> handler = RenderProcessHandlerOfProcess();
  if (handler) {
    // The scope closes before Destroy, which would otherwise find the context entered and put off
    // freeing the heap.
    ContextScope scope(impl);
    handler->OnContextReleased(impl->GetBrowser(), impl->GetFrame(), context);
  }
  impl->Destroy();
}

}  // namespace engine

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  // With A entered and then B, this gives B and GetEnteredContext gives A.
  return engine::t_entered.empty() ? nullptr : engine::t_entered.back();
}

CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() {
  return engine::t_entered.empty() ? nullptr : engine::t_entered.front();
}

bool CefV8Context::InContext() { return !engine::t_entered.empty(); }
