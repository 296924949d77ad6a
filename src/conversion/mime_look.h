// The look at a message's header that tells a MIME message, which the
// filter passes through unchanged, from a digest to convert.
#pragma once

#include "textio/text_input.h"

// Whether the message is MIME already: a line of its header (before the
// first empty or blank line) that begins "content-type:" in any case and
// whose value, after blanks and tabs or on the folded line after it,
// begins "multipart/" in any case. The look reads the lines as the
// conversion would (TextInput::lookAhead), and gives up, saying no, where
// the conversion would fail or past the first megabyte.
bool declaresMultipart(TextInput& input);
