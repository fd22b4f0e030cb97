// The page bridge's value conversions.
#include "browser/src/bridge_values.h"

#include <string>

namespace ppx {
namespace easy_cef {

// Carries call arguments between native VARIANTs, the engine's list values and script values.
// Towards the page, VariantsToListValue fills a list from index 1 and CefValueToV8Value turns
// single values into script objects through the recursive ToV8. From the page, V8ValueToCefValue
// reduces a script value to a scalar or null, and ListValueToVariants reads a list from index 2.
// The functions keep no state. Values of unsupported types keep their position as null or empty,
// so later arguments don't shift.
const char kCppCallJsMessage[] = "BROWSER_2_RENDER_CPP_CALL_JS_MSG";
const char kJsCallCppMessage[] = "RENDER_2_BROWSER_JS_CALL_CPP_MSG";
const char kContextCreatedMessage[] = "RENDER_2_BROWSER_CONTEXT_CREATED_MSG";
const char kJsNotifyFunction[] = "JSNotifyCppFunc";
const char kRegisterFunction[] = "RegisterCppNotifyCppFunc";

namespace {

// |text| with every surrogate that is not half of a pair replaced by U+FFFD,
// alike both ways between the host and the page (UTF-8, which text from the
// host goes through, has no lone halves).
std::wstring WithLoneSurrogatesReplaced(std::wstring text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Steps over the low half; otherwise the next pass would take it for a lone surrogate and
      // replace it.
      ++i;  // a pair
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      text[i] = 0xFFFD;
    }
  }
  return text;
}

std::string BstrToUtf8(BSTR text) {
  if (text == nullptr) return std::string();
  // SysStringLen gives the stored length, so text after an embedded null character is kept.
  const std::wstring wide = WithLoneSurrogatesReplaced(std::wstring(text, SysStringLen(text)));
  // WideCharToMultiByte treats a zero length as an error, so empty text returns before the call.
  if (wide.empty()) return std::string();
  const int length = static_cast<int>(wide.size());
  // The first call only measures. As the length is explicit, the size includes no terminator and
  // the string gets no trailing null.
  int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, &out[0], size, nullptr, nullptr);
  return out;
}

// Deeper trees than this are not made into script objects.
const int kMaxDepth = 64;

CefRefPtr<CefV8Value> ToV8(CefRefPtr<CefValue> value, int depth) {
  // The top value has depth 0, so values at depth 64 are still converted and their children at 65
  // become null. This bounds the recursion on deeply nested input.
  if (value.get() == nullptr || !value->IsValid() || depth > kMaxDepth) return CefV8Value::CreateNull();
  switch (value->GetType()) {
    case VTYPE_BOOL:
      return CefV8Value::CreateBool(value->GetBool());
    case VTYPE_INT:
      return CefV8Value::CreateInt(value->GetInt());
    case VTYPE_DOUBLE:
      return CefV8Value::CreateDouble(value->GetDouble());
    case VTYPE_STRING:
      return CefV8Value::CreateString(value->GetString());
    case VTYPE_DICTIONARY: {
      CefRefPtr<CefDictionaryValue> dictionary = value->GetDictionary();
      CefRefPtr<CefV8Value> object = CefV8Value::CreateObject(nullptr);
      if (object.get() == nullptr || dictionary.get() == nullptr) return CefV8Value::CreateNull();
      CefDictionaryValue::KeyList keys;
      dictionary->GetKeys(keys);
      for (const CefString& key : keys) {
        object->SetValue(key, ToV8(dictionary->GetValue(key), depth + 1), V8_PROPERTY_ATTRIBUTE_NONE);
      }
      return object;
    }
    case VTYPE_LIST: {
      CefRefPtr<CefListValue> list = value->GetList();
      // A missing list counts as size 0 and gives an empty array, whereas a missing dictionary
      // gives null.
      const int size = list.get() != nullptr ? static_cast<int>(list->GetSize()) : 0;
      CefRefPtr<CefV8Value> array = CefV8Value::CreateArray(size);
      if (array.get() == nullptr) return CefV8Value::CreateNull();
      for (int i = 0; i < size; ++i) array->SetValue(i, ToV8(list->GetValue(i), depth + 1));
      return array;
    }
    default:
      return CefV8Value::CreateNull();
  }
}

}  // namespace

