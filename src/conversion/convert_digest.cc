/*
 * Runs the conversion's passes in order over one input and output, sharing the state, and prints
 * the final count.
 */
#include "conversion/convert_digest.h"

#include "conversion/digest_header.h"
#include "conversion/envelope.h"
#include "conversion/message_splitting.h"
#include "dosrt/console.h"

void convertDigest(ConversionState& state, TextInput& input, TextOutput& output) {
  // Must come first: it consumes the header and sets how splitMessages reads the rest.
  copyDigestHeader(state, input, output);
  writeEnvelope(state, output);
  splitMessages(state, input, output);
  writeTrailer(output);
}

void printMessageCount(const ConversionState& state) {
  printText("Found ");
  printNumber(state.messageCount);
  printLine(" messages.");
}
