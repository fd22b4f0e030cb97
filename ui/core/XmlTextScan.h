// Character scans of the XML reader: the few loops that touch every
// character of a document, eight characters at a time where the processor
// has SSE2 (every x86-64, and x86 builds that enable it), one at a time
// otherwise. Internal to the reader.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Dovra {
namespace xml_scan {

// Units a text buffer keeps past its terminator, so that FindStop may read a
// whole block of eight after the last character it looks at.
constexpr size_t kPadding = 8;

// The first `a`, `b` or terminator at or after `p`. Reads up to seven units
// past what it returns: the buffer must hold kPadding units past its
// terminator.
inline wchar_t* FindStop(wchar_t* p, wchar_t a, wchar_t b) {
#if defined(__SSE2__)
  const __m128i want_a = _mm_set1_epi16(static_cast<short>(a));
  const __m128i want_b = _mm_set1_epi16(static_cast<short>(b));
  const __m128i zero = _mm_setzero_si128();
  for (;; p += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hits =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, want_a), _mm_cmpeq_epi16(units, want_b)),
                     _mm_cmpeq_epi16(units, zero));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return p + (__builtin_ctz(mask) >> 1);
  }
#else
  while (*p != a && *p != b && *p != L'\0') ++p;
  return p;
#endif
}

// wcslen for a caller's text, which has no padding. Blocks are read at
// 16-byte aligned addresses, and an aligned block never crosses a page, so
// reading all of the block that holds the terminator cannot fault.
inline size_t TextLength(const wchar_t* text) {
  const wchar_t* p = text;
#if defined(__SSE2__)
  // wchar_t is always 2-byte aligned, so 16-byte alignment is reached.
  if ((reinterpret_cast<uintptr_t>(p) & 1) == 0) {
    for (; (reinterpret_cast<uintptr_t>(p) & 15) != 0; ++p) {
      if (*p == L'\0') return static_cast<size_t>(p - text);
    }
    const __m128i zero = _mm_setzero_si128();
    for (;; p += 8) {
      const __m128i units = _mm_load_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, zero)));
      if (mask != 0) return static_cast<size_t>(p - text) + (__builtin_ctz(mask) >> 1);
    }
  }
#endif
  while (*p != L'\0') ++p;
  return static_cast<size_t>(p - text);
}

// Copies a caller's text with its terminator into `out`, which has room
// for `room` units, reading as TextLength does. Returns the units before
// the terminator, or `room` when the text does not fit (what was copied is
// then of no use).
inline size_t CopyText(const wchar_t* text, wchar_t* out, size_t room) {
  size_t copied = 0;
#if defined(__SSE2__)
  if ((reinterpret_cast<uintptr_t>(text) & 1) == 0) {
    for (; (reinterpret_cast<uintptr_t>(text + copied) & 15) != 0; ++copied) {
      if (copied == room) return room;
      out[copied] = text[copied];
      if (text[copied] == L'\0') return copied;
    }
    const __m128i zero = _mm_setzero_si128();
    for (; copied + 8 <= room; copied += 8) {
      const __m128i units = _mm_load_si128(reinterpret_cast<const __m128i*>(text + copied));
      // The whole block is stored: `out` has room for it, and what
      // follows the terminator is of no use.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + copied), units);
      const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, zero)));
      if (mask != 0) return copied + (__builtin_ctz(mask) >> 1);
    }
  }
#endif
  for (; copied < room; ++copied) {
    out[copied] = text[copied];
    if (text[copied] == L'\0') return copied;
  }
  return room;
}

// Widens the ASCII bytes at the start of `in` (at most `size`) into `out`,
// which has room for `size` units, and returns how many there were: the
// first byte not counted is the first at or above 0x80, or a 0, or the
// end.
inline size_t WidenAscii(const unsigned char* in, size_t size, wchar_t* out) {
  size_t done = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  while (done + 16 <= size) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + done));
    // Sixteen units are stored even when fewer are ASCII: `out` has room
    // for them, and what lies past the count is overwritten or unused.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done + 8), _mm_unpackhi_epi8(bytes, zero));
    const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(bytes)) |
                           static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
    if (stops != 0) return done + static_cast<size_t>(__builtin_ctz(stops));
    done += 16;
  }
#endif
  while (done < size && in[done] != 0 && in[done] < 0x80) {
    out[done] = in[done];
    ++done;
  }
  return done;
}

}  // namespace xml_scan
}  // namespace Dovra
