// The page bridge's value conversions: VARIANTs to and from the engine's
// list values (browser process), script values to and from engine values
// (renderer). Each keeps the order of its arguments.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <vector>

#include "include/cef_v8.h"
#include "include/cef_values.h"

namespace ppx {
namespace easy_cef {

// Process messages of the page bridge (argument lists index from 0):
// browser to renderer: 0 the registered page function's name, 1.. its arguments.
extern const char kCppCallJsMessage[];  // "BROWSER_2_RENDER_CPP_CALL_JS_MSG"
// renderer to browser: 0 the native function's name ("JSNotifyCppFunc"), 1.. the page's arguments.
extern const char kJsCallCppMessage[];  // "RENDER_2_BROWSER_JS_CALL_CPP_MSG"
// renderer to browser: 0 the frame's URL, 1 the low 32 bits of its identifier.
extern const char kContextCreatedMessage[];  // "RENDER_2_BROWSER_CONTEXT_CREATED_MSG"
// The page functions of the WenroApp object.
extern const char kJsNotifyFunction[];  // "JSNotifyCppFunc"
extern const char kRegisterFunction[];  // "RegisterCppNotifyCppFunc"

// VARIANT k goes to list index k + 1. VT_I4, VT_INT, VT_UINT: int (the 32-bit
// value); VT_R8: double; VT_BSTR: string (null: empty); VT_BOOL: bool. Any
// other type sets nothing at its index: it reads as null when a later index
// is set, and the list ends earlier when it is the last.
void VariantsToListValue(const std::vector<VARIANT>& variants, CefRefPtr<CefListValue> list);

// Entries 2 to the end, one VARIANT each (nothing with fewer than 3): bool ->
// VT_BOOL (1 or 0), int -> VT_I4, double -> VT_R8, string -> VT_BSTR (newly
// allocated: the caller owns it, for example through a
// ppx::base::ScopedVariantVector), anything else VT_EMPTY.
void ListValueToVariants(CefRefPtr<CefListValue> list, std::vector<VARIANT>* variants);

// Null for an invalid value, null, undefined, objects, arrays, functions and
// dates; otherwise bool, int (32-bit integers), double or string. A lone
// surrogate in a string becomes U+FFFD, as it does on the way to the page.
CefRefPtr<CefValue> V8ValueToCefValue(CefRefPtr<CefV8Value> value);

// Null for invalid, null and binary values; bool, int, double and string as
// themselves; a dictionary becomes a plain object and a list an array,
// converted recursively (nesting deeper than 64 levels gives null there).
// Needs an entered context.
CefRefPtr<CefV8Value> CefValueToV8Value(CefRefPtr<CefValue> value);

}  // namespace easy_cef
}  // namespace ppx
