// Text files are read and written in blocks of this many bytes: one system
// read or write a block.
#pragma once

#include <cstddef>

constexpr size_t kBlockSize = 512;

// A filter's message, from standard input or a named file, and its output
// on standard output go in blocks of this size instead: fewer system calls
// make the filter faster on its LF text than the DOS program is on CR LF
// (make bench).
constexpr size_t kStreamBlockSize = 16384;
