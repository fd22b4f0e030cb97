/*
 * Computes an MD5 digest over data fed in pieces of any size. Update passes full 64-byte blocks to
 * Transform and keeps the remainder in buffer_, while Transform folds each block into the four
 * words of state_. The low six bits of length_ also tell how many bytes wait in buffer_, so the
 * two must change together. Final pads by calling Update itself and then writes state_ out.
 * Nothing resets the state afterwards, so each digest needs a fresh object; Md5Hex creates one per
 * call.
 */
#include "base/md5.h"

#include <cstring>

namespace ppx {
namespace base {

namespace {

inline uint32_t Load32(const uint8_t* p) {
  // Little-endian by definition; the compiler turns this into one load.
  uint32_t v;
  // The copy works at any alignment, which matters because Update passes the caller's memory
  // straight through. The bytes 78 56 34 12 load as 0x12345678.
  std::memcpy(&v, p, sizeof(v));
  return v;
}

// s must stay between 1 and 31, since a shift by 32 is undefined; the steps use 4 to 23.
// Rotl(0x80000001, 4) gives 0x00000018.
inline uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

// The four rounds of RFC 1321 section 3.4, unrolled by the macros below.
#define PPX_MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// Takes the bits of x where z is set and those of y elsewhere: the same selection as F, with z as
// the selector.
#define PPX_MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define PPX_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define PPX_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// The calls rotate the four variables so that the word just written is passed as b to the next
// step. The macro expands to two statements, so it cannot be the unbraced body of an if or a loop.
#define PPX_MD5_STEP(f, a, b, c, d, x, t, s) \
  a += f(b, c, d) + (x) + (t);               \
  a = Rotl(a, s) + (b)

}  // namespace

// These start values are fixed by the standard; with others the digests would match no other MD5
// implementation.
Md5::Md5() : state_{0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u}, length_(0), buffer_{} {}

// Needs count * 64 readable bytes at blocks. The state is worked on in locals and stored once
// after the last block.
void Md5::Transform(const uint8_t* blocks, size_t count) {
  uint32_t a0 = state_[0], b0 = state_[1], c0 = state_[2], d0 = state_[3];
  for (; count > 0; --count, blocks += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = Load32(blocks + 4 * i);
    uint32_t a = a0, b = b0, c = c0, d = d0;

    // The first round takes the message words in order, 0 to 15.
    PPX_MD5_STEP(PPX_MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
    PPX_MD5_STEP(PPX_MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
    PPX_MD5_STEP(PPX_MD5_F, c, d, a, b, x[2], 0x242070db, 17);
    PPX_MD5_STEP(PPX_MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
    PPX_MD5_STEP(PPX_MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
    PPX_MD5_STEP(PPX_MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
    PPX_MD5_STEP(PPX_MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
    PPX_MD5_STEP(PPX_MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
    PPX_MD5_STEP(PPX_MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
    PPX_MD5_STEP(PPX_MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
    PPX_MD5_STEP(PPX_MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
    PPX_MD5_STEP(PPX_MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
    PPX_MD5_STEP(PPX_MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
    PPX_MD5_STEP(PPX_MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
    PPX_MD5_STEP(PPX_MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
    PPX_MD5_STEP(PPX_MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

    // From here the word index advances by 5 modulo 16, starting at 1: 1, 6, 11, 0.
    PPX_MD5_STEP(PPX_MD5_G, a, b, c, d, x[1], 0xf61e2562, 5);
    PPX_MD5_STEP(PPX_MD5_G, d, a, b, c, x[6], 0xc040b340, 9);
    PPX_MD5_STEP(PPX_MD5_G, c, d, a, b, x[11], 0x265e5a51, 14);
    PPX_MD5_STEP(PPX_MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
    PPX_MD5_STEP(PPX_MD5_G, a, b, c, d, x[5], 0xd62f105d, 5);
    PPX_MD5_STEP(PPX_MD5_G, d, a, b, c, x[10], 0x02441453, 9);
    PPX_MD5_STEP(PPX_MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14);
    PPX_MD5_STEP(PPX_MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
    PPX_MD5_STEP(PPX_MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5);
    PPX_MD5_STEP(PPX_MD5_G, d, a, b, c, x[14], 0xc33707d6, 9);
    PPX_MD5_STEP(PPX_MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14);
    PPX_MD5_STEP(PPX_MD5_G, b, c, d, a, x[8], 0x455a14ed, 20);
    PPX_MD5_STEP(PPX_MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5);
    PPX_MD5_STEP(PPX_MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9);
    PPX_MD5_STEP(PPX_MD5_G, c, d, a, b, x[7], 0x676f02d9, 14);
    PPX_MD5_STEP(PPX_MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

    // The index now advances by 3 modulo 16, starting at 5: 5, 8, 11, 14.
    PPX_MD5_STEP(PPX_MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
    PPX_MD5_STEP(PPX_MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
    PPX_MD5_STEP(PPX_MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
    PPX_MD5_STEP(PPX_MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
    PPX_MD5_STEP(PPX_MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
    PPX_MD5_STEP(PPX_MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
    PPX_MD5_STEP(PPX_MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
    PPX_MD5_STEP(PPX_MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
    PPX_MD5_STEP(PPX_MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
    PPX_MD5_STEP(PPX_MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
    PPX_MD5_STEP(PPX_MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
    PPX_MD5_STEP(PPX_MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
    PPX_MD5_STEP(PPX_MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
    PPX_MD5_STEP(PPX_MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
    PPX_MD5_STEP(PPX_MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
    PPX_MD5_STEP(PPX_MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

    // The last round advances it by 7 modulo 16, starting at 0: 0, 7, 14, 5.
    PPX_MD5_STEP(PPX_MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
    PPX_MD5_STEP(PPX_MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
    PPX_MD5_STEP(PPX_MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
    PPX_MD5_STEP(PPX_MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
    PPX_MD5_STEP(PPX_MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
    PPX_MD5_STEP(PPX_MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
    PPX_MD5_STEP(PPX_MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
    PPX_MD5_STEP(PPX_MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
    PPX_MD5_STEP(PPX_MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
    PPX_MD5_STEP(PPX_MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
    PPX_MD5_STEP(PPX_MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
    PPX_MD5_STEP(PPX_MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
    PPX_MD5_STEP(PPX_MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
    PPX_MD5_STEP(PPX_MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
    PPX_MD5_STEP(PPX_MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
    PPX_MD5_STEP(PPX_MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

    // The block's result is added to the state it started from, which chains the blocks together;
    // unsigned addition wraps modulo 2^32 as the algorithm requires.
    a0 += a;
    b0 += b;
    c0 += c;
    d0 += d;
  }
  state_[0] = a0;
  state_[1] = b0;
  state_[2] = c0;
  state_[3] = d0;
}

#undef PPX_MD5_F
#undef PPX_MD5_G
#undef PPX_MD5_H
#undef PPX_MD5_I
#undef PPX_MD5_STEP

void Md5::Update(const void* data, size_t size) {
  const uint8_t* in = static_cast<const uint8_t*>(data);
  // Must be read before length_ grows. After 70 bytes, 70 & 63 = 6 bytes are waiting in the
  // buffer.
  size_t used = static_cast<size_t>(length_ & 63);
  length_ += size;
  if (used != 0) {
    const size_t take = size < 64 - used ? size : 64 - used;
    std::memcpy(buffer_ + used, in, take);
    used += take;
    in += take;
    size -= take;
    // Without this return a partly filled block would be hashed.
    if (used < 64) return;
    Transform(buffer_, 1);
  }
  // Whole blocks straight from the caller's memory, no copy.
  const size_t blocks = size / 64;
  if (blocks > 0) Transform(in, blocks);
  in += blocks * 64;
  size -= blocks * 64;
  // The buffer holds nothing pending here, so the tail goes to its start, where the next Update
  // expects it.
  if (size > 0) std::memcpy(buffer_, in, size);
}

void Md5::Final(uint8_t digest[16]) {
  // Saved first, because the padding below also passes through Update and increases length_.
  const uint64_t bit_length = length_ * 8;
  static const uint8_t kPadding[64] = {0x80};
  const size_t used = static_cast<size_t>(length_ & 63);
  // Fills up to byte 56 of a block, leaving eight bytes for the length. With 3 bytes used it adds
  // 53; with 56 used there is no room left, so it adds 64 and runs into another block. The amount
  // is between 1 and 64, so the 0x80 marker is always written and kPadding is long enough.
  Update(kPadding, used < 56 ? 56 - used : 120 - used);
  uint8_t length_bytes[8];
  for (int i = 0; i < 8; ++i) length_bytes[i] = static_cast<uint8_t>(bit_length >> (8 * i));
  // These eight bytes complete the block, so Update runs Transform and state_ is final before it
  // is read below.
  Update(length_bytes, sizeof(length_bytes));
  for (int i = 0; i < 4; ++i) {
    // Low byte first: a word 0x67452301 is written as 01 23 45 67.
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (8 * j));
  }
}

std::string Md5Hex(const std::string& text) {
  Md5 md5;
  md5.Update(text.data(), text.size());
  uint8_t digest[16];
  md5.Final(digest);
  static const char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  for (int i = 0; i < 16; ++i) {
    // High half first, so the byte 0xAF becomes "af".
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0x0F];
  }
  return out;
}

}  // namespace base
}  // namespace ppx
