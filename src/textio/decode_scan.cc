#include "textio/decode_scan.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "textio/line_scan.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

// The value of each byte as a base64 character, -1 for any other byte.
constexpr std::array<int8_t, 256> kBase64Values = [] {
  std::array<int8_t, 256> values{};
  for (int c = 0; c < 256; ++c) values[c] = static_cast<int8_t>(base64Value(static_cast<char>(c)));
  return values;
}();

}  // namespace

size_t decodeBase64GroupsPlain(const char* chars, size_t size, char* bytes) {
  const auto* c = reinterpret_cast<const unsigned char*>(chars);
  size_t taken = 0;
  for (; size - taken >= 4; taken += 4) {
    int a = kBase64Values[c[taken]], b = kBase64Values[c[taken + 1]];
    int d = kBase64Values[c[taken + 2]], e = kBase64Values[c[taken + 3]];
    if ((a | b | d | e) < 0) break;
    uint32_t group = static_cast<uint32_t>(a) << 18 | static_cast<uint32_t>(b) << 12 |
                     static_cast<uint32_t>(d) << 6 | static_cast<uint32_t>(e);
    *bytes++ = static_cast<char>(group >> 16);
    *bytes++ = static_cast<char>(group >> 8);
    *bytes++ = static_cast<char>(group);
  }
  return taken;
}

size_t copyQuotedVerbatimBytewise(const char* from, const char* end, bool lineFeedEnds, char* to) {
  const char* p = from;
  for (; p != end; ++p) {
    char c = *p;
    if (c == '=') break;
    if (c == '\r') {
      if (lineFeedEnds || end - p < 2 || p[1] != '\n') break;
      *to++ = *p++;  // and its LF
    } else if (c == '\n') {
      if (!lineFeedEnds) break;  // an LF after no CR
    } else if (c == ' ' || c == '\t') {
      if (end - p < 2 || static_cast<unsigned char>(p[1]) <= ' ') break;
    }
    *to++ = *p;
  }
  return p - from;
}

size_t decodeQuotedEscapesPlain(const char* from, const char* end, char* to) {
  const char* p = from;
  for (; end - p >= 3 && p[0] == '='; p += 3) {
    int high = hexValue(p[1]), low = hexValue(p[2]);
    char c = static_cast<char>(high << 4 | low);
    if ((high | low) < 0 || c == '\r' || c == '\n') break;
    *to++ = c;
  }
  return p - from;
}

size_t expandLineFeedsBytewise(const char* from, size_t size, char* to, size_t& written) {
  char* out = to;
  size_t taken = 0;
  for (; taken < size && from[taken] != '\r'; ++taken) {
    if (from[taken] == '\n') *out++ = '\r';
    *out++ = from[taken];
  }
  written = out - to;
  return taken;
}

namespace {

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

// Line by line: the groups of each, then the line ends after it.
size_t decodeBase64LinesPlain(const char* chars, size_t size, size_t lineLimit, char* bytes,
                              size_t& written) {
  size_t taken = 0;
  written = 0;
  while (taken < size) {
    size_t line = decodeBase64GroupsPlain(chars + taken, std::min(size - taken, lineLimit - 1),
                                          bytes + written);
    if (taken + line == size || !isLineEnd(chars[taken + line])) break;
    written += line / 4 * 3;
    for (taken += line; taken < size && isLineEnd(chars[taken]); ++taken) {
    }
  }
  return taken;
}

#if defined(__SSE2__)

namespace {

constexpr char byte(int value) { return static_cast<char>(value); }

// Thirty-two characters at a time: each is checked and given its value by
// lookups in tables of 16 bytes, by its low and its high four bits (the
// check of all 32 one test; only a step that fails it looks for where),
// and the values of each group are put together by multiplying adds, then
// moved into place. A character outside the alphabet ends the run at the
// start of its group; what the step wrote past that is written over later
// or not counted.
struct Base64Steps {
  __m256i nibble, outsideOfLow, bitOfHigh, offsetOfHigh, slash, pairs, quads, order, lanes;

