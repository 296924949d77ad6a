#include "textio/line_scan.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char kCtrlZByte = 26;

}  // namespace

size_t plainRunLengthBytewise(const char* from, const char* end, RunEnds ends) {
  const char* runEnd = from;
  bool lineStart = true;
  for (const char* p = from; p < end; ++p) {
    char c = *p;
    if (lineStart && isCandidateStart(c)) break;
    lineStart = false;
    if (ends == RunEnds::lineFeed) {
      if (c == '\n') {
        runEnd = p + 1;
        lineStart = true;
      } else if (c == '\r' || c == '\0' || c == kCtrlZByte) {
        break;
      }
    } else if (c == '\r') {
      if (end - p < 2 || p[1] != '\n') break;
      ++p;
      runEnd = p + 1;
      lineStart = true;
    } else if (c == '\n' || c == '\0' || c == kCtrlZByte) {
      break;
    }
  }
  return runEnd - from;
}

#if defined(__SSE2__)

namespace {

// Sixteen bytes at a time. Most of them hold no byte below 32 and no line
// start: one compare passes them. Otherwise a bit for each CR, LF, NUL or
// Ctrl-Z and each candidate byte at a line start: the run ends after the
// last LF before the first byte that stops it, which is NUL or Ctrl-Z, a
// candidate byte at a line start, a CR without an LF after it or an LF
// without a CR before it. Whether the 16 bytes begin a line, or an LF must
// begin them, carries over in two bits.
size_t crLfRunLengthSse2(const char* from, const char* end) {
  const __m128i below32 = _mm_set1_epi8(31);
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128(), ctrlZ = _mm_set1_epi8(kCtrlZByte);
  const __m128i dash = _mm_set1_epi8('-'), equals = _mm_set1_epi8('='),
                underscore = _mm_set1_epi8('_');
  auto bits = [](__m128i m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); };
  const char* runEnd = from;
  uint32_t startCarry = 1, crCarry = 0;  // from stands at a line start
  for (const char* p = from; p < end; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    uint32_t low = bits(_mm_cmpeq_epi8(_mm_max_epu8(bytes, below32), below32));
    if ((low | startCarry | crCarry) == 0 && end - p >= 16) continue;
    uint32_t crs = bits(_mm_cmpeq_epi8(bytes, cr));
    uint32_t lfs = bits(_mm_cmpeq_epi8(bytes, lf));
    uint32_t lfAfter = (lfs >> 1) | (p[16] == '\n' ? 1u << 15 : 0);
    uint32_t bad = bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, ctrlZ)));
    uint32_t starts = ((lfs << 1) | startCarry) & 0xffff;
    uint32_t stops = bad | (crs & ~lfAfter) | (lfs & ~((crs << 1) | crCarry));
    if (starts != 0) {
      stops |= starts & bits(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, dash),
                                                       _mm_cmpeq_epi8(bytes, equals)),
                                          _mm_cmpeq_epi8(bytes, underscore)));
    }
    if (end - p < 16) stops |= ~0u << (end - p);  // past the end
    if (stops != 0) {
      uint32_t before = lfs & ((1u << __builtin_ctz(stops)) - 1);
      if (before != 0) runEnd = p + (31 - __builtin_clz(before)) + 1;
      return runEnd - from;
    }
    if (lfs != 0) runEnd = p + (31 - __builtin_clz(lfs)) + 1;
    startCarry = lfs >> 15;
    crCarry = crs >> 15;
  }
  return runEnd - from;
}

// The same for LF line ends: every CR stops the run, as NUL and Ctrl-Z do,
// and every LF ends a line.
size_t lineFeedRunLengthSse2(const char* from, const char* end) {
  const __m128i below32 = _mm_set1_epi8(31);
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128(), ctrlZ = _mm_set1_epi8(kCtrlZByte);
  const __m128i dash = _mm_set1_epi8('-'), equals = _mm_set1_epi8('='),
                underscore = _mm_set1_epi8('_');
  auto bits = [](__m128i m) { return static_cast<uint32_t>(_mm_movemask_epi8(m)); };
  const char* runEnd = from;
  uint32_t startCarry = 1;  // from stands at a line start
  for (const char* p = from; p < end; p += 16) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    uint32_t low = bits(_mm_cmpeq_epi8(_mm_max_epu8(bytes, below32), below32));
    if ((low | startCarry) == 0 && end - p >= 16) continue;
    uint32_t lfs = bits(_mm_cmpeq_epi8(bytes, lf));
    uint32_t stops =
        bits(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr),
                          _mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, ctrlZ))));
    uint32_t starts = ((lfs << 1) | startCarry) & 0xffff;
    if (starts != 0) {
      stops |= starts & bits(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, dash),
                                                       _mm_cmpeq_epi8(bytes, equals)),
                                          _mm_cmpeq_epi8(bytes, underscore)));
    }
    if (end - p < 16) stops |= ~0u << (end - p);  // past the end
    if (stops != 0) {
      uint32_t before = lfs & ((1u << __builtin_ctz(stops)) - 1);
      if (before != 0) runEnd = p + (31 - __builtin_clz(before)) + 1;
      return runEnd - from;
    }
    if (lfs != 0) runEnd = p + (31 - __builtin_clz(lfs)) + 1;
    startCarry = lfs >> 15;
  }
  return runEnd - from;
}

}  // namespace

size_t plainRunLengthSse2(const char* from, const char* end, RunEnds ends) {
  return ends == RunEnds::lineFeed ? lineFeedRunLengthSse2(from, end)
                                   : crLfRunLengthSse2(from, end);
}

size_t plainRunLength(const char* from, const char* end, RunEnds ends) {
  return plainRunLengthSse2(from, end, ends);
}

#else

// Without SSE2 (a build for another processor) the plain loop stands in.
size_t plainRunLengthSse2(const char* from, const char* end, RunEnds ends) {
  return plainRunLengthBytewise(from, end, ends);
}

size_t plainRunLength(const char* from, const char* end, RunEnds ends) {
  return plainRunLengthBytewise(from, end, ends);
}

#endif
