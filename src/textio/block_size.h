// Text files are read and written in blocks of this many bytes: one system
// read or write a block.
#pragma once

#include <cstddef>

constexpr size_t kBlockSize = 512;
