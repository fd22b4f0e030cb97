#include "Common/Utils/JsonUtils.h"

#include <json/json.h>

#include "Common/Utils/Logger.h"
#include "Common/Utils/SafeJson.h"
#include "base/encoding.h"

namespace ppx {

namespace {

void ClearVariants(std::vector<VARIANT>* values) {
  for (VARIANT& value : *values) VariantClear(&value);
  values->clear();
}

}  // namespace

std::string VariantToUtf8(const VARIANT* value) {
  if (!value || value->vt != VT_BSTR || !value->bstrVal) return std::string();
  return base::WideToUtf8(base::StringW(value->bstrVal)).ToStdString();
}

std::string BuildIpcJson(const std::string& bus, const std::vector<VARIANT>& args) {
  Json::Value root(Json::objectValue);
  root["bus"] = Json::Value(bus);
  Json::Value data(Json::arrayValue);
  for (const VARIANT& arg : args) {
    if (arg.vt == VT_I4) {
      data.append(Json::Value(static_cast<Json::Int>(arg.lVal)));
    } else {
      data.append(Json::Value(VariantToUtf8(&arg)));
    }
  }
  root["data"] = data;
  Json::FastWriter writer;
  return writer.write(root);
}

bool ParseIpcJson(const std::string& text, std::string* bus, std::vector<VARIANT>* args,
                  std::string* description) {
  // jsoncpp throws on member access of a non-object and on asString of a
  // container, so every type is checked before it is read.
  Json::Value root;
  bool valid = ParseJson(text, &root);
  valid = valid && root.isObject() && root.isMember("bus") && root["bus"].isString() &&
          root.isMember("data") && root["data"].isArray();
  std::vector<VARIANT> parsed;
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
        value.bstrVal = SysAllocString(base::AnsiToWide(base::StringA(raw)).GetData());
        lines += label + raw;
      } else {
        valid = false;
        break;
      }
      parsed.push_back(value);
    }
  }
  if (!valid) {
    ClearVariants(&parsed);
    PPX_LOG(INFO) << "IPC Json Data Invalidate: " << text;
    return false;
  }
  if (bus) *bus = root["bus"].asString();
  if (args) {
    args->insert(args->end(), parsed.begin(), parsed.end());
  } else {
    ClearVariants(&parsed);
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
