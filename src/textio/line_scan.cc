#include "textio/line_scan.h"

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
      } else if (c == '\r' || c == '\0' || c == kLineScanCtrlZ) {
        break;
      }
    } else if (c == '\r') {
      if (end - p < 2 || p[1] != '\n') break;
      ++p;
      runEnd = p + 1;
      lineStart = true;
    } else if (c == '\n' || c == '\0' || c == kLineScanCtrlZ) {
      break;
    }
  }
  return runEnd - from;
}

// Line by line: the vector scan passes the bytes of a line that need no
// decision, 16 at a time, and the line's first byte and its end are looked
// at one by one.
size_t plainRunLengthSse2(const char* from, const char* end, RunEnds ends) {
  const char* p = from;  // a line start, where the run so far ends
  while (p != end && !isCandidateStart(*p)) {
    const char* lineEnd = findDecision(p, end);
    if (lineEnd == end) break;
    if (ends == RunEnds::lineFeed) {
      if (*lineEnd != '\n') break;
      p = lineEnd + 1;
    } else {
      if (*lineEnd != '\r' || end - lineEnd < 2 || lineEnd[1] != '\n') break;
      p = lineEnd + 2;
    }
  }
  return p - from;
}