  __attribute__((target("avx2"))) Base64Steps() {
    nibble = _mm256_set1_epi8(0x0F);
    // For each low four bits, the high four bits (bit 0 for 0 up to bit 7
    // for 7) that make no character of the alphabet with them; and for
    // each high four bits, the bit to test, all of them for a byte of 128
    // or more. A character is outside the alphabet where the two share a
    // bit.
    outsideOfLow = _mm256_setr_epi8(
        0x57, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x0F, byte(0xAB), byte(0xAF),
        byte(0xAF), byte(0xAF), byte(0xAB), 0x57, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
        0x07, 0x0F, byte(0xAB), byte(0xAF), byte(0xAF), byte(0xAF), byte(0xAB));
    bitOfHigh =
        _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, byte(0x80), -1, -1, -1, -1, -1, -1, -1, -1, 1, 2,
                         4, 8, 16, 32, 64, byte(0x80), -1, -1, -1, -1, -1, -1, -1, -1);
    // What a character of each high four bits adds to become its value:
    // "+" 19, digits 4, capitals -65, small letters -71; "/", looked up
    // one place before its high four bits, adds 16.
    offsetOfHigh = _mm256_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16,
                                    19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
    slash = _mm256_set1_epi8('/');
    // a * 64 + b and c * 64 + d, then (a b) * 4096 + (c d): a group's 24
    // bits.
    pairs = _mm256_set1_epi32(0x01400140);
    quads = _mm256_set1_epi32(0x00011000);
    // The three bytes of each group, highest first, then the two lanes' 12.
    order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5,
                             4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    lanes = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  }

  __attribute__((target("avx2"), always_inline)) size_t operator()(const char* chars, size_t size,
                                                                   char* bytes) const {
    size_t taken = 0;
    for (; size - taken >= 32; taken += 32, bytes += 24) {
      __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars + taken));
      __m256i high = _mm256_and_si256(_mm256_srli_epi32(in, 4), nibble);
      __m256i low = _mm256_and_si256(in, nibble);
      __m256i outside = _mm256_and_si256(_mm256_shuffle_epi8(outsideOfLow, low),
                                         _mm256_shuffle_epi8(bitOfHigh, high));
      __m256i offset =
          _mm256_shuffle_epi8(offsetOfHigh, _mm256_add_epi8(high, _mm256_cmpeq_epi8(in, slash)));
      __m256i merged =
          _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_add_epi8(in, offset), pairs), quads);
      __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(merged, order), lanes);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes), packed);
      if (!_mm256_testz_si256(outside, outside)) {
        auto inside = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(outside, _mm256_setzero_si256())));
        return taken + __builtin_ctz(~inside) / 4 * 4;
      }
    }
    return taken + decodeBase64GroupsPlain(chars + taken, size - taken, bytes);
  }
};

}  // namespace

__attribute__((target("avx2"))) size_t decodeBase64GroupsAvx2(const char* chars, size_t size,
                                                              char* bytes) {
  return Base64Steps()(chars, size, bytes);
}

size_t decodeBase64Groups(const char* chars, size_t size, char* bytes) {
  return haveAvx2() ? decodeBase64GroupsAvx2(chars, size, bytes)
                    : decodeBase64GroupsPlain(chars, size, bytes);
}

// As decodeBase64LinesPlain, each line's groups 32 characters at a time.
__attribute__((target("avx2"))) size_t decodeBase64LinesAvx2(const char* chars, size_t size,
                                                             size_t lineLimit, char* bytes,
                                                             size_t& written) {
  const Base64Steps groups;
  size_t taken = 0;
  size_t out = 0;  // written at the end: a store through bytes may change it
  while (taken < size) {
    size_t line = groups(chars + taken, std::min(size - taken, lineLimit - 1), bytes + out);
    if (taken + line == size || !isLineEnd(chars[taken + line])) break;
    out += line / 4 * 3;
    taken += line;
    do {  // the line end found, and those after it
      ++taken;
    } while (taken < size && isLineEnd(chars[taken]));
  }
  written = out;
  return taken;
}

