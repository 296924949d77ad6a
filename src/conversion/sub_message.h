// The made-up header block of each contained message.
#pragma once

#include "conversion/conversion_state.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

// Opens a new part, scans the message's header up to the first empty line
// (header_scan.h) and writes Date, Subject, Reply-To, From and CC lines and
// two reply lines.
void startSubMessage(ConversionState& state, TextInput& input, TextOutput& output);
