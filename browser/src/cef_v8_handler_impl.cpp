// The renderer side of the page's calls.
#include "browser/src/cef_v8_handler_impl.h"

#include "browser/src/bridge_values.h"
#include "include/base/cef_logging.h"
#include "include/cef_browser.h"
#include "include/cef_process_message.h"

namespace ppx {
namespace easy_cef {

CefV8HandlerImp::CefV8HandlerImp(BridgeState* state) : state_(state) {
  LOG(INFO) << "ppx::easy_cef::CefV8HandlerImp::CefV8HandlerImp";
}

CefV8HandlerImp::~CefV8HandlerImp() { LOG(INFO) << "ppx::easy_cef::CefV8HandlerImp::~CefV8HandlerImp"; }

bool CefV8HandlerImp::Execute(const CefString& name, CefRefPtr<CefV8Value> /*object*/,
                              const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& /*retval*/,
                              CefString& /*exception*/) {
  const std::string function = name.ToString();
  LOG(INFO) << "ppx::easy_cef::CefV8HandlerImp::Execute"
            << "Enter";
  LOG(INFO) << "name=" << function;
  // The engine has already entered the calling page's context, which is how the call is traced to
  // its browser.
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context.get() != nullptr ? context->GetBrowser() : nullptr;
  if (browser.get() == nullptr) {
    LOG(ERROR) << "ppx::easy_cef::CefV8HandlerImp::Execute no browser for the call of " << function;
  } else if (function != kRegisterFunction) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kJsCallCppMessage);
    CefRefPtr<CefListValue> list = message->GetArgumentList();
    list->SetString(0, function);
    // Slot 0 is the function's name, so arguments move up by one: a call with ("a", 2) sends
    // (name, "a", 2).
    for (size_t i = 0; i < arguments.size(); ++i) list->SetValue(i + 1, V8ValueToCefValue(arguments[i]));
    // Sending does not wait for the browser process, so no answer can be handed back to the page
    // from here.
    browser->SendProcessMessage(PID_BROWSER, message);
  } else if (arguments.size() == 2 && arguments[0].get() != nullptr && arguments[0]->IsString() &&
             arguments[1].get() != nullptr && arguments[1]->IsFunction() && state_ != nullptr) {
    // The browser id is part of the key because one renderer process can serve several browsers
    // whose pages use the same name.
    BridgeState::Key key(arguments[0]->GetStringValue().ToString(), browser->GetIdentifier());
    // The first function registered under a name stays for its context's life.
    if (state_->callbacks.find(key) == state_->callbacks.end()) {
      // The context is stored with the function because CefAppRender must enter it to call the
      // function later, and finds the entries to drop by it.
      state_->callbacks[key] = BridgeState::Entry{context, arguments[1]};
    }
    // Logged even when the name was already taken and the new function was not kept.
    LOG(INFO) << "func_name=" << key.first << ",browser_id=" << key.second;
  } else {
    LOG(INFO) << "function " << kRegisterFunction << "parameter error";
  }
  LOG(INFO) << "ppx::easy_cef::CefV8HandlerImp::Execute"
            << " Exit";
  // True means the call was handled. Wrong arguments or a missing browser are only logged, so the
  // page sees undefined and no exception.
  return true;
}

}  // namespace easy_cef
}  // namespace ppx
