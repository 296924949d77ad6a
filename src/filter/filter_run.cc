#include "filter/filter_run.h"

#include <getopt.h>

#include <string>
#include <string_view>

#include "conversion/conversion_state.h"
#include "conversion/convert_digest.h"
#include "conversion/credits.h"
#include "dosrt/console.h"
#include "dosrt/run_end.h"
#include "dosrt/streams.h"
#include "dosrt/strings.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

namespace {

constexpr std::string_view kFilterName = "kivelton-filter";

constexpr std::string_view kHelpText =
    "Usage: kivelton-filter [OPTION]... [FILE]\n"
    "Convert a plain-text mailing-list digest into a MIME multipart/digest message.\n"
    "\n"
    "Reads one message from FILE, or from standard input when FILE is - or absent,\n"
    "and writes the converted message on standard output. A message that is\n"
    "already MIME (multipart) is written out unchanged.\n"
    "\n"
    "  -a, --all-formats  divide the other digest formats too, as kivelton's /ALL\n"
    "                     does\n"
    "  -c, --check        name each message found on standard error, then the count\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Exit status:\n"
    "   0  converted, or passed through unchanged\n"
    "  64  a bad option or operand\n"
    "  65  the message cannot be converted (it ends inside its header, has no\n"
    "      body, or holds a line of 32,767 bytes or more)\n"
    "  66  FILE cannot be opened, or is a directory\n"
    "  70  an internal error\n"
    "  74  a read or write error\n"
    "  75  out of memory, or no room for the output\n";

void writeOutput(std::string_view text, Where where = Where::current()) {
  if (int error = streams().writeOutput(text.data(), text.size())) raise(error, where);
}

void writeErrorLine(std::string_view text) {
  streams().writeError(join({kFilterName, ": ", text, "\n"}));
}

// A bad command line: its line and a pointer to the help.
int usageError(std::string_view text) {
  writeErrorLine(text);
  streams().writeError("Try 'kivelton-filter --help' for more information.\n");
  return kStatusUsage;
}

struct FilterOptions {
  bool allFormats = false;
  bool check = false;
  bool help = false;
  bool version = false;
  std::string path;  // empty or "-": standard input
};

// The options in the GNU style; false after a bad command line, whose
// message is then written.
bool readOptions(int argc, char** argv, FilterOptions& options) {
  static const option kLongOptions[] = {
      {"all-formats", no_argument, nullptr, 'a'},
      {"check", no_argument, nullptr, 'c'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;  // the messages are the run's own, on its standard error
  optind = 0;  // a fresh scan, however often a process runs a filter
  for (;;) {
    int c = getopt_long(argc, argv, "achV", kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'a':
        options.allFormats = true;
        break;
      case 'c':
        options.check = true;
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

std::string_view withoutBlanksAndTabs(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

bool isBlankLine(std::string_view line) { return line.find_first_not_of(' ') == line.npos; }

// Whether the message is MIME already: a line of its header (before the
// first empty or blank line) that begins "content-type:" in any case and
// whose value, after blanks and tabs or on the folded line after it,
// begins "multipart/" in any case. The look reads the lines as the
// conversion would, and gives up, saying no, where the conversion would
// fail or past the first megabyte.
bool declaresMultipart(TextInput& input) {
  constexpr std::string_view kKey = "content-type:";
  bool valueOnNextLine = false;
  std::string_view line;
  while (input.lookAhead(line)) {
    if (isBlankLine(line)) return false;
    if (valueOnNextLine && (line[0] == ' ' || line[0] == '\t') &&
        startsWithKey(withoutBlanksAndTabs(line), "multipart/")) {
      return true;
    }
    valueOnNextLine = false;
    if (startsWithKey(line, kKey)) {
      std::string_view value = withoutBlanksAndTabs(line.substr(kKey.size()));
      if (startsWithKey(value, "multipart/")) return true;
      valueOnNextLine = value.empty();
    }
  }
  return false;
}

void passThrough(TextInput& input, TextOutput& output) {
  for (std::string_view bytes = input.readBytes(); !bytes.empty(); bytes = input.readBytes()) {
    output.writeText(bytes);
  }
}

}  // namespace

int runFilter(FilterRun& run, int argc, char** argv) {
  startConsole(ConsoleDestination::standardError);
  FilterOptions options;
  if (!readOptions(argc, argv, options)) return kStatusUsage;
  if (options.help) {
    writeOutput(kHelpText);
    return kStatusDone;
  }
  if (options.version) {
    writeOutput(join({kFilterName, " ", kVersionText, "\n"}));
    return kStatusDone;
  }

  run.stage = FilterStage::opening;
  TextOutput output;  // outlives the input, which tells it its line ends
  TextInput input;
  if (options.path.empty() || options.path == "-") {
    input.openStandardInput();
  } else {
    input.openHostFile(options.path);
  }
  run.stage = FilterStage::converting;
  output.openStandardOutput();
  input.passLineEndsTo(&output);

  bool multipart = declaresMultipart(input);
  input.rewind();
  if (multipart) {
    passThrough(input, output);
    output.close();
    input.close();
    if (options.check) writeErrorLine("already MIME, passed through unchanged");
    return kStatusDone;
  }

  ConversionState state;
  state.versionText = kVersionText;
  state.reportMode = options.check;
  state.allFormats = options.allFormats;
  convertDigest(state, input, output);
  output.close();
  input.close();
  if (state.reportMode) printMessageCount(state);
  return kStatusDone;
}

int failureStatus(const FilterRun& run, int number) {
  switch (number) {
    case kOutOfMemory:
    case kOutOfStringSpace:
    case kDiskFull:
      return kStatusTemporary;
  }
  if (run.stage == FilterStage::opening) return kStatusNoInput;
  switch (number) {
    case kIllegalFunctionCall:
    case kInputPastEnd:
      return kStatusDataError;
    case kDeviceFault:
    case kDeviceIoError:
    case kPermissionDenied:
    case kDiskNotReady:
    case kDiskMediaError:
    case kPathFileAccessError:
      return kStatusIoError;
    default:
      return kStatusSoftware;
  }
}

void reportFilterFailure(int number, Location location) {
  char line[160];
  size_t length = formatFailure(line, sizeof line, "kivelton-filter: ", number, location, "\n");
  streams().writeError(std::string_view(line, length));
}

// It takes no memory: it is also the last step of a run that ran out.
void finishFilter() {
  Streams& host = streams();
  if (host.inputIsTerminal()) return;
  char buffer[kStreamBlockSize];
  size_t got = 0;
  while (host.readInput(buffer, sizeof buffer, got) == 0 && got > 0) {
  }
}
