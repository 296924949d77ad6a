#include "filter/filter_run.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "conversion/conversion_state.h"
#include "conversion/convert_digest.h"
#include "conversion/credits.h"
#include "conversion/mime_look.h"
#include "dosrt/console.h"
#include "dosrt/streams.h"
#include "dosrt/strings.h"
#include "filter/help.h"
#include "filter/options.h"
#include "textio/block_size.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

namespace {

void writeOutput(std::string_view text, Where where = Where::current()) {
  if (int error = streams().writeOutput(text.data(), text.size())) raise(error, where);
}

// Writes the message out as it came, from its first byte: what the input
// kept of it, then the rest. An error number instead of a failure, and no
// memory taken: a run may end so in its failure handling.
int passThrough(TextInput& input) {
  input.stopKeeping();  // nothing of the conversion's is kept now
  input.rewind();
  char bytes[kStreamBlockSize];
  for (;;) {
    size_t got = 0;
    if (int error = input.readAsItCame(bytes, sizeof bytes, got)) return error;
    if (got == 0) return 0;
    if (int error = streams().writeOutput(bytes, got)) return error;
  }
}

// The line of --check for a message passed through: why, then ", passed
// through unchanged".
void writePassedThrough(std::string_view why) {
  if (!consoleAtLineStart()) streams().writeError("\n");  // a report line cut short
  char line[128];
  int length = std::snprintf(line, sizeof line, "%s: %.*s, passed through unchanged\n",
                             kFilterName.data(), static_cast<int>(why.size()), why.data());
  if (length > 0) streams().writeError(std::string_view(line, std::min<size_t>(length, 127)));
}

}  // namespace

int runFilter(FilterRun& run, int argc, char** argv) {
  startConsole(ConsoleDestination::standardError);
  FilterOptions options;
  if (!readOptions(argc, argv, run.slashAsksHelp, options)) return kStatusUsage;
  if (options.help) {
    writeOutput(kHelpText);
    return kStatusDone;
  }
  if (options.version) {
    writeOutput(join({kFilterName, " ", kVersionText, "\n"}));
    return kStatusDone;
  }

  run.stage = FilterStage::opening;
  TextInput& input = run.input;
  TextOutput& output = run.output;
  if (options.path == nullptr || std::string_view(options.path) == "-") {
    run.messageOnStandardInput = true;
    input.openStandardInput();
  } else {
    run.path = options.path;
    input.openHostFile(options.path);
  }
  run.stage = FilterStage::converting;
  output.openStandardOutput();
  input.passLineEndsTo(&output);

  run.check = options.check;
  bool multipart = declaresMultipart(input);
  input.rewind();
  if (multipart) {
    output.abandon();
    if (int error = passThrough(input)) raise(error, Where::current());
    input.close();
    if (options.check) writePassedThrough("already MIME");
    return kStatusDone;
  }

  // Until the first contained message begins, the message is kept as it
  // came and the output is held back: ordinary mail, which holds none, is
  // passed through unchanged.
  ConversionState& state = run.state;
  state.versionText = kVersionText;
  state.reportMode = options.check;
  state.allFormats = options.allFormats;
  input.hold();
  output.holdBack();
  convertDigest(state, input, output);
  if (output.holding()) {
    output.abandon();
    if (int error = passThrough(input)) raise(error, Where::current());
    input.close();
    if (options.check) writePassedThrough("no digest found");
    return kStatusDone;
  }
  output.close();
  input.close();
  if (state.reportMode) printMessageCount(state);
  return kStatusDone;
}

int endFailedFilter(FilterRun& run, int number) {
  // What the conversion wrote and standard output did not take yet stays
  // unwritten: the status tells the mail program to keep the message.
  bool held = run.output.holding();
  run.output.abandon();
  // A message that fails before its first contained message, but for an
  // empty one, is no digest: it goes on as it came.
  char why[64];
  size_t length = messageFault(run, number, why, sizeof why);
  if (held && length > 0 && !(number == kInputPastEnd && !run.input.hadAnyByte())) {
    number = passThrough(run.input);
    if (number == 0) {
      if (run.check) writePassedThrough(std::string_view(why, length));
      run.input.close();
      return kStatusDone;
    }
  }
  reportFilterFailure(run, number);
  run.input.close();
  return failureStatus(run, number);
}
