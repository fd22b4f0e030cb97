// The business message exchanged between the page, the main window and the
// game core, and small JSON helpers.
//
// An IpcMessage is one JSON object {"bus": name, "data": [arguments]} where
// each argument is an integer or a string. On the native side the arguments
// are VARIANTs: VT_I4 for integers, VT_BSTR for strings. Whoever owns a
// vector of them clears it when done (ppx::base::ScopedVariantVector).
//
// Strings are written as UTF-8 but read through the ANSI code page: the game
// core sends ANSI text, and the two directions are deliberately not
// symmetric.
#pragma once

#include <windows.h>

#include <oaidl.h>

#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace ppx {

// The compact IpcMessage text followed by one line feed, for example
// {"bus":"min_page","data":[7,"channel"]}\n. The bytes of bus are written
// as they are. VT_I4 arguments become integers; every other argument becomes
// the string VariantToUtf8 gives for it (empty for anything but a BSTR).
std::string BuildIpcJson(const std::string& bus, const std::vector<VARIANT>& args);

// Reads an IpcMessage. On success sets *bus, appends one VARIANT per element
// to *args (VT_I4 for an element that an int represents exactly, including a
// real without fraction; VT_BSTR for a string, converted whole from the ANSI
// code page, zeros included) and appends " p<i>: <value>" per element to
// *description (strings as their raw bytes). Any other shape (not JSON, not an object, "bus" missing
// or not a string, "data" missing or not an array, an element that is neither
// an int nor a string) is rejected as a whole: an Info line
// "IPC Json Data Invalidate: " + text, false, and the outputs untouched.
bool ParseIpcJson(const std::string& text, std::string* bus, std::vector<VARIANT>* args,
                  std::string* description);

// The UTF-8 text of a VT_BSTR with a non-null BSTR, all of its length (zeros
// included); empty for anything else, a null pointer included.
std::string VariantToUtf8(const VARIANT* value);

// The member's value when object is an object and the member is a number
// that an int represents exactly; 0 otherwise. Never throws.
int GetJsonInt(const Json::Value& object, const std::string& key);

}  // namespace ppx
