// The renderer's half of the page bridge.
#include "browser/src/cef_app_render.h"

#include <cstdio>
#include <vector>

#include "browser/src/bridge_values.h"
#include "include/base/cef_logging.h"
#include "include/cef_browser.h"
#include "include/cef_frame.h"
#include "include/cef_process_message.h"

namespace ppx {
namespace easy_cef {

namespace {

// Each wrapper declares a "native function", which V8 accepts only in extension code; calling it
// lands in CefV8HandlerImp::Execute under that same name. The second wrapper goes through apply so
// that the page may pass any number of arguments.
std::string BuiltInScript() {
  const std::string r = kRegisterFunction;
  const std::string j = kJsNotifyFunction;
  return "var WenroApp;if( !WenroApp )   WenroApp = {};(function() {   WenroApp." + r +
         " = function(name,callback) {       native function " + r + "();       return " + r +
         "(name, callback);   };   WenroApp." + j + " = function() {       native function " + j +
         "();       return " + j + ".apply(this, Array.prototype.slice.call(arguments));   };})();";
}

// The template is the application's, but it is a format: anything beyond
// "%s" (at most six) and "%%" could read or write past the arguments.
bool IsSafeTemplate(const std::string& format) {
  // Counts the "%s" conversions: "%s(%%)%s" counts 2 and passes, while "%d" and even "%5s" are
  // refused, since only 's' or '%' may follow a '%'.
  int strings = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    // A '%' as the last character is an unfinished conversion.
    if (i + 1 >= format.size()) return false;
    char next = format[i + 1];
    if (next == 's') {
      ++strings;
    } else if (next != '%') {
      return false;
    }
    // Steps over the second character of the pair, so "%%s" is read as a literal percent sign and
    // an 's', not as a "%s".
    ++i;
  }
  // Six is the number of strings BuildExtensionScript passes to snprintf. Fewer conversions are
  // fine, because surplus arguments are ignored.
  return strings <= 6;
}

}  // namespace

std::string BuildExtensionScript(const std::string& script_template) {
  if (script_template.empty()) return BuiltInScript();
  if (!IsSafeTemplate(script_template)) {
    LOG(ERROR) << "ppx::easy_cef::CefAppRender script template refused (only up to six %s allowed)";
    return BuiltInScript();
  }
  std::vector<char> buffer(1024, '\0');
  int written = std::snprintf(buffer.data(), buffer.size(), script_template.c_str(), kRegisterFunction,
                              kRegisterFunction, kRegisterFunction, kJsNotifyFunction, kJsNotifyFunction,
                              kJsNotifyFunction);
  // snprintf returns the length the whole result needs, without the terminator, even when it cut
  // the text. So 1023 characters fit the buffer of 1024, and 1024 are refused; a negative value is
  // a formatting error.
  if (written < 0 || static_cast<size_t>(written) >= buffer.size()) {
    // A cut script would not parse; the built-in one at least works.
    LOG(ERROR) << "ppx::easy_cef::CefAppRender script template too long (" << written << " characters)";
    return BuiltInScript();
  }
  return std::string(buffer.data(), static_cast<size_t>(written));
}

// The handler keeps a plain pointer to state_, so it may use it only while this object lives. It
// shares the callback map with the methods below: Execute adds entries, OnContextReleased drops
// them and OnProcessMessageReceived calls them.
CefAppRender::CefAppRender(const std::string& script_template) : handler_(new CefV8HandlerImp(&state_)) {
  state_.script = script_template;
  LOG(INFO) << "ppx::easy_cef::CefAppRender::CefAppRender";
}

CefAppRender::~CefAppRender() { LOG(INFO) << "ppx::easy_cef::CefAppRender::~CefAppRender"; }

void CefAppRender::OnRenderThreadCreated(CefRefPtr<CefListValue> /*extra_info*/) {
  LOG(INFO) << "ppx::easy_cef::CefAppRender::OnRenderThreadCreated";
}

void CefAppRender::OnWebKitInitialized() {
  LOG(INFO) << "ppx::easy_cef::CefAppRender::OnWebKitInitialized";
  // Until here the field holds the application's template; from here on it holds the finished
  // script.
  state_.script = BuildExtensionScript(state_.script);
  LOG(INFO) << state_.script;
  // Extensions have to be registered in this callback, before any script context exists. The
  // handler passed here receives the calls of the script's native functions.
  if (!CefRegisterExtension("v8/app", state_.script, handler_.get())) {
    LOG(ERROR) << "ppx::easy_cef::CefAppRender::OnWebKitInitialized extension \"v8/app\" not registered";
  }
}

void CefAppRender::OnBrowserCreated(CefRefPtr<CefBrowser> /*browser*/) {
  LOG(INFO) << "ppx::easy_cef::CefAppRender::OnBrowserCreated";
}

void CefAppRender::OnBrowserDestroyed(CefRefPtr<CefBrowser> /*browser*/) {
  LOG(INFO) << "ppx::easy_cef::CefAppRender::OnBrowserDestroyed";
}

CefRefPtr<CefLoadHandler> CefAppRender::GetLoadHandler() {
  LOG(INFO) << "ppx::easy_cef::CefAppRender::GetLoadHandler";
  // Null leaves load events unhandled in this process.
  return nullptr;
}

bool CefAppRender::OnBeforeNavigation(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                      CefRefPtr<CefRequest> /*request*/, NavigationType /*navigation_type*/,
                                      bool /*is_redirect*/) {
  LOG(INFO) << "ppx::easy_cef::CefAppRender::OnBeforeNavigation";
  // False lets the navigation go on.
  return false;
}

void CefAppRender::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefV8Context> /*context*/) {
  LOG(INFO) << "ppx::easy_cef::CefAppRender::OnContextCreated";
  if (browser.get() == nullptr || frame.get() == nullptr) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kContextCreatedMessage);
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  list->SetString(0, frame->GetURL());
  // The frame identifier has 64 bits but the list's integers have 32, so only the low half is
  // sent: 0x100000002 arrives as 2, and a low half of 0xFFFFFFFF as -1.
  list->SetInt(1, static_cast<int>(static_cast<uint32_t>(frame->GetIdentifier() & 0xFFFFFFFF)));
  browser->SendProcessMessage(PID_BROWSER, message);
}