size_t decodeBase64Lines(const char* chars, size_t size, size_t lineLimit, char* bytes,
                         size_t& written) {
  return haveAvx2() ? decodeBase64LinesAvx2(chars, size, lineLimit, bytes, written)
                    : decodeBase64LinesPlain(chars, size, lineLimit, bytes, written);
}

namespace {

// The bytes of a window that the verbatim run looks at, bit i for byte i:
// those that stop it whatever their neighbours ("=", and a blank or tab
// before a byte of 0x20 or less: a blank, a control byte, a line end), the
// CRs, the LFs, and the LFs one byte further on. With LF line ends, where
// every CR stops it, stop takes the CRs too and the rest is left out.
struct QuotedMarks {
  uint32_t stop = 0;
  uint32_t cr = 0;
  uint32_t lf = 0;
  uint32_t lfNext = 0;
};

inline uint32_t bitsOf(__m128i equal) { return static_cast<uint32_t>(_mm_movemask_epi8(equal)); }

template <bool kLineFeedEnds>
inline QuotedMarks quotedMarksSse2(const char* p) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
  __m128i blanks = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                                _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')));
  __m128i nextLow = _mm_cmpeq_epi8(_mm_min_epu8(next, _mm_set1_epi8(' ')), next);
  __m128i stop =
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('=')), _mm_and_si128(blanks, nextLow));
  __m128i cr = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'));
  QuotedMarks marks;
  if (kLineFeedEnds) {
    marks.stop = bitsOf(_mm_or_si128(stop, cr));
    return marks;
  }
  marks.stop = bitsOf(stop);
  marks.cr = bitsOf(cr);
  marks.lf = bitsOf(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
  marks.lfNext = bitsOf(_mm_cmpeq_epi8(next, _mm_set1_epi8('\n')));
  return marks;
}

__attribute__((target("avx2"))) inline uint32_t bitsOf(__m256i equal) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(equal));
}

// A window's CRs and LFs, bit i for byte i, and a copy of a window's bytes.
struct Sse2Window {
  static constexpr size_t kWidth = 16;
  static uint32_t lineEnds(const char* p, uint32_t& lineFeeds) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    lineFeeds = bitsOf(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    return bitsOf(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
  }
  static void copy(const char* from, char* to) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
  }
};

struct Avx2Window {
  static constexpr size_t kWidth = 32;
  __attribute__((target("avx2"))) static uint32_t lineEnds(const char* p, uint32_t& lineFeeds) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    lineFeeds = bitsOf(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')));
    return bitsOf(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r')));
  }
  __attribute__((target("avx2"))) static void copy(const char* from, char* to) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)));
  }
};

template <bool kLineFeedEnds>
__attribute__((target("avx2"))) inline QuotedMarks quotedMarksAvx2(const char* p) {
  __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  __m256i blanks = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' ')),
                                   _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\t')));
  __m256i nextLow = _mm256_cmpeq_epi8(_mm256_min_epu8(next, _mm256_set1_epi8(' ')), next);
  __m256i stop = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('=')),
                                 _mm256_and_si256(blanks, nextLow));
  __m256i cr = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r'));
  QuotedMarks marks;
  if (kLineFeedEnds) {
    marks.stop = bitsOf(_mm256_or_si256(stop, cr));
    return marks;
  }
  marks.stop = bitsOf(stop);
  marks.cr = bitsOf(cr);
  marks.lf = bitsOf(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')));
  marks.lfNext = bitsOf(_mm256_cmpeq_epi8(next, _mm256_set1_epi8('\n')));
  return marks;
}

