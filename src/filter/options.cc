#include "filter/options.h"

#include <getopt.h>

#include "dosrt/streams.h"
#include "dosrt/strings.h"
#include "filter/statuses.h"

namespace {

// A bad command line: its line and a pointer to the help.
int usageError(std::string_view text) {
  writeErrorLine(text);
  streams().writeError("Try 'kivelton-filter --help' for more information.\n");
  return kStatusUsage;
}

}  // namespace

bool readOptions(int argc, char** argv, bool slashAsksHelp, FilterOptions& options) {
  static const option kLongOptions[] = {
      {"all-formats", no_argument, nullptr, 'a'}, {"check", no_argument, nullptr, 'c'},
      {"classic", no_argument, nullptr, 'k'},     {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},     {nullptr, 0, nullptr, 0},
  };
  for (int i = 1; slashAsksHelp && i < argc && std::string_view(argv[i]) != "--"; ++i) {
    if (std::string_view(argv[i]) == "/?") {
      options.help = true;
      return true;
    }
  }
  opterr = 0;  // the messages are the run's own, on its standard error
  optind = 0;  // a fresh scan, however often a process runs a filter
  for (;;) {
    int c = getopt_long(argc, argv, "achkV", kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'a':
        options.allFormats = true;
        break;
      case 'c':
        options.check = true;
        break;
      case 'k':
        options.allFormats = false;
        break;
      case 'h':  // the help and the version come before anything else
        options.help = true;
        return true;
      case 'V':
        options.version = true;
        return true;
      default: {
        // optopt names the option, or is 0 for a long option that does not
        // exist; the word that held it is the last one the scan passed.
        std::string word = argv[optind - 1];
        if (optopt == 0) {
          usageError(join({"unrecognized option '", word, "'"}));
        } else if (word.rfind("--", 0) == 0 && word.find('=') != std::string::npos) {
          usageError(
              join({"option '", word.substr(0, word.find('=')), "' doesn't allow an argument"}));
        } else {
          usageError(join({"invalid option -- '", std::string(1, static_cast<char>(optopt)), "'"}));
        }
        return false;
      }
    }
  }
  if (optind < argc) options.path = argv[optind++];
  if (optind < argc) {
    usageError(join({"extra operand '", argv[optind], "'"}));
    return false;
  }
  return true;
}
