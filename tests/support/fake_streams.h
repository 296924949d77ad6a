// In-memory standard streams for the filter's tests and fuzz targets:
// standard input from a string, handed over a few bytes at a time when
// pieceSize is set (as a pipe does), standard output and standard error
// into strings, and failures on demand.
//
//   FakeStreams fake;
//   fake.input = "Subject: x\n\nbody\n";
//   useStreams(&fake);   // ... and useStreams(nullptr) afterwards
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "dosrt/streams.h"

class FakeStreams : public Streams {
 public:
  std::string input;
  size_t position = 0;  // how much of input was read
  std::optional<size_t> pieceSize;
  int readError = 0;          // what reads answer once the input is used up, when set
  std::string readReason;     // and the host's words for it
  std::vector<size_t> reads;  // the size each read asked for

  std::string output;
  std::optional<size_t> outputRoom;  // once output holds this much, writes fail
  int outputError = 0;               // with this error
  std::string writeReason;           // and these words
  std::vector<size_t> writes;        // the size of each write

  std::string error;
  bool terminal = false;

  int readInput(char* buffer, size_t size, size_t& got) override {
    reads.push_back(size);
    got = std::min(size, input.size() - position);
    if (pieceSize) got = std::min(got, *pieceSize);
    if (got == 0 && readError) {
      readFailed = true;
      return readError;
    }
    input.copy(buffer, got, position);
    position += got;
    return 0;
  }

  int writeOutput(const char* bytes, size_t size) override {
    writes.push_back(size);
    if (outputRoom && output.size() + size > *outputRoom) {
      output.append(bytes, *outputRoom - std::min(*outputRoom, output.size()));
      writeFailed = true;
      return outputError;
    }
    output.append(bytes, size);
    return 0;
  }

  void writeError(std::string_view bytes) override { error += bytes; }
  bool inputIsTerminal() override { return terminal; }
  std::string_view readFailure() override { return readFailed ? readReason : std::string_view(); }
  std::string_view writeFailure() override {
    return writeFailed ? writeReason : std::string_view();
  }

  bool readFailed = false;
  bool writeFailed = false;
};
