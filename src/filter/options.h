// kivelton-filter's command line, in the GNU style.
#pragma once

#include <string>

struct FilterOptions {
  // Every digest format, as kivelton's "/ALL" divides them, unless -k
  // (--classic) asks for the six separator lines alone; -a (--all-formats)
  // asks for every format again. The last of the two counts.
  bool allFormats = true;
  bool check = false;
  bool help = false;
  bool version = false;
  const char* path = nullptr;  // FILE, a word of the command line; none or "-": standard input
};

// False after a bad command line, whose message is then written on
// standard error with a pointer to the help. With slashAsksHelp, as on
// Windows, an argument "/?" asks for the help as -h does.
bool readOptions(int argc, char** argv, bool slashAsksHelp, FilterOptions& options);
