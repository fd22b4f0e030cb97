#include "Common/Utils/JsonUtils.h"

#include <json/json.h>

#include <climits>

#include "Common/Utils/Logger.h"
#include "Common/Utils/SafeJson.h"
#include "base/scoped_variant.h"

namespace ppx {

namespace {

// The conversions go by length, not by terminator: a page's text may hold
// zeros, and it crosses whole.
std::string WideToUtf8(const wchar_t* text, size_t length) {
  if (length == 0 || length > static_cast<size_t>(INT_MAX)) return std::string();
  const int n = static_cast<int>(length);
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, n, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, n, &out[0], size, nullptr, nullptr);
  return out;
}

// A new BSTR of the ANSI bytes; null when it cannot be made.
BSTR AnsiToBstr(const std::string& bytes) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return nullptr;
  const int n = static_cast<int>(bytes.size());
  int size = 0;
  if (n > 0) {
    size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, nullptr, 0);
    if (size <= 0) return nullptr;
  }
  BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(size));
  if (text != nullptr && size > 0) MultiByteToWideChar(CP_ACP, 0, bytes.data(), n, text, size);
  return text;
}

// A JSON string of the bytes as they are: only the quote, the backslash and
// control characters are escaped. Bytes above 0x7F pass unchanged, so UTF-8
// stays readable and an ANSI business name keeps its bytes.
void AppendQuoted(const std::string& bytes, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  out->push_back('"');
  for (char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    switch (b) {
      case '"':
        *out += "\\\"";
        break;
      case '\\':
        *out += "\\\\";
        break;
      case '\b':
        *out += "\\b";
        break;
      case '\f':
        *out += "\\f";
        break;
      case '\n':
        *out += "\\n";
        break;
      case '\r':
        *out += "\\r";
        break;
      case '\t':
        *out += "\\t";
        break;
      default:
        if (b < 0x20) {
          *out += "\\u00";
          out->push_back(kHex[b >> 4]);
          out->push_back(kHex[b & 0xF]);
        } else {
          out->push_back(c);
        }
    }
  }
  out->push_back('"');
}

}  // namespace

std::string VariantToUtf8(const VARIANT* value) {
  if (!value || value->vt != VT_BSTR || !value->bstrVal) return std::string();
  return WideToUtf8(value->bstrVal, SysStringLen(value->bstrVal));
}

std::string BuildIpcJson(const std::string& bus, const std::vector<VARIANT>& args) {
  // Written here rather than by jsoncpp's writers, which escape every byte
  // above 0x7F and read bytes that are not UTF-8 as other characters.
  std::string json = "{\"bus\":";
  AppendQuoted(bus, &json);
  json += ",\"data\":[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) json.push_back(',');
    if (args[i].vt == VT_I4) {
      json += std::to_string(args[i].lVal);
    } else {
      AppendQuoted(VariantToUtf8(&args[i]), &json);
    }
  }
  json += "]}\n";
  return json;
}

bool ParseIpcJson(const std::string& text, std::string* bus, std::vector<VARIANT>* args,
                  std::string* description) {
  // jsoncpp throws on member access of a non-object and on asString of a
  // container, so every type is checked before it is read.
  Json::Value root;
  bool valid = ParseJson(text, &root);
  valid = valid && root.isObject() && root.isMember("bus") && root["bus"].isString() &&
          root.isMember("data") && root["data"].isArray();
  base::ScopedVariantVector parsed;
  std::string lines;
  if (valid) {
    const Json::Value& data = root["data"];
    for (Json::ArrayIndex i = 0; i < data.size(); ++i) {
      const Json::Value& element = data[i];
      VARIANT value;
      VariantInit(&value);
      std::string label = " p" + std::to_string(i + 1) + ": ";
      if (element.isInt()) {
        value.vt = VT_I4;
        value.lVal = element.asInt();
        lines += label + std::to_string(value.lVal);
      } else if (element.isString()) {
        std::string raw = element.asString();
        value.vt = VT_BSTR;
        value.bstrVal = AnsiToBstr(raw);
        lines += label + raw;
      } else {
        valid = false;
        break;
      }
      parsed->push_back(value);
    }
  }
  if (!valid) {
    PPX_LOG(INFO) << "IPC Json Data Invalidate: " << text;
    return false;
  }
  if (bus) *bus = root["bus"].asString();
  if (args) {
    // The caller owns the values from here on.
    args->insert(args->end(), parsed->begin(), parsed->end());
    parsed->clear();
  }
  if (description) *description += lines;
  return true;
}

int GetJsonInt(const Json::Value& object, const std::string& key) {
  const Json::Value* member = FindJsonMember(object, key.c_str());
  int value = 0;
  return member != nullptr && GetJsonExactInt(*member, &value) ? value : 0;
}

}  // namespace ppx
