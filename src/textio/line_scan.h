// The scans behind TextInput's lines: where the next line ends, and the run
// of plain lines at the front of its unread bytes that need no decision, so
// that the body pass may copy them as they stand.
#pragma once

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The bytes at which the body pass must look at a line by itself: a line
// that begins with one of them may be a separator line or "-- End --".
constexpr bool isCandidateStart(char c) { return c == '-' || c == '=' || c == '_'; }

// The scans may load this many bytes past the end they are given.
constexpr size_t kLineScanPadding = 64;

constexpr char kLineScanCtrlZ = 26;

// The bytes the line rules decide on: CR, LF, NUL and Ctrl-Z. All of them
// are control bytes (below 32), which a scan finds first; one bit test then
// tells these four from a tab or any other control byte.
constexpr bool isDecisionByte(char c) {
  constexpr unsigned kDecisions = 1u << '\r' | 1u << '\n' | 1u << 0 | 1u << kLineScanCtrlZ;
  return static_cast<unsigned char>(c) < 32 && (kDecisions >> c & 1) != 0;
}

// The first control byte (below 32) from p on, or end. The bytes up to
// kLineScanPadding past end may be loaded, whatever their value.
inline const char* findControl(const char* p, const char* end) {
#if defined(__SSE2__)
  // Thirty-two bytes at a time, so that most short lines end in the first
  // step and the loop's exit is seldom mispredicted: a byte is below 32
  // when its maximum with 31 is 31.
  const __m128i top = _mm_set1_epi8(31);
  for (; p < end; p += 32) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i more = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    unsigned low =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, top), top))) |
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(more, top), top)))
            << 16;
    if (low != 0) {
      const char* hit = p + __builtin_ctz(low);
      return hit < end ? hit : end;
    }
  }
  return end;
#else
  while (p != end && static_cast<unsigned char>(*p) >= 32) ++p;
  return p;
#endif
}

// The first CR, LF, NUL or Ctrl-Z from p on, or end.
inline const char* findDecision(const char* p, const char* end) {
  for (p = findControl(p, end); p != end && !isDecisionByte(*p); p = findControl(p + 1, end)) {
  }
  return p;
}

// The line ends of a run: CR LF, or LF alone, for a filter's message read
// with LF line ends, whose lines then hold no CR at all.
enum class RunEnds { crLf, lineFeed };

// The length of the plain lines at the front of [from, end), from standing
// at a line start: each ends in CR LF (or LF), holds no other CR or LF, no
// NUL or Ctrl-Z, and begins with no candidate byte. The line whose line end
// is not whole before end is not one of them. lines grows by how many they
// are. The ways it is found, each called directly by the tests: byte by
// byte, and by marks over 64 bytes at a time made with SSE2 (which every
// x86-64 processor has) or with AVX2.
size_t plainRunLengthBytewise(const char* from, const char* end, RunEnds ends, size_t& lines);
size_t plainRunLengthSse2(const char* from, const char* end, RunEnds ends, size_t& lines);
size_t plainRunLengthAvx2(const char* from, const char* end, RunEnds ends, size_t& lines);

// Whether this processor runs plainRunLengthAvx2.
bool haveAvx2();

// The way TextInput takes: AVX2 where the processor has it, else SSE2.
size_t plainRunLength(const char* from, const char* end, RunEnds ends, size_t& lines);
