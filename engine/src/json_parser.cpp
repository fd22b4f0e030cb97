// CefParseJSON and CefWriteJSON over jsoncpp.
#include <json/json.h>

#include <exception>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "engine/src/value_impl.h"
#include "include/base/cef_logging.h"
#include "include/cef_parser.h"

namespace engine {
namespace {

// Deeper documents are refused rather than risking the stack.
const int kMaxJsonDepth = 200;

// Recurses once per nesting level with no limit of its own, so it relies on the parser having
// refused deeper documents first. A node starts as VTYPE_NULL, which JSON null keeps.
NodePtr FromJson(const Json::Value& json) {
  NodePtr node = NewNode(VTYPE_NULL);
  switch (json.type()) {
    case Json::nullValue:
      break;
    case Json::booleanValue:
      node->type = VTYPE_BOOL;
      node->bool_value = json.asBool();
      break;
    case Json::intValue:
    case Json::uintValue:
      // isInt also checks the 32-bit range: 2147483647 stays an int, while 2147483648 becomes a
      // double, which holds every integer exactly only up to 2^53.
      if (json.isInt()) {
        node->type = VTYPE_INT;
        node->int_value = json.asInt();
      } else {
        node->type = VTYPE_DOUBLE;
        node->double_value = json.asDouble();
      }
      break;
    // Chosen by the parsed type, not the value, so 1.0 stays a double although it would fit an
    // int.
    case Json::realValue:
      node->type = VTYPE_DOUBLE;
      node->double_value = json.asDouble();
      break;
    case Json::stringValue:
      node->type = VTYPE_STRING;
      node->string_value = CefString(json.asString()).ToWString();
      break;
    case Json::arrayValue:
      node->type = VTYPE_LIST;
      for (const Json::Value& item : json) node->list.push_back(FromJson(item));
      break;
    case Json::objectValue:
      node->type = VTYPE_DICTIONARY;
      for (auto it = json.begin(); it != json.end(); ++it) {
        node->dictionary[CefString(it.name()).ToWString()] = FromJson(*it);
      }
      break;
  }
  return node;
}

// False when |node| holds something JSON cannot say (binary data unless it
// is to be left out).
bool ToJson(const ValueNode& node, int options, Json::Value* json) {
  // After false |*json| may hold a half-built tree, which the caller must drop.
  switch (node.type) {
    case VTYPE_BOOL:
      *json = node.bool_value;
      return true;
    case VTYPE_INT:
      *json = node.int_value;
      return true;
    case VTYPE_DOUBLE:
      *json = node.double_value;
      return true;
    case VTYPE_STRING:
      *json = CefString(node.string_value).ToString();
      return true;
    // Lists and dictionaries skip binary children before recursing when those are to be left out,
    // so a binary value at the root fails whatever the options.
    case VTYPE_BINARY:
      return false;
    case VTYPE_LIST:
      *json = Json::Value(Json::arrayValue);
      for (const NodePtr& child : node.list) {
        // Leaving an item out moves the later ones up: [1, binary, 3] becomes [1, 3].
        if (child->type == VTYPE_BINARY && (options & JSON_WRITER_OMIT_BINARY_VALUES)) continue;
        Json::Value item;
        if (!ToJson(*child, options, &item)) return false;
        json->append(item);
      }
      return true;
    case VTYPE_DICTIONARY:
      *json = Json::Value(Json::objectValue);
      for (const auto& entry : node.dictionary) {
        if (entry.second->type == VTYPE_BINARY && (options & JSON_WRITER_OMIT_BINARY_VALUES)) continue;
        Json::Value item;
        if (!ToJson(*entry.second, options, &item)) return false;
        (*json)[CefString(entry.first).ToString()] = item;
      }
      return true;
    // Null nodes land here, as does any type without a case above.
    default:
      *json = Json::Value();
      return true;
  }
}

}  // namespace
}  // namespace engine

// Sets both out parameters on every return. A failure, too deep nesting included, gives null,
// JSON_SYNTAX_ERROR and jsoncpp's own text.
CefRefPtr<CefValue> CefParseJSONAndReturnError(const CefString& json_string,
                                               cef_json_parser_options_t options,
                                               cef_json_parser_error_t& error_code_out,
                                               CefString& error_msg_out) {
  std::string text = json_string.ToString();
  Json::CharReaderBuilder builder;
  // Must come first, since it overwrites the settings relaxed below. Strict mode refuses duplicate
  // keys, so FromJson never meets one key twice in an object.
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  // Lets the root be a bare value such as 42, not just an array or object.
  builder.settings_["strictRoot"] = false;
  builder.settings_["allowTrailingCommas"] = (options & JSON_PARSER_ALLOW_TRAILING_COMMAS) != 0;
  builder.settings_["stackLimit"] = engine::kMaxJsonDepth;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  bool parsed = false;
  try {
    parsed = reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  } catch (const std::exception& e) {
    // jsoncpp throws when the nesting limit is passed.
    errors = e.what();
  }
  if (!parsed) {
    error_code_out = JSON_SYNTAX_ERROR;
    error_msg_out = errors;
    return nullptr;
  }
  error_code_out = JSON_NO_ERROR;
  error_msg_out.clear();
  return engine::MakeValue(engine::FromJson(root), false, false);
}

CefRefPtr<CefValue> CefParseJSON(const CefString& json_string, cef_json_parser_options_t options) {
  cef_json_parser_error_t code = JSON_NO_ERROR;
  CefString message;
  CefRefPtr<CefValue> value = CefParseJSONAndReturnError(json_string, options, code, message);
  if (!value) LOG(WARNING) << "CefParseJSON: " << message.ToString();
  return value;
}

// An empty result means failure and cannot be mistaken for success: an empty string value is
// written as a pair of quotes, a null value as the word null.
CefString CefWriteJSON(CefRefPtr<CefValue> node, cef_json_writer_options_t options) {
  engine::NodePtr source = engine::NodeOf(node);
  Json::Value json;
  if (!source || !engine::ToJson(*source, options, &json)) return CefString();
  Json::StreamWriterBuilder builder;
  builder["indentation"] = (options & JSON_WRITER_PRETTY_PRINT) ? "  " : "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, json);
}
