// JSON to and from engine values.
#ifndef CEF_INCLUDE_CEF_PARSER_H_
#define CEF_INCLUDE_CEF_PARSER_H_

#include "include/cef_base.h"
#include "include/cef_values.h"

// Null for malformed input. Whole numbers within the int range become
// VTYPE_INT, other numbers VTYPE_DOUBLE.
CEF_EXPORT CefRefPtr<CefValue> CefParseJSON(const CefString& json_string, cef_json_parser_options_t options);
// As CefParseJSON, with the reason and its text when it fails.
CEF_EXPORT CefRefPtr<CefValue> CefParseJSONAndReturnError(const CefString& json_string,
                                                          cef_json_parser_options_t options,
                                                          cef_json_parser_error_t& error_code_out,
                                                          CefString& error_msg_out);
// Empty for a value that cannot be written (invalid).
CEF_EXPORT CefString CefWriteJSON(CefRefPtr<CefValue> node, cef_json_writer_options_t options);

#endif  // CEF_INCLUDE_CEF_PARSER_H_
