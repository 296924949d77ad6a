// The body pass: copies the digest body and divides it into messages at
// its separator lines.
#pragma once

#include <string_view>

#include "conversion/conversion_state.h"
#include "textio/text_input.h"
#include "textio/text_output.h"

void splitMessages(ConversionState& state, TextInput& input, TextOutput& output);

// The body pass's fast path for a separator line: when the bytes ahead
// begin with a line that isSeparator and that ends in the input's own line
// end, takes it as nextLine would, and with andEmptyLine the empty line
// after it too when it is there, as takeEmptyLine would; the lines taken
// (0 when none).
int takeSeparatorAhead(TextInput& input, std::string_view& line, bool andEmptyLine);
// And for the line after a separator: when the bytes ahead begin with the
// underscore line or the line of equals signs in quoted-printable form,
// ending in the input's own line end, takes it as nextLine would, says
// which, and says so; else takes nothing.
bool takeRuleAhead(TextInput& input, bool& underscoreRule);

// A line that equals one of the six separator lines exactly: 30 or 70
// dashes, 76 equals signs, a line of them in quoted-printable form, "=3D",
// or the rule line of Yahoo Groups digests (72 underscores).
bool isSeparator(std::string_view line);

// With every format on, a separator is also the Mailman 2.0 line
// "--__--__--", and either may have blanks or tabs after it. Only this test
// takes the padding: a padded rule line starts no skip and forms no double
// rule.
bool isWiderSeparator(std::string_view line);