void VariantsToListValue(const std::vector<VARIANT>& variants, CefRefPtr<CefListValue> list) {
  if (list.get() == nullptr) return;
  // Index 0 is left for the function name, which this function doesn't write.
  size_t index = 1;
  for (const VARIANT& variant : variants) {
    switch (variant.vt) {
      case VT_I4:
        list->SetInt(index, variant.lVal);
        break;
      case VT_INT:
        list->SetInt(index, variant.intVal);
        break;
      case VT_UINT:
        // Values above the int range wrap: 4294967295 arrives as -1.
        list->SetInt(index, static_cast<int>(variant.uintVal));
        break;
      case VT_R8:
        list->SetDouble(index, variant.dblVal);
        break;
      case VT_BSTR:
        list->SetString(index, BstrToUtf8(variant.bstrVal));
        break;
      case VT_BOOL:
        // Tests against zero because VARIANT_TRUE is -1; 1 counts as true as well.
        list->SetBool(index, variant.boolVal != 0);
        break;
      default:
        break;
    }
    // Advances for unsupported types too. An int, a VT_EMPTY and a bool use indexes 1, 2 and 3,
    // with nothing set at 2.
    ++index;
  }
}

void ListValueToVariants(CefRefPtr<CefListValue> list, std::vector<VARIANT>* variants) {
  if (list.get() == nullptr || variants == nullptr || list->GetSize() < 3) return;
  // Skips the first two entries, so a list of five yields three VARIANTs. They are appended; what
  // the vector already holds stays.
  for (size_t i = 2; i < list->GetSize(); ++i) {
    VARIANT variant;
    // Sets VT_EMPTY, which is what an entry of an unsupported type keeps.
    VariantInit(&variant);
    switch (list->GetType(i)) {
      case VTYPE_BOOL:
        variant.vt = VT_BOOL;
        variant.boolVal = list->GetBool(i) ? 1 : 0;
        break;
      case VTYPE_INT:
        variant.vt = VT_I4;
        variant.lVal = list->GetInt(i);
        break;
      case VTYPE_DOUBLE:
        variant.vt = VT_R8;
        variant.dblVal = list->GetDouble(i);
        break;
      case VTYPE_STRING: {
        std::wstring text = list->GetString(i).ToWString();
        variant.vt = VT_BSTR;
        // Allocates by length, so embedded null characters survive.
        variant.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        break;
      }
      default:
        break;
    }
    // Copies the struct with its BSTR pointer, not the text. The vector's copy now owns the
    // string, so the local one must not be cleared.
    variants->push_back(variant);
  }
}

CefRefPtr<CefValue> V8ValueToCefValue(CefRefPtr<CefV8Value> value) {
  CefRefPtr<CefValue> out = CefValue::Create();
  // A newly created CefValue is null, so returning it untouched is the null result, here and when
  // no branch below matches.
  if (value.get() == nullptr || !value->IsValid() || value->IsNull()) return out;
  if (value->IsBool()) {
    out->SetBool(value->GetBoolValue());
  } else if (value->IsInt()) {
    out->SetInt(value->GetIntValue());
  } else if (value->IsDouble()) {
    out->SetDouble(value->GetDoubleValue());
  } else if (value->IsString()) {
    out->SetString(WithLoneSurrogatesReplaced(value->GetStringValue().ToWString()));
  }
  return out;
}

CefRefPtr<CefV8Value> CefValueToV8Value(CefRefPtr<CefValue> value) { return ToV8(value, 0); }

}  // namespace easy_cef
}  // namespace ppx
