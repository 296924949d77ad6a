// The command tail: what followed the program name, as one text.
#pragma once

#include <string>
#include <vector>

// The program's arguments, recorded once at start-up.
void setCommandArguments(std::vector<std::string> arguments);

// The arguments joined with single blanks, leading blanks skipped, cut at
// the first CR or NUL, with a to z turned into A to Z.
std::string commandTail();
