// Text files are read and written in blocks of this many bytes: one system
// read or write a block.
#pragma once

#include <cstddef>

constexpr size_t kBlockSize = 512;

// A filter's message, from standard input or a named file, and its output
// on standard output go in blocks of this size instead: fewer system calls
// (bench/NOTES.md).
constexpr size_t kStreamBlockSize = 16384;

// After each this many bytes written to an output file the host is asked to
// start writing them out to the disk, so that the sync at the end does not
// meet the whole file at once (bench/NOTES.md has what it gained).
constexpr size_t kWriteBackInterval = 4 << 20;

// What a filter may hold of its output before the first message of a
// digest begins (TextOutput::holdBack): the first MiB of its message and
// what the conversion adds to it.
constexpr size_t kHeldOutputLimit = (size_t{1} << 20) + (size_t{1} << 18);

// The failure of a message held past what may be held of it or of its
// output (TextInput::hold, TextOutput::holdBack). It is none of the
// program's messages: the filter then passes the message through.
constexpr int kHoldLimitPassed = 1000;
