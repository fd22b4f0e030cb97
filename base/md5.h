// The MD5 digest (RFC 1321), used to sign HTTP-DNS requests and to check the
// domain health answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ppx {
namespace base {

// The digest of all bytes of the text as 32 lower-case hexadecimal digits.
std::string Md5Hex(const std::string& text);

// Incremental digest for callers that feed data in pieces.
class Md5 {
 public:
  Md5();
  void Update(const void* data, size_t size);
  // Finishes the digest; the object must not be updated afterwards.
  void Final(uint8_t digest[16]);

 private:
  void Transform(const uint8_t* blocks, size_t count);

  uint32_t state_[4];
  uint64_t length_;  // Bytes fed so far.
  uint8_t buffer_[64];
};

}  // namespace base
}  // namespace ppx
