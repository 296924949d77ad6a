/*
 * Checks how a list of program arguments becomes one command tail: joined by single blanks,
 * leading blanks dropped, a to z raised to upper case, and everything from the first CR or NUL cut
 * off. The arguments are set in one call and read back by another, so they outlive a test and are
 * cleared after each.
 */
#include "dosrt/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TailCase {
  const char* label;
  std::vector<std::string> arguments;
  std::string tail;
};

std::ostream& operator<<(std::ostream& out, const TailCase& c) { return out << c.label; }

// Leading blanks go after joining: {"", "mail"} joins to " mail" and gives "MAIL", while {"x", ""}
// keeps its joining blank.
const TailCase kTails[] = {
    {"filter rule",
     {"c:\\pmail\\mail", "32424232.tmp", "/check"},
     "C:\\PMAIL\\MAIL 32424232.TMP /CHECK"},
    {"no arguments", {}, ""},
    {"one empty argument", {""}, ""},
    {"blanks only", {"   "}, ""},
    {"blank arguments only", {" ", "", " "}, ""},
    {"leading blanks skipped", {"  mail", "x"}, "MAIL X"},
    {"empty first argument", {"", "mail"}, "MAIL"},
    {"blanks inside kept", {"a  b"}, "A  B"},
    {"trailing blank kept", {"x "}, "X "},
    {"empty last argument leaves a blank", {"x", ""}, "X "},
    {"TAB stays first", {"\tmail"}, "\tMAIL"},
    {"blank then TAB", {" \t x"}, "\t X"},
    {"only a to z change", {"`az{@AZ[09~"}, "`AZ{@AZ[09~"},
    {"bytes from 0x80 unchanged", {"\x81\x84\xe1\xff"}, "\x81\x84\xe1\xff"},
    {"cut at CR", {"ab\rcd", "ef"}, "AB"},
    {"cut at NUL", {std::string("ab\0cd", 5)}, "AB"},
    {"CR first", {"\rx"}, ""},
    {"LF is kept", {"a\nb"}, "A\nB"},
};

class CommandTail : public ::testing::TestWithParam<TailCase> {
 protected:
  void TearDown() override { setCommandArguments({}); }
};

TEST_P(CommandTail, Build) {
  setCommandArguments(GetParam().arguments);
  EXPECT_EQ(commandTail(), GetParam().tail);
  EXPECT_EQ(commandTail(), GetParam().tail);  // built afresh, the same each time
}

INSTANTIATE_TEST_SUITE_P(Tail, CommandTail, ::testing::ValuesIn(kTails));

}  // namespace
