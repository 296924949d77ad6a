#include "textio/line_scan.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

PlainRun plainRunBytewise(const char* from, const char* end, RunEnds ends, size_t& lines) {
  const char* runEnd = from;
  auto stopped = [&] { return PlainRun{static_cast<size_t>(runEnd - from), false}; };
  bool lineStart = true;
  for (const char* p = from; p < end; ++p) {
    char c = *p;
    if (lineStart && isCandidateStart(c)) return stopped();
    lineStart = false;
    if (ends == RunEnds::lineFeed) {
      if (c == '\n') {
        runEnd = p + 1;
        lineStart = true;
        ++lines;
      } else if (c == '\r' || c == '\0' || c == kLineScanCtrlZ) {
        return stopped();
      }
    } else if (c == '\r') {
      if (end - p < 2 || p[1] != '\n') return stopped();
      ++p;
      runEnd = p + 1;
      lineStart = true;
      ++lines;
    } else if (c == '\n' || c == '\0' || c == kLineScanCtrlZ) {
      return stopped();
    }
  }
  return {static_cast<size_t>(runEnd - from), true};
}

void markControlsBytewise(const char* bytes, size_t words, uint64_t* marks) {
  for (size_t word = 0; word < words; ++word) {
    uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) {
      bits |= uint64_t{static_cast<unsigned char>(bytes[64 * word + i]) < 32} << i;
    }
    marks[word] = bits;
  }
}

void markBlockControlsBytewise(const char* bytes, uint64_t* marks) {
  markControlsBytewise(bytes, kMarkedBlockWords, marks);
}

void copyMarkingControlsBytewise(const char* from, size_t words, char* to, uint64_t* marks) {
  std::memcpy(to, from, 64 * words);
  markControlsBytewise(to, words, marks);
}

#if defined(__SSE2__)

// A byte is below 32 when 159 less it, saturating at 0, has its top bit
// set (159 - 31 is 128, 159 - 32 is 127): one subtract a vector, whose
// top bits are the marks themselves.
constexpr char kMarkTop = static_cast<char>(159);

// A word of marks stored as its two halves, each as a movemask gives it
// (the low half first, as x86 keeps a word): two stores instead of a shift,
// an OR and a store.
inline void storeMarks(uint64_t* word, uint32_t low, uint32_t high) {
  std::memcpy(reinterpret_cast<char*>(word), &low, sizeof low);
  std::memcpy(reinterpret_cast<char*>(word) + sizeof low, &high, sizeof high);
}

// The marks of the word of 64 bytes at p, 16 bytes a step.
inline uint64_t markWordSse2(const char* p, __m128i top) {
  uint64_t bits = 0;
#pragma GCC unroll 4
  for (int quarter = 0; quarter < 4; ++quarter) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * quarter));
    bits |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_subs_epu8(top, chunk)))}
            << (16 * quarter);
  }
  return bits;
}

void markControlsSse2(const char* bytes, size_t words, uint64_t* marks) {
  const __m128i top = _mm_set1_epi8(kMarkTop);
  for (size_t word = 0; word < words; ++word) marks[word] = markWordSse2(bytes + 64 * word, top);
}

// The marks of the word of 64 bytes at p, stored at mark.
__attribute__((target("avx2"))) inline void markWordAvx2(const char* p, uint64_t* mark,
                                                         __m256i top) {
  __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  auto lowMarks = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_subs_epu8(top, low)));
  auto highMarks = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_subs_epu8(top, high)));
  storeMarks(mark, lowMarks, highMarks);
}

__attribute__((target("avx2"))) void markControlsAvx2(const char* bytes, size_t words,
                                                      uint64_t* marks) {
  // The one to three words past the last four first, then four words a
  // step, the bytes' and the marks' places stepped once a step: GCC's own
  // unrolling of one loop kept an index beside them and added to all three
  // at each word. A decoded block's first and last words come one a call:
  // they take no loop.
  const __m256i top = _mm256_set1_epi8(kMarkTop);
  if (words == 1) return markWordAvx2(bytes, marks, top);
  for (size_t rest = words % 4; rest != 0; --rest, bytes += 64, ++marks) {
    markWordAvx2(bytes, marks, top);
  }
  for (size_t steps = words / 4; steps != 0; --steps, bytes += 256, marks += 4) {
    markWordAvx2(bytes, marks, top);
    markWordAvx2(bytes + 64, marks + 1, top);
    markWordAvx2(bytes + 128, marks + 2, top);
    markWordAvx2(bytes + 192, marks + 3, top);
  }
}

void markBlockControlsSse2(const char* bytes, uint64_t* marks) {
  const __m128i top = _mm_set1_epi8(kMarkTop);
#pragma GCC unroll 8
  for (size_t word = 0; word < kMarkedBlockWords; ++word) {
    marks[word] = markWordSse2(bytes + 64 * word, top);
  }
}

__attribute__((target("avx2"))) void markBlockControlsAvx2(const char* bytes, uint64_t* marks) {
  const __m256i top = _mm256_set1_epi8(kMarkTop);
#pragma GCC unroll 8
  for (size_t word = 0; word < kMarkedBlockWords; ++word) {
    const char* p = bytes + 64 * word;
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    auto lowMarks = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_subs_epu8(top, low)));
    auto highMarks = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_subs_epu8(top, high)));
    storeMarks(marks + word, lowMarks, highMarks);
  }
}

void copyMarkingControlsSse2(const char* from, size_t words, char* to, uint64_t* marks) {
  const __m128i top = _mm_set1_epi8(kMarkTop);
  for (size_t word = 0; word < words; ++word) {
    uint64_t bits = 0;
#pragma GCC unroll 4
    for (int quarter = 0; quarter < 4; ++quarter) {
      size_t at = 64 * word + 16 * quarter;
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), chunk);
      bits |= uint64_t{static_cast<uint32_t>(_mm_movemask_epi8(_mm_subs_epu8(top, chunk)))}
              << (16 * quarter);
    }
    marks[word] = bits;
  }
}

__attribute__((target("avx2"))) void copyMarkingControlsAvx2(const char* from, size_t words,
                                                             char* to, uint64_t* marks) {
  const __m256i top = _mm256_set1_epi8(kMarkTop);
#pragma GCC unroll 2
  for (size_t word = 0; word < words; ++word) {
    const char* p = from + 64 * word;
    char* q = to + 64 * word;
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + 32), high);
    auto lowMarks = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_subs_epu8(top, low)));
    auto highMarks = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_subs_epu8(top, high)));
    storeMarks(marks + word, lowMarks, highMarks);
  }
}

#else

void markControlsSse2(const char* bytes, size_t words, uint64_t* marks) {
  markControlsBytewise(bytes, words, marks);
}

void markControlsAvx2(const char* bytes, size_t words, uint64_t* marks) {
  markControlsBytewise(bytes, words, marks);
}

void markBlockControlsSse2(const char* bytes, uint64_t* marks) {
  markBlockControlsBytewise(bytes, marks);
}

void markBlockControlsAvx2(const char* bytes, uint64_t* marks) {
  markBlockControlsBytewise(bytes, marks);
}

void copyMarkingControlsSse2(const char* from, size_t words, char* to, uint64_t* marks) {
  copyMarkingControlsBytewise(from, words, to, marks);
}

void copyMarkingControlsAvx2(const char* from, size_t words, char* to, uint64_t* marks) {
  copyMarkingControlsBytewise(from, words, to, marks);
}

#endif
