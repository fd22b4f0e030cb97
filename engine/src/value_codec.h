// Binary form of values and process messages for the renderer channel.
//
// Little-endian; a value is a type byte and its payload; strings are a
// 32-bit count of UTF-16 units and the units; binaries a 32-bit count and the
// bytes; dictionaries and lists a 32-bit count and their entries. Decoding
// checks every length against the input and limits nesting, so malformed
// input gives a failure, never a crash.
#ifndef ENGINE_SRC_VALUE_CODEC_H_
#define ENGINE_SRC_VALUE_CODEC_H_

#include <cstdint>
#include <string>

#include "engine/src/value_impl.h"
#include "include/cef_process_message.h"

namespace engine {

// Deepest nesting of dictionaries and lists that decodes.
const int kMaxValueDepth = 100;

void EncodeValue(const ValueNode& node, std::string& out);
// Reads one value at |*offset| and advances it; null when malformed.
NodePtr DecodeValue(const std::string& in, size_t* offset);

// A message for browser |browser_id|: the id, the name, the argument list.
std::string EncodeMessage(int browser_id, CefRefPtr<CefProcessMessage> message);
// A read-only message, or false for malformed input.
bool DecodeMessage(const std::string& in, int* browser_id, CefRefPtr<CefProcessMessage>* message);

}  // namespace engine

#endif  // ENGINE_SRC_VALUE_CODEC_H_
