/*
 * Runs page scripts against the engine's V8 interface and checks what crosses between script and
 * native code. In the usual path Eval runs a script in the test's context, an extension function
 * forwards the call to the native handler, and the test reads what the handler recorded or calls
 * back the page function it kept. The extensions and the handler are shared by the whole suite and
 * must be registered before a context is created, while the application and the context are new
 * for each test. Values the handler keeps belong to the context of one test, so they are dropped
 * before that context is released. The closing test checks the rewriting of native declarations on
 * plain text, with no context at all.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/src/browser_runtime_link.h"
#include "engine/src/engine_thread.h"
#include "engine/src/process_state.h"
#include "engine/src/thread_registry.h"
#include "engine/src/v8_impl.h"
#include "include/cef_app.h"
#include "include/cef_v8.h"

namespace {

// The page bridge's extension as the launcher registers it.
const char kBridgeScript[] =
    "var WenroApp;if( !WenroApp )   WenroApp = {};(function() {   WenroApp.RegisterCppNotifyCppFunc = "
    "function(name,callback) {       native function RegisterCppNotifyCppFunc();       return "
    "RegisterCppNotifyCppFunc(name, callback);   };   WenroApp.JSNotifyCppFunc = function() {       native "
    "function JSNotifyCppFunc();       return JSNotifyCppFunc.apply(this, "
    "Array.prototype.slice.call(arguments));   };})();";

// Records native calls; keeps the page functions registered with it.
class BridgeHandler : public CefV8Handler {
 public:
  // The first argument doubles as a command: "throw", "answer" and "release" pick the outcome, and
  // with anything else retval stays unset, which the script sees as undefined. Returning true
  // marks the call as handled in each case, so "throw" fails through the exception text alone.
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    calls.push_back(name.ToString());
    last_arguments = arguments;
    last_receiver = object;
    // Tells only that some context is current during the call. Which one it is gets checked
    // through callback_context.
    current_context_matches = CefV8Context::GetCurrentContext() != nullptr;
    // The function is kept together with its context because the tests call it later from outside
    // any script, when no context is current to run it in.
    if (name == "RegisterCppNotifyCppFunc" && arguments.size() == 2 && arguments[1]->IsFunction()) {
      callback = arguments[1];
      callback_context = CefV8Context::GetCurrentContext();
    }
    if (!arguments.empty() && arguments[0]->IsString() && arguments[0]->GetStringValue() == "throw") {
      exception = "refused by the native side";
    }
    if (!arguments.empty() && arguments[0]->IsString() && arguments[0]->GetStringValue() == "answer") {
      retval = CefV8Value::CreateInt(42);
    }
    // Releases the context while the script that made this call is still running in it. The return
    // value is set afterwards and still has to reach that script.
    if (!arguments.empty() && arguments[0]->IsString() && arguments[0]->GetStringValue() == "release") {
      engine::ReleaseFrameContext(CefV8Context::GetCurrentContext());
      retval = CefV8Value::CreateInt(1);
    }
    return true;
  }

  std::vector<std::string> calls;
  // These values live in the calling context's heap, so TearDown empties them before it releases
  // the context.
  CefV8ValueList last_arguments;
  CefRefPtr<CefV8Value> last_receiver;
  bool current_context_matches = false;
  CefRefPtr<CefV8Value> callback;
  CefRefPtr<CefV8Context> callback_context;
  IMPLEMENT_REFCOUNTING(BridgeHandler);
};

// A renderer application that counts the context events.
class RendererApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                        CefRefPtr<CefV8Context> context) override {
    ++created;
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    // The typeof test keeps this from throwing in a context without an order array. The outcome is
    // ignored, because the test reads the array itself.
    context->Eval("if (typeof order !== 'undefined') order.push('created');", result, exception);
  }
  void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                         CefRefPtr<CefV8Context> context) override {
    ++released;
    // Has to be read during the callback: once the release is over, the context reports itself
    // invalid.
    released_was_valid = context->IsValid();
  }
  int created = 0;
  int released = 0;
  bool released_was_valid = false;
  IMPLEMENT_REFCOUNTING(RendererApp);
};

// Registers the extensions once per process (they cannot be removed) and
// gives each test a fresh context.
class V8Test : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    handler_ = new BridgeHandler;
    ASSERT_TRUE(CefRegisterExtension("v8/app", kBridgeScript, handler_.get()));
    // A broken extension is logged and does not stop the next one.
    ASSERT_TRUE(CefRegisterExtension("v8/broken", "this is not script (", nullptr));
    // Records the type of "prepared" at the moment the extension runs: "boolean" when the page
    // binding came first, "undefined" had it come later.
    ASSERT_TRUE(CefRegisterExtension(
        "v8/order", "var order; if (!order) order = []; order.push('extension:' + typeof prepared);",
        nullptr));
    EXPECT_FALSE(CefRegisterExtension("v8/app", "var x;", handler_.get())) << "names are unique";
  }
  static void TearDownTestSuite() { handler_ = nullptr; }

  void SetUp() override {
    // The application must be in place before the context is created, since the created event is
    // delivered during the creation. The handler outlives the tests, so its records of the
    // previous one are cleared here too.
    app_ = new RendererApp;
    engine::Process().app = app_.get();
    handler_->calls.clear();
    handler_->callback = nullptr;
    handler_->callback_context = nullptr;
    // There is no browser or frame behind this context. The callback runs before context_ is
    // assigned, so it finds its context through the Duktape pointer it is given.
    context_ = engine::CreateFrameContext(nullptr, nullptr, [](duk_context* ctx) {
      // Where the page binds its document: before any extension runs.
      duk_context* c = ctx;
      engine::V8ContextImpl* context = engine::ContextOfDuk(c);
      CefRefPtr<CefV8Value> result;
      CefRefPtr<CefV8Exception> exception;
      context->Eval("var prepared = true;", result, exception);
    });
    ASSERT_TRUE(context_);
  }
  // Handler values go first, then the context, then the application, which must still be set to
  // receive the released event. A test that has released the context itself may set context_ to
  // null to skip that step.
  void TearDown() override {
    handler_->last_arguments.clear();
    handler_->last_receiver = nullptr;
    handler_->callback = nullptr;
    handler_->callback_context = nullptr;
    if (context_) engine::ReleaseFrameContext(context_);
    engine::Process().app = nullptr;
  }

  // A script that throws fails the test and prints the script's message, but the test goes on, so
  // a caller that could not survive a missing result has to assert on it first.
  CefRefPtr<CefV8Value> Eval(const std::string& code) {
    CefRefPtr<CefV8Value> result;
    CefRefPtr<CefV8Exception> exception;
    EXPECT_TRUE(context_->Eval(code, result, exception))
        << (exception ? exception->GetMessage().ToString() : "");
    return result;
  }

  static CefRefPtr<BridgeHandler> handler_;
  CefRefPtr<RendererApp> app_;
  CefRefPtr<CefV8Context> context_;
};

CefRefPtr<BridgeHandler> V8Test::handler_;

// Each stage pushes its mark on one array, so the joined text shows the order. An extension that
// ran ahead of the binding would have left "extension:undefined" at the front.
TEST_F(V8Test, ExtensionsRunAfterThePageBindingsAndBeforeContextCreated) {
  EXPECT_EQ(app_->created, 1);
  Eval("order.push('page');");
  CefRefPtr<CefV8Value> order = Eval("order.join(',')");
  EXPECT_EQ(order->GetStringValue().ToString(), "extension:boolean,created,page");
}

TEST_F(V8Test, PageCallReachesTheHandlerWithItsArguments) {
  CefRefPtr<CefV8Value> result = Eval("WenroApp.JSNotifyCppFunc('min_page', 7, 'text', 1.5, true, null, {})");
  // The handler sets no return value for 'min_page', and the script gets undefined for it, not
  // null.
  EXPECT_TRUE(result->IsUndefined());
  ASSERT_EQ(handler_->calls, std::vector<std::string>{"JSNotifyCppFunc"});
  EXPECT_TRUE(handler_->current_context_matches);
  const CefV8ValueList& args = handler_->last_arguments;
  ASSERT_EQ(args.size(), 7u);
  EXPECT_EQ(args[0]->GetStringValue().ToString(), "min_page");
  EXPECT_TRUE(args[1]->IsInt());
  EXPECT_EQ(args[1]->GetIntValue(), 7);
  EXPECT_EQ(args[2]->GetStringValue().ToString(), "text");
  // 7 passes as an integer and 1.5 does not, although script has a single number type: the
  // predicates go by the value.
  EXPECT_TRUE(args[3]->IsDouble());
  EXPECT_FALSE(args[3]->IsInt());
  EXPECT_TRUE(args[4]->IsBool());
  EXPECT_TRUE(args[5]->IsNull());
  EXPECT_TRUE(args[6]->IsObject());
  EXPECT_FALSE(args[6]->IsArray());
}

// The extension's wrapper names two parameters and forwards just those, so 'extra' is lost before
// native code is reached. JSNotifyCppFunc forwards its whole arguments object instead.
TEST_F(V8Test, RegisterPassesExactlyItsTwoParameters) {
  Eval("WenroApp.RegisterCppNotifyCppFunc('cb', function() {}, 'extra')");
  ASSERT_EQ(handler_->calls, std::vector<std::string>{"RegisterCppNotifyCppFunc"});
  EXPECT_EQ(handler_->last_arguments.size(), 2u);
  EXPECT_TRUE(handler_->last_arguments[1]->IsFunction());
}

TEST_F(V8Test, NativeCodeCallsARegisteredPageFunction) {
  Eval("var got; WenroApp.RegisterCppNotifyCppFunc('f', function(a, b) { got = a + b; return 5; });");
  ASSERT_TRUE(handler_->callback);
  ASSERT_TRUE(handler_->callback_context);
  EXPECT_TRUE(handler_->callback_context->IsSame(context_));
  // From outside any script, as a process message handler would.
  ASSERT_FALSE(CefV8Context::InContext());
  // The null is the receiver. An integer and a string are passed so that the page's a + b gives
  // "2x", which shows that order and types both survived; the 5 comes back separately as the
  // result.
  CefRefPtr<CefV8Value> result = handler_->callback->ExecuteFunctionWithContext(
      handler_->callback_context, nullptr, {CefV8Value::CreateInt(2), CefV8Value::CreateString("x")});
  ASSERT_TRUE(result);
  EXPECT_EQ(result->GetIntValue(), 5);
  EXPECT_EQ(Eval("got")->GetStringValue().ToString(), "2x");
  EXPECT_FALSE(CefV8Context::InContext()) << "the context was left again";
}

// The launcher turns a game-core array of any length into the arguments of
// one call: each count must arrive whole, in both directions.
TEST_F(V8Test, CallsWithManyArgumentsArriveWholeBothWays) {
  Eval(
      "var seen; WenroApp.RegisterCppNotifyCppFunc('many', function() {"
      " seen = arguments.length + ':' + arguments[arguments.length - 1]; return arguments.length; });");
  ASSERT_TRUE(handler_->callback);
  // Covers a single argument, two neighbouring counts and two far larger ones.
  const int kCounts[] = {1, 63, 64, 150, 10000};
  for (int count : kCounts) {
    SCOPED_TRACE(count);
    CefV8ValueList arguments;
    // Each argument equals its index, so the last one reveals a shortened list: for 150 arguments
    // the page must report "150:149".
    for (int i = 0; i < count; ++i) arguments.push_back(CefV8Value::CreateInt(i));
    CefRefPtr<CefV8Value> result =
        handler_->callback->ExecuteFunctionWithContext(handler_->callback_context, nullptr, arguments);
    ASSERT_TRUE(result) << "native to page";
    EXPECT_EQ(result->GetIntValue(), count);
    EXPECT_EQ(Eval("seen")->GetStringValue().ToString(),
              std::to_string(count) + ":" + std::to_string(count - 1));

    // The registration, and the call of the previous round, are still on record and would spoil
    // the comparison below.
    handler_->calls.clear();
    Eval("var list = ['many']; for (var i = 0; i < " + std::to_string(count) +
         "; ++i) list.push(i); WenroApp.JSNotifyCppFunc.apply(null, list);");
    ASSERT_EQ(handler_->calls, std::vector<std::string>{"JSNotifyCppFunc"}) << "page to native";
    // The leading 'many' comes on top of the numbers, so a count of 64 arrives as 65 arguments,
    // the last of them 63.
    ASSERT_EQ(handler_->last_arguments.size(), static_cast<size_t>(count) + 1);
    EXPECT_EQ(handler_->last_arguments.back()->GetIntValue(), count - 1);
  }
}

// The refusal has to be an ordinary failed call: a null result, an exception kept on the function
// value, the context left, and the same function usable afterwards.
TEST_F(V8Test, ACallBeyondWhatTheStackHoldsFailsAndThePageGoesOn) {
  Eval("var calls = 0; WenroApp.RegisterCppNotifyCppFunc('huge', function() { ++calls; return 1; });");
  ASSERT_TRUE(handler_->callback);
  // One value repeated: the count is what matters, not a million objects.
  CefV8ValueList arguments(1000001, CefV8Value::CreateInt(1));
  CefRefPtr<CefV8Value> result =
      handler_->callback->ExecuteFunctionWithContext(handler_->callback_context, nullptr, arguments);
  EXPECT_FALSE(result);
  ASSERT_TRUE(handler_->callback->HasException());
  EXPECT_NE(handler_->callback->GetException()->GetMessage().ToString().find("too many arguments"),
            std::string::npos);
  EXPECT_FALSE(CefV8Context::InContext()) << "the context was left again";
  // Zero shows that the call was refused before the page function started, not cut off while it
  // ran.
  EXPECT_EQ(Eval("calls")->GetIntValue(), 0);
  // Uses the same function value and context again, so anything the failed call left behind would
  // show here. The counter goes from 0 to 1.
  result = handler_->callback->ExecuteFunctionWithContext(handler_->callback_context, nullptr,
                                                          {CefV8Value::CreateInt(1)});
  ASSERT_TRUE(result) << "the next call works";
  EXPECT_EQ(Eval("calls")->GetIntValue(), 1);
}

// The piece doubles from one character to 2^24, which takes 24 steps. Appending i makes each kept
// string a new one with its own storage; pushing the same piece again would add only a reference.
TEST_F(V8Test, AContextsHeapIsBoundedAndThePageGoesOnPastTheBound) {
  // 16 MB pieces: the bound is reached in a few steps; unbounded, the loop
  // ends at 640 MB without an error.
  CefRefPtr<CefV8Value> caught = Eval(
      "var kept = [], piece = 'x', caught = 'nothing';"
      "while (piece.length < 16 * 1024 * 1024) piece += piece;"
      "try { for (var i = 0; i < 40; ++i) kept.push(piece + i); } catch (e) { caught = String(e); }"
      "kept = null; caught");
  ASSERT_TRUE(caught);
  // Running out of memory reaches the script as an error it can catch. It then sets kept to null,
  // which drops the large strings and leaves room for the next script.
  EXPECT_EQ(caught->GetStringValue().ToString(), "Error: alloc failed");
  EXPECT_EQ(Eval("[1, 2, 3].join('-')")->GetStringValue().ToString(), "1-2-3") << "the next script runs";
}

TEST_F(V8Test, HandlerExceptionsAndReturnValuesReachTheScript) {
  CefRefPtr<CefV8Value> caught =
      Eval("var m; try { WenroApp.JSNotifyCppFunc('throw'); } catch (e) { m = e.message; } m");
  EXPECT_EQ(caught->GetStringValue().ToString(), "refused by the native side");
  EXPECT_EQ(Eval("WenroApp.JSNotifyCppFunc('answer')")->GetIntValue(), 42);
}

// ExecuteFunction takes no context and uses the current one, hence the Enter and Exit around it.
// The error thrown by the page is kept on the function value, not raised in the caller.
TEST_F(V8Test, ThrowingPageFunctionGivesAnException) {
  CefRefPtr<CefV8Value> fn = Eval("(function() { throw new Error('page failure'); })");
  ASSERT_TRUE(fn->IsFunction());
  context_->Enter();
  CefRefPtr<CefV8Value> result = fn->ExecuteFunction(nullptr, {});
  context_->Exit();
  EXPECT_FALSE(result);
  ASSERT_TRUE(fn->HasException());
  EXPECT_NE(fn->GetException()->GetMessage().ToString().find("page failure"), std::string::npos);
}

// Describing a thrown error means reading its fields, and here the getters of two of them throw in
// turn. The message must still come through.
TEST_F(V8Test, AnErrorWhoseFieldsThrowStillGivesAnException) {
  CefRefPtr<CefV8Value> fn = Eval(
      "(function() { var e = new Error('trapped');"
      " Object.defineProperty(e, 'lineNumber', {get: function () { throw 1; }});"
      " Object.defineProperty(e, 'fileName', {get: function () { throw 2; }});"
      " throw e; })");
  ASSERT_TRUE(fn->IsFunction());
  context_->Enter();
  EXPECT_FALSE(fn->ExecuteFunction(nullptr, {}));
  context_->Exit();
  ASSERT_TRUE(fn->HasException());
  EXPECT_NE(fn->GetException()->GetMessage().ToString().find("trapped"), std::string::npos);
  // The getter threw, so the line number falls back to 0; the 1 it threw is not taken for a line.
  EXPECT_EQ(fn->GetException()->GetLineNumber(), 0);
}

// IsInt and IsUInt ask whether the value fits the 32-bit type exactly. 2147483648 is 2^31, one
// past the signed range but within the unsigned one, and 4294967296 is 2^32, past both. -0 fits
// neither, as an integer cannot keep its sign. IsDouble holds for every row.
TEST_F(V8Test, NumberPredicates) {
  struct Case {
    const char* expression;
    bool is_int, is_uint;
  } cases[] = {
      {"7", true, true},
      {"-1", true, false},
      {"-0", false, false},
      {"2147483647", true, true},
      {"2147483648", false, true},
      {"-2147483648", true, false},
      {"4294967296", false, false},
      {"1.5", false, false},
      {"NaN", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    CefRefPtr<CefV8Value> value = Eval(c.expression);
    EXPECT_TRUE(value->IsDouble());
    EXPECT_EQ(value->IsInt(), c.is_int);
    EXPECT_EQ(value->IsUInt(), c.is_uint);
  }
  // 4294967297 is 2^32 + 1, so the wrap leaves 1. The getter converts even where IsInt would say
  // no.
  EXPECT_EQ(Eval("4294967297")->GetIntValue(), 1) << "int32 conversion wraps";
}

TEST_F(V8Test, ObjectsArraysAndTextCrossBothWays) {
  // Objects and arrays are created in the current context, so one has to be entered first. The
  // reads further down work after Exit, since the values know their own context.
  context_->Enter();
  CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr);
  CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(2);
  ASSERT_TRUE(object && array);
  array->SetValue(0, CefV8Value::CreateString(L"\x4E2D\xD83D\xDE00"));
  array->SetValue(1, CefV8Value::CreateBool(true));
  object->SetValue("list", array, V8_PROPERTY_ATTRIBUTE_NONE);
  // Not enumerable, so both the script's Object.keys and the native GetKeys must leave it out.
  object->SetValue("hidden", CefV8Value::CreateInt(1), V8_PROPERTY_ATTRIBUTE_DONTENUM);
  context_->GetGlobal()->SetValue("fromNative", object, V8_PROPERTY_ATTRIBUTE_NONE);
  context_->Exit();

  EXPECT_EQ(Eval("fromNative.list[0].length")->GetIntValue(), 3) << "one BMP character and a surrogate pair";
  EXPECT_EQ(Eval("fromNative.list[0]")->GetStringValue().ToWString(), L"\x4E2D\xD83D\xDE00");
  EXPECT_EQ(Eval("Object.keys(fromNative).join()")->GetStringValue().ToString(), "list");
  std::vector<CefString> keys;
  ASSERT_TRUE(object->GetKeys(keys));
  EXPECT_EQ(keys, std::vector<CefString>{"list"});
  EXPECT_EQ(array->GetArrayLength(), 2);
  // A missing property gives an undefined value, not a null pointer; a null pointer is what an
  // invalid object returns.
  EXPECT_TRUE(object->GetValue("missing")->IsUndefined());
  EXPECT_TRUE(Eval("new Date(5)")->IsDate());
  // Dates cross as milliseconds, the same unit the Date constructor takes.
  EXPECT_EQ(Eval("new Date(5)")->GetDateValue(), 5.0);
}

TEST_F(V8Test, ReleasedContextInvalidatesItsValues) {
  CefRefPtr<CefV8Value> object = Eval("({a: 1})");
  ASSERT_TRUE(object->IsValid());
  // The test still holds the context and one of its values. Both must stay usable as objects that
  // report themselves invalid and give neutral answers.
  engine::ReleaseFrameContext(context_);
  EXPECT_EQ(app_->released, 1);
  EXPECT_TRUE(app_->released_was_valid) << "the handler sees the context before it goes";
  EXPECT_FALSE(context_->IsValid());
  EXPECT_FALSE(object->IsValid());
  EXPECT_FALSE(object->IsObject());
  EXPECT_EQ(object->GetValue("a"), nullptr);
  CefRefPtr<CefV8Value> result;
  CefRefPtr<CefV8Exception> exception;
  EXPECT_FALSE(context_->Eval("1", result, exception));
  // Keeps TearDown from releasing the context a second time.
  context_ = nullptr;
}

TEST_F(V8Test, ReleasingAContextFromInsideItsOwnScriptIsSafe) {
  // The heap goes by a task on the renderer thread, after the script returned.
  std::shared_ptr<engine::WindowThread> renderer(engine::WindowThread::Attach(TID_RENDERER).release());
  ASSERT_TRUE(renderer);
  // The release posts its task to the registered renderer thread. It runs in RunOnce, so the
  // checks before that see a released context whose heap still exists.
  engine::RegisterThread(renderer);
  CefRefPtr<CefV8Value> object = Eval("({a: 1})");
  // The array is built after the native call returned, so the script goes on working in a context
  // that has already been released.
  CefRefPtr<CefV8Value> result = Eval("var r = WenroApp.JSNotifyCppFunc('release'); [r, 1 + 1]");
  EXPECT_EQ(app_->released, 1);
  EXPECT_FALSE(context_->IsValid());
  EXPECT_FALSE(object->IsValid());
  ASSERT_TRUE(result);
  renderer->RunOnce();
  engine::UnregisterThread(TID_RENDERER);
  renderer->Stop();
  // The context object is still held here, but its Duktape pointer is gone, which shows that the
  // posted task has run.
  EXPECT_EQ(engine::DukContextOf(context_), nullptr);
}

// F is declared twice, with different spacing, and G once. Each name is listed once, in order of
// first appearance, while every declaration is replaced. The 3 passed in is the index that the
// generated functions use to find their natives.
TEST(V8RewriteTest, NativeDeclarationsBecomeForwardingFunctions) {
  std::vector<std::string> natives;
  std::string code = engine::RewriteNativeDeclarations(
      "a(); native  function  F ( ) ; b(); native function G();native function F();", 3, &natives);
  EXPECT_EQ(natives, (std::vector<std::string>{"F", "G"}));
  EXPECT_EQ(code.find("native"), std::string::npos);
  EXPECT_NE(code.find("function F() { return __engineExtensionNatives[3].F.apply(this, arguments); }"),
            std::string::npos)
      << code;
  // Text outside the declarations stays as it was.
  EXPECT_EQ(code.find("a(); "), 0u);
}

}  // namespace
