// A text that a reader of a TextInput keeps across the reads that follow.
#pragma once

#include <string>
#include <string_view>

// A view of the input's buffer while the buffer still holds its bytes, else
// of its own store: the input moves it there before it overwrites them
// (TextInput::keepValid), so the view stays valid across every read. A
// view of anything else (a constant, a string of the run's) stays as it is.
struct KeptText {
  std::string_view view;
  std::string store;
};
