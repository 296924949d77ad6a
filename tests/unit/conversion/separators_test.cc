// The separator lines that divide a digest's messages: the six exact ones,
// and with every format on the wider test, which takes padding and the
// Mailman 2.0 line too.
#include <gtest/gtest.h>

#include <string>

#include "conversion/message_splitting.h"

namespace {

std::string equalsInQuotedPrintable() {
  std::string line;
  for (int i = 0; i < 25; ++i) line += "=3D";
  return line + "=";
}

TEST(Separators, Table) {
  struct {
    std::string line;
    bool separator;
    bool wider;  // with every format on
  } cases[] = {
      {std::string(30, '-'), true, true},
      {std::string(70, '-'), true, true},
      {std::string(76, '='), true, true},
      {equalsInQuotedPrintable(), true, true},
      {"=3D", true, true},
      {std::string(72, '_'), true, true},
      {std::string(29, '-'), false, false},
      {std::string(31, '-'), false, false},
      {std::string(69, '-'), false, false},
      {std::string(75, '='), false, false},
      {std::string(77, '='), false, false},
      {std::string(71, '_'), false, false},
      {std::string(73, '_'), false, false},
      {"=3d", false, false},
      {"=3D=", false, false},
      {std::string(30, '-') + " ", false, true},
      {std::string(30, '-') + " \t ", false, true},
      {" " + std::string(30, '-'), false, false},
      {std::string(72, '_') + "\t", false, true},
      {"--__--__--", false, true},
      {"--__--__-- ", false, true},
      {"--__--__", false, false},
      {"-- End --", false, false},
      {std::string(128, '-'), false, false},
      {"", false, false},
      {"   ", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isSeparator(c.line), c.separator) << "'" << c.line << "'";
    EXPECT_EQ(isWiderSeparator(c.line), c.wider) << "'" << c.line << "'";
  }
}

// The separators are compared a word at a time: a line that differs from
// one in any single byte, in whichever word, is text.
TEST(Separators, OneByteOff) {
  const std::string separators[] = {std::string(30, '-'),
                                    std::string(70, '-'),
                                    std::string(76, '='),
                                    equalsInQuotedPrintable(),
                                    "=3D",
                                    std::string(72, '_')};
  for (const std::string& separator : separators) {
    ASSERT_TRUE(isSeparator(separator)) << "'" << separator << "'";
    for (size_t at = 0; at < separator.size(); ++at) {
      for (char other : {'x', '=', '-'}) {
        if (other == separator[at]) continue;
        std::string line = separator;
        line[at] = other;
        EXPECT_FALSE(isSeparator(line)) << "'" << line << "'";
        EXPECT_FALSE(isWiderSeparator(line)) << "'" << line << "'";
      }
    }
  }
}

}  // namespace
