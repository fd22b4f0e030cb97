// Script extensions: registered once in the renderer, run in every new
// context before the page's own scripts.
//
// Duktape does not know V8's "native function NAME();" declarations. Each
// is rewritten into an ordinary function declaration (hoisted the same way)
// that forwards to a native function bound to the extension's handler:
//   function NAME() { return <natives>[i].NAME.apply(this, arguments); }
// where <natives> is a hidden, read-only global holding one table of native
// functions per extension, made afresh in each context.
#include <duktape.h>

#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/src/v8_impl.h"
#include "include/base/cef_logging.h"

namespace engine {
namespace {

const char kNativesGlobal[] = "__engineExtensionNatives";

struct Extension {
  std::string name;
  std::string code;                  // after the rewrite, UTF-8
  std::vector<std::string> natives;  // names declared native, in order
  CefRefPtr<CefV8Handler> handler;
};

std::mutex g_lock;
std::vector<Extension>& Extensions() {
  static auto* extensions = new std::vector<Extension>;
  return *extensions;
}

}  // namespace

// Rewrites the native declarations of extension |index|; fills |natives|.
std::string RewriteNativeDeclarations(const std::string& code, size_t index,
                                      std::vector<std::string>* natives) {
  static const std::regex declaration(R"(native\s+function\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*\(\s*\)\s*;)");
  std::string out;
  std::set<std::string> seen;
  auto begin = std::sregex_iterator(code.begin(), code.end(), declaration);
  size_t last = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    const std::smatch& match = *it;
    std::string name = match[1].str();
    out.append(code, last, static_cast<size_t>(match.position(0)) - last);
    out += "function " + name + "() { return " + kNativesGlobal + "[" + std::to_string(index) + "]." + name +
           ".apply(this, arguments); }";
    last = static_cast<size_t>(match.position(0) + match.length(0));
    if (seen.insert(name).second) natives->push_back(name);
  }
  out.append(code, last, std::string::npos);
  return out;
}

void RunExtensions(V8ContextImpl* context) {
  std::vector<Extension> extensions;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    extensions = Extensions();
  }
  if (extensions.empty()) return;
  duk_context* ctx = context->duk();
  const std::shared_ptr<ScriptHeap>& heap = context->heap();

  // The tables of native functions, one per extension, by index.
  duk_push_global_object(ctx);
  duk_push_string(ctx, kNativesGlobal);
  duk_push_array(ctx);
  for (size_t i = 0; i < extensions.size(); ++i) {
    duk_push_bare_object(ctx);
    for (const std::string& name : extensions[i].natives) {
      CefRefPtr<CefV8Value> function = CefV8Value::CreateFunction(name, extensions[i].handler);
      PushValue(heap, function);
      duk_put_prop_string(ctx, -2, name.c_str());
    }
    duk_freeze(ctx, -1);
    duk_put_prop_index(ctx, -2, static_cast<duk_uarridx_t>(i));
  }
  duk_freeze(ctx, -1);
  duk_def_prop(ctx, -3,
               DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_HAVE_WRITABLE | DUK_DEFPROP_HAVE_ENUMERABLE |
                   DUK_DEFPROP_HAVE_CONFIGURABLE | DUK_DEFPROP_FORCE);
  duk_pop(ctx);

  for (const Extension& extension : extensions) {
    std::string code = Utf16ToCesu8(CefString(extension.code).ToWString());
    page::ScriptRun run(ctx);
    duk_push_lstring(ctx, extension.name.data(), extension.name.size());
    if (duk_pcompile_lstring_filename(ctx, 0, code.data(), code.size()) != DUK_EXEC_SUCCESS ||
        duk_pcall(ctx, 0) != DUK_EXEC_SUCCESS) {
      std::string message, source;
      int line = 0;
      DescribeError(ctx, &message, &line, &source);
      LOG(ERROR) << "Extension \"" << extension.name << "\" failed: " << message << " (line " << line << ")";
    }
    duk_pop(ctx);
  }
}

}  // namespace engine

bool CefRegisterExtension(const CefString& extension_name, const CefString& javascript_code,
                          CefRefPtr<CefV8Handler> handler) {
  std::string name = extension_name.ToString();
  if (name.empty() || javascript_code.empty()) {
    LOG(ERROR) << "CefRegisterExtension: an extension needs a name and code";
    return false;
  }
  std::lock_guard<std::mutex> hold(engine::g_lock);
  std::vector<engine::Extension>& extensions = engine::Extensions();
  for (const engine::Extension& extension : extensions) {
    if (extension.name == name) {
      LOG(ERROR) << "CefRegisterExtension: \"" << name << "\" is registered already";
      return false;
    }
  }
  engine::Extension extension;
  extension.name = name;
  extension.handler = handler;
  extension.code =
      engine::RewriteNativeDeclarations(javascript_code.ToString(), extensions.size(), &extension.natives);
  if (!extension.natives.empty() && !handler) {
    LOG(ERROR) << "CefRegisterExtension: \"" << name << "\" declares native functions but has no handler";
    return false;
  }
  extensions.push_back(std::move(extension));
  return true;
}
