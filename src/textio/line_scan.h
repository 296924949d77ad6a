// The scan behind TextInput's run of plain lines: the whole lines at the
// front of its unread bytes that need no decision, so that the body pass
// may copy them as they stand.
#pragma once

#include <cstddef>

// The bytes at which the body pass must look at a line by itself: a line
// that begins with one of them may be a separator line or "-- End --".
constexpr bool isCandidateStart(char c) { return c == '-' || c == '=' || c == '_'; }

// The scans may load this many bytes past the end they are given.
constexpr size_t kLineScanPadding = 16;

// The line ends of a run: CR LF, or LF alone, for a filter's message read
// with LF line ends, whose lines then hold no CR at all.
enum class RunEnds { crLf, lineFeed };

// The length of the plain lines at the front of [from, end), from standing
// at a line start: each ends in CR LF (or LF), holds no other CR or LF, no
// NUL or Ctrl-Z, and begins with no candidate byte. The line whose line end
// is not whole before end is not one of them.
size_t plainRunLength(const char* from, const char* end, RunEnds ends);

// The two ways it is found, called directly by the tests: byte by byte, and
// 16 bytes at a time with SSE2, which every x86-64 processor has.
size_t plainRunLengthBytewise(const char* from, const char* end, RunEnds ends);
size_t plainRunLengthSse2(const char* from, const char* end, RunEnds ends);
