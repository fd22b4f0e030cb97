// The native side of the page's WenroApp functions in the renderer.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "include/cef_v8.h"

namespace ppx {
namespace easy_cef {

// What the renderer's bridge keeps: the page functions registered with
// WenroApp.RegisterCppNotifyCppFunc, by (name, browser id), each with the
// context it belongs to; and the extension's script.
struct BridgeState {
  typedef std::pair<std::string, int> Key;
  struct Entry {
    CefRefPtr<CefV8Context> context;
    CefRefPtr<CefV8Value> function;
  };
  std::map<Key, Entry> callbacks;
  std::string script;
};

// WenroApp.JSNotifyCppFunc sends its arguments to the browser process;
// WenroApp.RegisterCppNotifyCppFunc(name, function) keeps the first function
// registered under a name in a browser. Both return undefined. Renderer
// thread only.
class CefV8HandlerImp : public CefV8Handler {
 public:
  explicit CefV8HandlerImp(BridgeState* state);  // |state| not owned; outlives this
  ~CefV8HandlerImp() override;

  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  BridgeState* state_;

  IMPLEMENT_REFCOUNTING(CefV8HandlerImp);
};

}  // namespace easy_cef
}  // namespace ppx
