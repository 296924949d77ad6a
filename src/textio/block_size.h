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

// After each this many bytes written to an output file the host is asked to
// start writing them out to the disk, so that the sync at the end does not
// meet the whole file at once. On an ext4 disk this made the conversion 16%
// and the bench's floor, which does the same, 22% faster (the bench's
// programs with BENCH_DIR's digest on the disk, runs interleaved); 2 and
// 8 MiB did about as well as 4, 16 and 32 MiB less well.
constexpr size_t kWriteBackInterval = 4 << 20;
