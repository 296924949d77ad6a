// The made-up header block of each contained message.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "conversion/conversion_state.h"
#include "conversion/header_scan.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

// Opens a new part, scans the message's header up to the first empty line
// (header_scan.h) and writes Date, Subject, Reply-To, From and CC lines and
// two reply lines.
void startSubMessage(ConversionState& state, TextInput& input, TextOutput& output);

// The made-up header block of what the scan found, as startSubMessage
// writes it: one write of its pieces where it may, else line by line. The
// second writes it line by line, the way of a value that may hold an LF
// and of a block too large for one write; both give the same bytes.
void writeHeaderBlock(ConversionState& state, const HeaderScan& scan, TextOutput& output);
void writeHeaderBlockByLines(ConversionState& state, const HeaderScan& scan, TextOutput& output);

// The sender's address (as extractAddress finds it) in the copy of the
// sender's text that the block's one write made: size bytes at text, then
// the line end's first byte, end, which the text does not hold (the block
// goes as one write only when no value holds an LF, and readLine keeps a
// CR only right after one), and 15 bytes more that may be read. Each of
// the two searches, for the first '<' and for the next '>', compares 16
// bytes a step with the byte and with end at once, so that neither needs
// the text's size; where the line end comes first, the byte was not found.
inline std::string_view addressInCopy(const char* text, size_t size, char end) {
#if defined(__SSE2__)
  const __m128i ends = _mm_set1_epi8(end);
  auto findOrEnd = [&](const char* at, char byte) {
    const __m128i bytes = _mm_set1_epi8(byte);
    for (;; at += 16) {
      __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      unsigned found = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(_mm_cmpeq_epi8(chunk, bytes), _mm_cmpeq_epi8(chunk, ends))));
      if (found != 0) return at + std::countr_zero(found);
    }
  };
  const char* open = findOrEnd(text, '<');
  if (*open == end) return {text, size};
  const char* close = findOrEnd(open + 1, '>');
  return {open + 1, static_cast<size_t>(close - (open + 1))};
#else
  (void)end;
  return extractAddress({text, size});
#endif
}
