/*
 * Parses JSON text and reads members and scalars out of it, checking the type before each jsoncpp
 * access that could throw. A value goes from ParseJson through FindJsonMember to a getter; the
 * getters take references, so a null member must be ruled out first.
 */
#include "Common/Utils/SafeJson.h"

#include <cstring>
#include <exception>
#include <memory>

namespace ppx {

bool ParseJson(const std::string& text, Json::Value* root) {
  if (text.empty()) return false;
  try {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // Deeper nesting than any answer needs is refused rather than recursed.
    builder["stackLimit"] = 256;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // Parsing into a local keeps *root as the caller had it when the text turns out malformed
    // halfway.
    Json::Value parsed;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &parsed, &errors)) return false;
    *root = std::move(parsed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

const Json::Value* FindJsonMember(const Json::Value& value, const char* key) {
  if (!value.isObject()) return nullptr;
  const Json::Value* member = value.find(key, key + strlen(key));
  if (member == nullptr || member->isNull()) return nullptr;
  return member;
}

bool GetJsonString(const Json::Value& value, std::string* out) {
  if (!value.isString()) return false;
  const char* begin = nullptr;
  const char* end = nullptr;
  // A string value without a buffer counts as empty text, not as a wrong type.
  if (!value.getString(&begin, &end)) {
    out->clear();
    return true;
  }
  out->assign(begin, end);
  return true;
}

bool GetJsonInt64(const Json::Value& value, int64_t* out) {
  // isInt64 covers both range and wholeness, so the conversion below cannot throw.
  if (!value.isNumeric() || value.isBool() || !value.isInt64()) return false;
  *out = value.asInt64();
  return true;
}

bool GetJsonExactInt(const Json::Value& value, int* out) {
  if (!value.isNumeric() || value.isBool() || !value.isInt()) return false;
  *out = value.asInt();
  return true;
}

}  // namespace ppx