// The run by windows of kWidth bytes, each looked at with the byte after
// it and copied whole, with no branch per line: a CR stops it unless an LF
// follows it (and always with LF line ends), an LF unless a CR came before
// it. A CR LF across the end of the last window is stepped over before the
// bytes left, fewer than a window and one, are looked at one by one.
template <typename Window, bool kLineFeedEnds, QuotedMarks (*marksAt)(const char*)>
[[gnu::always_inline]] inline size_t verbatimByWindows(const char* from, const char* end,
                                                       char* to) {
  constexpr size_t kWidth = Window::kWidth;
  const char* p = from;
  uint32_t crBefore = 0;  // bit 0: the byte before the window is a CR
  for (; static_cast<size_t>(end - p) > kWidth; p += kWidth, to += kWidth) {
    Window::copy(p, to);
    QuotedMarks marks = marksAt(p);
    uint32_t stops = marks.stop;
    if (!kLineFeedEnds) {
      stops |= (marks.cr & ~marks.lfNext) | (marks.lf & ~(marks.cr << 1 | crBefore));
      crBefore = marks.cr >> (kWidth - 1);
    }
    if (stops != 0) return p - from + __builtin_ctz(stops);
  }
  if (crBefore != 0) *to++ = *p++;  // the LF of a CR LF
  return p - from + copyQuotedVerbatimBytewise(p, end, kLineFeedEnds, to);
}

}  // namespace

size_t copyQuotedVerbatimSse2(const char* from, const char* end, bool lineFeedEnds, char* to) {
  return lineFeedEnds ? verbatimByWindows<Sse2Window, true, quotedMarksSse2<true>>(from, end, to)
                      : verbatimByWindows<Sse2Window, false, quotedMarksSse2<false>>(from, end, to);
}

__attribute__((target("avx2"))) size_t copyQuotedVerbatimAvx2(const char* from, const char* end,
                                                              bool lineFeedEnds, char* to) {
  return lineFeedEnds ? verbatimByWindows<Avx2Window, true, quotedMarksAvx2<true>>(from, end, to)
                      : verbatimByWindows<Avx2Window, false, quotedMarksAvx2<false>>(from, end, to);
}

// Five escapes at a time: the "=" of each is checked, its two digits
// gathered by a shuffle (the high ones first, the low ones eight bytes on)
// and given their values as digits or letters of either case, and each
// high value put before its low one; a window with an escape that is none,
// or that gives a CR or an LF, is left to the escape-at-a-time loop.
namespace {

__attribute__((target("avx2"), noinline)) size_t escapesByWindows(const char* from, const char* end,
                                                                  char* to) {
  const char* p = from;
  const __m128i digitsOf = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1);
  for (; end - p >= 16; p += 15, to += 5) {
    __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(in, _mm_set1_epi8('='))) & 0x1249) != 0x1249) break;
    __m128i digits = _mm_shuffle_epi8(in, digitsOf);
    __m128i decimal = _mm_sub_epi8(digits, _mm_set1_epi8('0'));
    __m128i letter =
        _mm_sub_epi8(_mm_or_si128(digits, _mm_set1_epi8(0x20)), _mm_set1_epi8('a' - 10));
    __m128i isDecimal = _mm_cmpeq_epi8(_mm_min_epu8(decimal, _mm_set1_epi8(9)), decimal);
    __m128i isLetter =
        _mm_cmpeq_epi8(_mm_min_epu8(_mm_sub_epi8(letter, _mm_set1_epi8(10)), _mm_set1_epi8(5)),
                       _mm_sub_epi8(letter, _mm_set1_epi8(10)));
    if ((_mm_movemask_epi8(_mm_or_si128(isDecimal, isLetter)) & 0x1F1F) != 0x1F1F) break;
    __m128i values = _mm_blendv_epi8(letter, decimal, isDecimal);
    __m128i bytes = _mm_or_si128(_mm_slli_epi16(values, 4), _mm_srli_si128(values, 8));
    __m128i lineEnds = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                    _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    if ((_mm_movemask_epi8(lineEnds) & 0x1F) != 0) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
  }
  return p - from + decodeQuotedEscapesPlain(p, end, to);
}

}  // namespace

