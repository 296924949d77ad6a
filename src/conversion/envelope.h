// The MIME frame of the converted message: the header lines and first part,
// the opening of every part, and the closing trailer.
#pragma once

#include <string>
#include <string_view>

#include "conversion/conversion_state.h"
#include "textio/text_output.h"

// The line that opens every part; the boundary is what follows its "--".
constexpr std::string_view kBoundaryLine = "--Message-Boundary-5383";

void writeEnvelope(ConversionState& state, TextOutput& output);
// A boundary line and an empty line; From, Subject and Date lines follow
// when the subject is not empty.
void openPart(ConversionState& state, TextOutput& output, const std::string& subject);
void writeTrailer(TextOutput& output);
