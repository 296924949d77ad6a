#include "filter/filter_run.h"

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
#include "textio/text_input.h"
#include "textio/text_output.h"

namespace {

void writeOutput(std::string_view text, Where where = Where::current()) {
  if (int error = streams().writeOutput(text.data(), text.size())) raise(error, where);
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

int endFailedFilter(FilterRun& run, int number) {
  // What the conversion wrote and standard output did not take yet stays
  // unwritten: the status tells the mail program to keep the message.
  run.output.abandon();
  reportFilterFailure(run, number);
  run.input.close();
  return failureStatus(run, number);
}
