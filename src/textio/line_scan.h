// The scans behind TextInput's lines: where the next line ends, and the run
// of plain lines at the front of its unread bytes that need no decision, so
// that the body pass may copy them as they stand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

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
constexpr unsigned kDecisionBits = 1u << '\r' | 1u << '\n' | 1u << 0 | 1u << kLineScanCtrlZ;
constexpr bool isDecisionByte(char c) {
  return static_cast<unsigned char>(c) < 32 && (kDecisionBits >> c & 1) != 0;
}
// The same of a byte known to be a control byte, as each marked one is:
// the bit test alone.
constexpr bool isDecisionControl(char c) { return (kDecisionBits >> (c & 31) & 1) != 0; }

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

// The control bytes (below 32) of the words of 64 bytes from bytes on, bit
// i of marks[w] for bytes[64 * w + i]; all of the words' bytes are loaded.
// The ways they are marked, each called directly by the tests: byte by
// byte, 16 bytes at a time with SSE2 (which every x86-64 processor has),
// and 32 with AVX2.
void markControlsBytewise(const char* bytes, size_t words, uint64_t* marks);
void markControlsSse2(const char* bytes, size_t words, uint64_t* marks);
void markControlsAvx2(const char* bytes, size_t words, uint64_t* marks);

// Whether this processor runs markControlsAvx2.
inline bool haveAvx2() {
#if defined(__SSE2__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// The way TextInput takes: AVX2 where the processor has it, else SSE2.
inline void markControls(const char* bytes, size_t words, uint64_t* marks) {
  if (haveAvx2()) return markControlsAvx2(bytes, words, marks);
  markControlsSse2(bytes, words, marks);
}

// The same of a block of kMarkedBlockWords whole words, KIVELTON's 512
// bytes: one block read a call, each as it comes, so that the call's loop
// and its count are left out. The same three ways, and the one TextInput
// takes.
constexpr size_t kMarkedBlockWords = 8;
void markBlockControlsBytewise(const char* bytes, uint64_t* marks);
void markBlockControlsSse2(const char* bytes, uint64_t* marks);
void markBlockControlsAvx2(const char* bytes, uint64_t* marks);

inline void markBlockControls(const char* bytes, uint64_t* marks) {
  if (haveAvx2()) return markBlockControlsAvx2(bytes, marks);
  markBlockControlsSse2(bytes, marks);
}

// Copies the words of 64 bytes from from to to, and marks their control
// bytes as markControls does, in the one pass: for a decoded body, whose
// text is copied into the input's buffer. The same three ways, and the one
// TextInput takes.
void copyMarkingControlsBytewise(const char* from, size_t words, char* to, uint64_t* marks);
void copyMarkingControlsSse2(const char* from, size_t words, char* to, uint64_t* marks);
void copyMarkingControlsAvx2(const char* from, size_t words, char* to, uint64_t* marks);

inline void copyMarkingControls(const char* from, size_t words, char* to, uint64_t* marks) {
  if (haveAvx2()) return copyMarkingControlsAvx2(from, words, to, marks);
  copyMarkingControlsSse2(from, words, to, marks);
}

// The place of the lowest bit set in bits, which is not 0. GCC widens
// __builtin_ctzll's int with one more instruction (movslq) at each use,
// which is at each line end found by the marks; the instruction it emits
// for it (tzcnt, which runs as bsf, with the same answer for bits that are
// not 0, where a processor lacks it) gives the place whole.
inline size_t lowestBit(uint64_t bits) {
#if defined(__x86_64__)
  uint64_t place;
  asm("tzcntq %1, %0" : "=r"(place) : "r"(bits));
  return place;
#else
  return static_cast<unsigned>(__builtin_ctzll(bits));
#endif
}

// The marks as TextInput keeps them end at the byte behind the bytes read,
// which is a NUL and marked (the end mark): a search by them stops there
// without a test of its place at each word, and only the mark it stops at
// is compared with the end.
//
// The first byte from at on that marks mark, at the end mark at the
// latest; at is not past it.
// Most marks are found in at's own word, shifted down to at: its place is
// then at and the lowest bit's.
inline size_t nextMark(const uint64_t* marks, size_t at) {
  size_t word = at >> 6;
  uint64_t bits = marks[word] >> (at & 63);
  if (bits != 0) return at + lowestBit(bits);
  do {
    bits = marks[++word];
  } while (bits == 0);
  return (word << 6) + lowestBit(bits);
}

// The marks of the word that holds end, whose bits before end are mark's:
// the end mark set, none after it.
constexpr uint64_t withEndMark(uint64_t mark, size_t end) {
  uint64_t endBit = uint64_t{1} << (end & 63);
  return (mark & (endBit - 1)) | endBit;
}

// The first CR, LF, NUL or Ctrl-Z of bytes from at on, before end, or end,
// found by the marks of its control bytes.
inline size_t nextDecisionMark(const char* bytes, const uint64_t* marks, size_t at, size_t end) {
  for (;; ++at) {
    at = nextMark(marks, at);
    if (at == end || isDecisionByte(bytes[at])) return at;
  }
}

// The line ends of a run: CR LF, or LF alone, for a filter's message read
// with LF line ends, whose lines then hold no CR at all.
enum class RunEnds { crLf, lineFeed };

// The plain lines at the front of [from, end), from standing at a line
// start: each ends in CR LF (or LF), holds no other CR or LF, no NUL or
// Ctrl-Z, and begins with no candidate byte. The line whose line end is not
// whole before end is not one of them.
struct PlainRun {
  size_t length;
  // The run stopped only because the bytes ended: what follows it holds no
  // CR, LF, NUL or Ctrl-Z and begins with no candidate byte, so that more
  // bytes behind them may make it longer.
  bool bytesEnded;
};

// The run byte by byte, which the tests call directly; lines grows by how
// many lines it holds.
PlainRun plainRunBytewise(const char* from, const char* end, RunEnds ends, size_t& lines);

// isCandidateStart as a table, for the run's look at each line start: one
// load and compare instead of a range test and a bit test.
inline constexpr std::array<bool, 256> kCandidateStarts = [] {
  std::array<bool, 256> starts{};
  for (int c = 0; c < 256; ++c) starts[c] = isCandidateStart(static_cast<char>(c));
  return starts;
}();

// The run of bytes[from, end) by the marks of its control bytes, which is
// what TextInput takes: a line end at a time, the word of marks being read
// kept whole and its marks taken off one by one; from each line end found
// by them (a tab or another control byte is no line end, and the search
// goes on past it) to the next, the candidate byte of each line start
// looked at. The byte at end is a NUL with the end mark (see nextMark), so
// that a CR just before end is no line end without a test of its place,
// and the search ends at the NUL, whose place alone tells it from a NUL
// of the bytes. The word of marks after the end mark's is loaded, its
// value unused: TextInput's marks have one.
//
// plainRunOn is the same run, its search begun at searchFrom instead of
// at from: for a run that goes on into bytes read behind those it ended
// at, whose line from from on, up to searchFrom, holds no CR, LF, NUL or Ctrl-Z
// and begins with no candidate byte (which a run that said bytesEnded
// left), so that only the new bytes are searched.
template <RunEnds ends>
inline PlainRun plainRunOn(const char* bytes, const uint64_t* marks, size_t from, size_t searchFrom,
                           size_t end, size_t& lines) {
  size_t runEnd = from;
  // The word of marks being read, by its place in bytes into marks, so
  // that a byte's place is that times 8 and its bit's place, in one step.
  size_t wordAt = (searchFrom >> 6) * 8;
  auto markWord = [marks](size_t at) {
    uint64_t word;
    std::memcpy(&word, reinterpret_cast<const char*>(marks) + at, 8);
    return word;
  };
  uint64_t bits = markWord(wordAt) & (~uint64_t{0} << (searchFrom & 63));
  bool bytesEnded = false;
  for (;;) {
    // A body line of some 55 bytes mostly ends in another word than it
    // began, so that a branch on whether the word has a mark left is
    // mispredicted at most line ends: the next word is loaded ahead and
    // taken, when no mark is left, by conditional moves (written out: GCC
    // makes a branch of the same ?: here). Only a word with no mark at all
    // (a long line's) is a branch, seldom taken.
    uint64_t following = markWord(wordAt + 8);
    size_t followingAt = wordAt + 8;
#if defined(__x86_64__)
    asm("test %[bits], %[bits]\n\t"
        "cmovz %[following], %[bits]\n\t"
        "cmovz %[followingAt], %[wordAt]"
        : [bits] "+r"(bits), [wordAt] "+r"(wordAt)
        : [following] "r"(following), [followingAt] "r"(followingAt)
        : "cc");
#else
    if (bits == 0) bits = following, wordAt = followingAt;
#endif
    while (__builtin_expect(bits == 0, 0)) {
      wordAt += 8;
      bits = markWord(wordAt);
    }
    size_t at = wordAt * 8 + lowestBit(bits);
    bits &= bits - 1;
    char c = bytes[at];
    if (ends == RunEnds::lineFeed) {
      if (__builtin_expect(c != '\n', 0)) {
        if (isDecisionControl(c)) {
          bytesEnded = at == end;
          break;
        }
        continue;
      }
      runEnd = at + 1;
    } else {
      if (c != '\r') {
        // An LF just before runEnd is that of the last CR LF, whose CR
        // ended its word.
        if (isDecisionControl(c) && at + 1 != runEnd) {
          bytesEnded = at == end;
          break;
        }
        continue;
      }
      if (bytes[at + 1] != '\n') break;
      runEnd = at + 2;
      bits &= bits - 1;  // the LF's mark, when it is in the same word
    }
    ++lines;
    if (kCandidateStarts[static_cast<unsigned char>(bytes[runEnd])]) {
      bytesEnded = runEnd == end;
      break;
    }
  }
  return {runEnd - from, bytesEnded};
}

template <RunEnds ends>
inline PlainRun plainRunMarked(const char* bytes, const uint64_t* marks, size_t from, size_t end,
                               size_t& lines) {
  if (from == end) return {0, true};
  if (kCandidateStarts[static_cast<unsigned char>(bytes[from])]) return {0, false};
  return plainRunOn<ends>(bytes, marks, from, from, end, lines);
}

inline PlainRun plainRunMarked(const char* bytes, const uint64_t* marks, size_t from, size_t end,
                               RunEnds ends, size_t& lines) {
  if (ends == RunEnds::lineFeed) {
    return plainRunMarked<RunEnds::lineFeed>(bytes, marks, from, end, lines);
  }
  return plainRunMarked<RunEnds::crLf>(bytes, marks, from, end, lines);
}
