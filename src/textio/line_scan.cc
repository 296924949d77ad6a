#include "textio/line_scan.h"

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

size_t plainRunLengthBytewise(const char* from, const char* end, RunEnds ends, size_t& lines) {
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
        ++lines;
      } else if (c == '\r' || c == '\0' || c == kLineScanCtrlZ) {
        break;
      }
    } else if (c == '\r') {
      if (end - p < 2 || p[1] != '\n') break;
      ++p;
      runEnd = p + 1;
      lineStart = true;
      ++lines;
    } else if (c == '\n' || c == '\0' || c == kLineScanCtrlZ) {
      break;
    }
  }
  return runEnd - from;
}

#if defined(__SSE2__)

namespace {

// The bytes of a 64-byte window that the run looks at, bit i for byte i.
struct WindowMarks {
  uint64_t cr = 0;
  uint64_t lf = 0;
  uint64_t stop = 0;       // NUL or Ctrl-Z
  uint64_t candidate = 0;  // '-', '=' or '_'
};

inline uint64_t bitsOf(__m128i equal) { return static_cast<uint32_t>(_mm_movemask_epi8(equal)); }

inline WindowMarks marksSse2(const char* p) {
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128(), ctrlZ = _mm_set1_epi8(kLineScanCtrlZ);
  // '-' is 0x2D and '=' 0x3D: with bit 0x10 set, both are '='.
  const __m128i bit = _mm_set1_epi8(0x10), equals = _mm_set1_epi8('='),
                underscore = _mm_set1_epi8('_');
  WindowMarks marks;
#pragma GCC unroll 4
  for (int quarter = 0; quarter < 4; ++quarter) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * quarter));
    int shift = 16 * quarter;
    marks.cr |= bitsOf(_mm_cmpeq_epi8(bytes, cr)) << shift;
    marks.lf |= bitsOf(_mm_cmpeq_epi8(bytes, lf)) << shift;
    marks.stop |= bitsOf(_mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, ctrlZ)))
                  << shift;
    marks.candidate |= bitsOf(_mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(bytes, bit), equals),
                                           _mm_cmpeq_epi8(bytes, underscore)))
                       << shift;
  }
  return marks;
}

__attribute__((target("avx2"))) inline uint64_t bitsOf(__m256i equal) {
  return static_cast<uint32_t>(_mm256_movemask_epi8(equal));
}

__attribute__((target("avx2"))) inline WindowMarks marksAvx2(const char* p) {
  const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n');
  const __m256i nul = _mm256_setzero_si256(), ctrlZ = _mm256_set1_epi8(kLineScanCtrlZ);
  const __m256i bit = _mm256_set1_epi8(0x10), equals = _mm256_set1_epi8('='),
                underscore = _mm256_set1_epi8('_');
  WindowMarks marks;
#pragma GCC unroll 2
  for (int half = 0; half < 2; ++half) {
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half));
    int shift = 32 * half;
    marks.cr |= bitsOf(_mm256_cmpeq_epi8(bytes, cr)) << shift;
    marks.lf |= bitsOf(_mm256_cmpeq_epi8(bytes, lf)) << shift;
    marks.stop |=
        bitsOf(_mm256_or_si256(_mm256_cmpeq_epi8(bytes, nul), _mm256_cmpeq_epi8(bytes, ctrlZ)))
        << shift;
    marks.candidate |=
        bitsOf(_mm256_or_si256(_mm256_cmpeq_epi8(_mm256_or_si256(bytes, bit), equals),
                               _mm256_cmpeq_epi8(bytes, underscore)))
        << shift;
  }
  return marks;
}

// The run by windows of 64 bytes, with no branch per line: the marks say
// where the first byte is that stops the run (a CR not before an LF, an LF
// not after a CR, a NUL or Ctrl-Z, a candidate byte at a line start, the
// end), and the run ends at the last line start before it.
template <WindowMarks (*marksAt)(const char*)>
[[gnu::always_inline]] inline size_t runByWindows(const char* from, const char* end, RunEnds ends,
                                                  size_t& lines) {
  if (from == end || isCandidateStart(*from)) return 0;
  const char* runEnd = from;
  uint64_t crBefore = 0, lfBefore = 0;  // bit 0: the byte before the window
  for (const char* p = from; p < end; p += 64) {
    WindowMarks marks = marksAt(p);
    size_t left = end - p;
    uint64_t past = left < 64 ? ~uint64_t{0} << left : 0;
    uint64_t wrongEnds =
        ends == RunEnds::lineFeed ? marks.cr : (marks.cr << 1 | crBefore) ^ marks.lf;
    uint64_t lineStarts = marks.lf << 1 | lfBefore;
    uint64_t stops = wrongEnds | marks.stop | (marks.candidate & lineStarts) | past;
    uint64_t lineFeeds = marks.lf;
    if (stops != 0) lineFeeds &= (uint64_t{1} << __builtin_ctzll(stops)) - 1;
    if (lineFeeds != 0) runEnd = p + 64 - __builtin_clzll(lineFeeds);
    lines += __builtin_popcountll(lineFeeds);
    if (stops != 0) break;
    crBefore = marks.cr >> 63;
    lfBefore = marks.lf >> 63;
  }
  return runEnd - from;
}

}  // namespace

size_t plainRunLengthSse2(const char* from, const char* end, RunEnds ends, size_t& lines) {
  return runByWindows<marksSse2>(from, end, ends, lines);
}

// Every processor with AVX2 counts bits in one instruction too.
__attribute__((target("avx2,popcnt"))) size_t plainRunLengthAvx2(const char* from, const char* end,
                                                                 RunEnds ends, size_t& lines) {
  return runByWindows<marksAvx2>(from, end, ends, lines);
}

bool haveAvx2() { return __builtin_cpu_supports("avx2"); }

size_t plainRunLength(const char* from, const char* end, RunEnds ends, size_t& lines) {
  return haveAvx2() ? plainRunLengthAvx2(from, end, ends, lines)
                    : plainRunLengthSse2(from, end, ends, lines);
}

#else

size_t plainRunLengthSse2(const char* from, const char* end, RunEnds ends, size_t& lines) {
  return plainRunLengthBytewise(from, end, ends, lines);
}

size_t plainRunLengthAvx2(const char* from, const char* end, RunEnds ends, size_t& lines) {
  return plainRunLengthBytewise(from, end, ends, lines);
}

bool haveAvx2() { return false; }

size_t plainRunLength(const char* from, const char* end, RunEnds ends, size_t& lines) {
  return plainRunLengthBytewise(from, end, ends, lines);
}

#endif