// Most runs are shorter than five escapes, and go one by one at once.
size_t decodeQuotedEscapesAvx2(const char* from, const char* end, char* to) {
  if (end - from < 16 || from[12] != '=') return decodeQuotedEscapesPlain(from, end, to);
  return escapesByWindows(from, end, to);
}

namespace {

// A window at a time: it is copied whole, and then again from each LF on,
// one byte further each time, with a CR written where the LF was.
template <typename Window>
[[gnu::always_inline]] inline size_t expandByWindows(const char* from, size_t size, char* to,
                                                     size_t& written) {
  constexpr size_t kWidth = Window::kWidth;
  char* out = to;
  size_t taken = 0;
  for (; size - taken >= 2 * kWidth; taken += kWidth) {
    const char* p = from + taken;
    uint32_t lineFeeds = 0;
    if (Window::lineEnds(p, lineFeeds) != 0) break;
    Window::copy(p, out);
    size_t start = 0;  // of the bytes copied last
    for (; lineFeeds != 0; lineFeeds &= lineFeeds - 1) {
      size_t at = __builtin_ctz(lineFeeds);
      out += at - start;
      *out++ = '\r';
      start = at;
      Window::copy(p + at, out);
    }
    out += kWidth - start;
  }
  written = out - to;
  return taken;
}

}  // namespace

size_t expandLineFeedsSse2(const char* from, size_t size, char* to, size_t& written) {
  return expandByWindows<Sse2Window>(from, size, to, written);
}

__attribute__((target("avx2"))) size_t expandLineFeedsAvx2(const char* from, size_t size, char* to,
                                                           size_t& written) {
  return expandByWindows<Avx2Window>(from, size, to, written);
}

size_t expandLineFeeds(const char* from, size_t size, char* to, size_t& written) {
  return haveAvx2() ? expandLineFeedsAvx2(from, size, to, written)
                    : expandLineFeedsSse2(from, size, to, written);
}

#else

size_t decodeBase64GroupsAvx2(const char* chars, size_t size, char* bytes) {
  return decodeBase64GroupsPlain(chars, size, bytes);
}

size_t decodeBase64LinesAvx2(const char* chars, size_t size, size_t lineLimit, char* bytes,
                             size_t& written) {
  return decodeBase64LinesPlain(chars, size, lineLimit, bytes, written);
}

size_t decodeBase64Lines(const char* chars, size_t size, size_t lineLimit, char* bytes,
                         size_t& written) {
  return decodeBase64LinesPlain(chars, size, lineLimit, bytes, written);
}

size_t decodeBase64Groups(const char* chars, size_t size, char* bytes) {
  return decodeBase64GroupsPlain(chars, size, bytes);
}

size_t copyQuotedVerbatimSse2(const char* from, const char* end, bool lineFeedEnds, char* to) {
  return copyQuotedVerbatimBytewise(from, end, lineFeedEnds, to);
}

size_t copyQuotedVerbatimAvx2(const char* from, const char* end, bool lineFeedEnds, char* to) {
  return copyQuotedVerbatimBytewise(from, end, lineFeedEnds, to);
}

size_t decodeQuotedEscapesAvx2(const char* from, const char* end, char* to) {
  return decodeQuotedEscapesPlain(from, end, to);
}

size_t expandLineFeedsSse2(const char* from, size_t size, char* to, size_t& written) {
  return expandLineFeedsBytewise(from, size, to, written);
}

size_t expandLineFeedsAvx2(const char* from, size_t size, char* to, size_t& written) {
  return expandLineFeedsBytewise(from, size, to, written);
}

size_t expandLineFeeds(const char* from, size_t size, char* to, size_t& written) {
  return expandLineFeedsBytewise(from, size, to, written);
}

#endif
