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
