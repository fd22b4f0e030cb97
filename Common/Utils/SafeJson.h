// Reading untrusted JSON answers (HTTP-DNS, health check, channel
// configuration, update check) with jsoncpp without ever letting it throw:
// jsoncpp throws on member access of a non-object, on asString of an array or
// object, on out-of-range conversions and on input nested too deeply.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <string>

namespace ppx {

// Parses text into *root. False when the text is not JSON (an empty text
// included) or cannot be read safely. Never throws.
bool ParseJson(const std::string& text, Json::Value* root);

// The member key of value when value is an object that has it (a member
// holding null counts as missing); null for anything else.
const Json::Value* FindJsonMember(const Json::Value& value, const char* key);

// *out = the text of a JSON string. False (and *out untouched) for any other
// type.
bool GetJsonString(const Json::Value& value, std::string* out);

// A JSON number that a signed 64-bit integer represents exactly (3.0 counts,
// 3.5 and "3" do not).
bool GetJsonInt64(const Json::Value& value, int64_t* out);

// A JSON number that an int represents exactly.
bool GetJsonExactInt(const Json::Value& value, int* out);

}  // namespace ppx
