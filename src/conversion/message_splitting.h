// The body pass: copies the digest body and divides it into messages at
// its separator lines.
#pragma once

#include "conversion/conversion_state.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

void splitMessages(ConversionState& state, TextInput& input, TextOutput& output);
