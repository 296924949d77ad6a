// The digest's own header block, copied as the converted message's header.
#pragma once

#include "conversion/conversion_state.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

// Copies the header lines up to the first empty or all-blank line, which is
// not written; captures the digest's From, Subject and To values.
void copyDigestHeader(ConversionState& state, TextInput& input, TextOutput& output);
