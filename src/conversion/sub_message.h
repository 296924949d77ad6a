// The made-up header block of each contained message.
#pragma once

#include <string>
#include <string_view>

#include "conversion/conversion_state.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

// Opens a new part, scans the message's header up to the first empty line
// and writes Date, Subject, Reply-To, From and CC lines and two reply lines.
void startSubMessage(ConversionState& state, TextInput& input, TextOutput& output);

// A line whose key test finds "subje", "from:" or "date:": leading blanks
// removed, its first five bytes in any letter case.
bool isHeaderLine(std::string_view line);

// The bare address of an address field: what stands between its first "<"
// and the next ">", else the whole field. A view of the field.
std::string_view extractAddress(std::string_view field);
