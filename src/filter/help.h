// What `kivelton-filter --help` shows.
#pragma once

#include <string_view>

// Holds the whole help as one constant joined from adjacent literals, so each line needs its own
// line end. runFilter writes it to standard output as it stands and returns before any input is
// opened. Nothing ties the text to the code: an option added to readOptions, which has both a
// long-option table and a short-option string, a status moved in failureStatus, or a changed
// length or hold limit must be entered here by hand, and the limits also stand in messageFault's
// wording.
constexpr std::string_view kHelpText =
    "Usage: kivelton-filter [OPTION]... [FILE]\n"
    "Convert a plain-text mailing-list digest into a MIME multipart/digest message.\n"
    "\n"
    "Reads one message from FILE, or from standard input when FILE is - or absent,\n"
    "and writes the converted message on standard output, as kivelton /ALL writes\n"
    "it (with -k, as kivelton does without /ALL), byte for byte for a message with\n"
    "CR LF line ends and with LF line ends for one with LF line ends. A message\n"
    "in which no message of a digest begins within its first MiB, one that\n"
    "fails before, and one that is already MIME (multipart), is written out\n"
    "unchanged.\n"
    "\n"
    "  -a, --all-formats  divide every digest format, as kivelton's /ALL does (the\n"
    "                     default)\n"
    "  -k, --classic      divide at the six separator lines alone, as kivelton\n"
    "                     does without /ALL; of -a and -k the last one counts\n"
    "  -c, --check        name each message found on standard error, then the count\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Exit status:\n"
    "   0  converted, or passed through unchanged\n"
    "  64  a bad option or operand\n"
    "  65  the message is empty, or after its first message holds a line of\n"
    "      32,767 bytes or more\n"
    "  66  FILE cannot be opened, or is a directory\n"
    "  70  an internal error\n"
    "  74  a read or write error\n"
    "  75  out of memory, or no room for the output\n";