void CefAppRender::OnContextReleased(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                     CefRefPtr<CefV8Context> context) {
  LOG(INFO) << "ppx::easy_cef::CefAppRender::OnContextReleased";
  if (context.get() == nullptr) return;
  // Dropping the entries frees the references that would keep the dead context alive, and makes
  // their names available again, since Execute never replaces an existing entry. erase returns the
  // next iterator, so the loop advances only when it keeps an entry.
  for (auto it = state_.callbacks.begin(); it != state_.callbacks.end();) {
    // IsSame compares the underlying contexts; two different wrapper objects can stand for the
    // same one.
    if (it->second.context.get() != nullptr && it->second.context->IsSame(context)) {
      it = state_.callbacks.erase(it);
    } else {
      ++it;
    }
  }
}

void CefAppRender::OnUncaughtException(CefRefPtr<CefBrowser> /*browser*/, CefRefPtr<CefFrame> /*frame*/,
                                       CefRefPtr<CefV8Context> /*context*/,
                                       CefRefPtr<CefV8Exception> /*exception*/,
                                       CefRefPtr<CefV8StackTrace> /*stack_trace*/) {
  LOG(INFO) << "ppx::easy_cef::CefAppRender::OnUncaughtException";
}

bool CefAppRender::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId /*source_process*/,
                                            CefRefPtr<CefProcessMessage> message) {
  LOG(INFO) << "ppx::easy_cef::CefAppRender::OnProcessMessageReceived";
  if (browser.get() == nullptr || message.get() == nullptr) return false;
  // False tells the engine that the message was not handled here.
  if (message->GetName().ToString() != kCppCallJsMessage || state_.callbacks.empty()) return false;
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  if (list.get() == nullptr) return false;
  const std::string name = list->GetString(0).ToString();
  LOG(INFO) << "func_name=" << name;
  // The key must be built as in Execute, from name and browser id, so a function registered in one
  // browser is not found for another.
  auto it = state_.callbacks.find(BridgeState::Key(name, browser->GetIdentifier()));
  if (it == state_.callbacks.end()) return false;
  // Keep the entry's references: the call may release its own context.
  CefRefPtr<CefV8Context> context = it->second.context;
  CefRefPtr<CefV8Value> function = it->second.function;
  if (context.get() == nullptr || !context->IsValid() || function.get() == nullptr) return false;
  // No script is running when a message arrives, so the context has to be entered before values
  // are made and the function is called. Each successful Enter needs its Exit, so no return may be
  // put between the two.
  if (!context->Enter()) return false;
  CefV8ValueList arguments;
  // Slot 0 holds the function's name, so the arguments start at 1: the list ("f", 1, 2) calls f(1,
  // 2).
  for (size_t i = 1; i < list->GetSize(); ++i) arguments.push_back(CefValueToV8Value(list->GetValue(i)));
  // With a null object the function runs with the context's global object as "this". The result is
  // null when the function throws, and the message then counts as not handled.
  CefRefPtr<CefV8Value> result = function->ExecuteFunction(nullptr, arguments);
  context->Exit();
  return result.get() != nullptr;
}

}  // namespace easy_cef
}  // namespace ppx
