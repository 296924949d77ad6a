// kivelton-filter's command line, in the GNU style.
#pragma once

#include <string>

struct FilterOptions {
  bool allFormats = false;
  bool check = false;
  bool help = false;
  bool version = false;
  std::string path;  // empty or "-": standard input
};

// False after a bad command line, whose message is then written on
// standard error with a pointer to the help.
bool readOptions(int argc, char** argv, FilterOptions& options);
