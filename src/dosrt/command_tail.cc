/*
 * Keeps the program's arguments in one function-local list and rebuilds the command tail from it
 * at each call.
 */
#include "dosrt/command_tail.h"

#include "dosrt/strings.h"

namespace {
std::vector<std::string>& recorded() {
  static std::vector<std::string> arguments;
  return arguments;
}
}  // namespace

void setCommandArguments(std::vector<std::string> arguments) { recorded() = std::move(arguments); }

std::string commandTail() {
  std::string raw;
  for (size_t i = 0; i < recorded().size(); ++i) {
    if (i > 0) raw += ' ';
    raw += recorded()[i];
  }
  std::string tail;
  // With no arguments or only blanks this is npos, so the loop never runs and the tail is empty.
  size_t i = raw.find_first_not_of(' ');
  for (; i < raw.size() && raw[i] != '\r' && raw[i] != '\0'; ++i) {
    tail += upperAscii(raw[i]);
  }
  return tail;
}
